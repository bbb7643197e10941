#pragma once

#include <QtGlobal>

class CheckStateBook;
class DetailsViewBuilder;
class ListViewBuilder;
class QListWidgetItem;
class QTreeWidgetItem;
class ResultsViewContext;

// The four views of the right pane (details, thumbnails, column, cover flow)
// and the navigation between the panes: the view buttons, clicks on the left
// tree (which also apply a change of the clicked check box), opening a
// folder from the right pane, the link between the cover flow and the
// details rows, and revealing a folder and a row.
//
// Every handler refuses its work while a worker runs, a view is being filled
// or a preview is being prepared (the context's busy flags), and then only
// puts the clicked control back in line with the stored state.
class ViewSwitcher
{
public:
    enum class View { Details, Thumbnails, Column, CoverFlow };

    ViewSwitcher(ResultsViewContext &context, DetailsViewBuilder &details, ListViewBuilder &list,
                 CheckStateBook &checks);

    void OnDetailsViewClicked() { SwitchTo(View::Details); }
    void OnThumbViewClicked() { SwitchTo(View::Thumbnails); }
    void OnColumnViewClicked() { SwitchTo(View::Column); }
    void OnCoverFlowViewClicked() { SwitchTo(View::CoverFlow); }
    void SwitchTo(View view);

    void OnRightTreeWidgetItemShow(QTreeWidgetItem *item, int column);
    void OpenFolderContents(QTreeWidgetItem *row, int column);
    void OpenFolderContentsInColumnView(QListWidgetItem *item);
    void SelectFlowViewSlide(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void PressedSlideIndex(qint64 id);
    void SelectFolderAndRow(qint64 folderId, qint64 rowId);

    // Makes view the active one: flags, buttons, widgets shown and hidden,
    // list widget set up. No fill.
    void Activate(View view);
    View ActiveView() const;
    bool IsActive(View view) const;

    // The left item the details or cover-flow view was last built for.
    QTreeWidgetItem *CurrentLeftItem = nullptr;

private:
    void FillDetailsForListMode(QTreeWidgetItem *item);
    void FillDetailsByLevel(QTreeWidgetItem *item);
    void ShowLeftItemInDetailsOrFlow(QTreeWidgetItem *item);
    void SelectOnly(QTreeWidgetItem *item);
    void RestoreBoxFromCode(QTreeWidgetItem *item);

    ResultsViewContext &m_ctx;
    DetailsViewBuilder &m_details;
    ListViewBuilder &m_list;
    CheckStateBook &m_checks;
};
