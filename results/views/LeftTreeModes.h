#pragma once

#include <QString>
#include <QtGlobal>

#include <initializer_list>

class DetailsViewBuilder;
class FilterPipeline;
class ListViewBuilder;
class QTreeWidget;
class QTreeWidgetItem;
class ResultsViewContext;
class ViewSwitcher;

// The three modes of the left-hand tree: 1 the folder tree as the scan found
// it, 2 the file list by type (root, Photos/Audio/Video, one folder per type),
// 3 the filtered list (folders holding deleted files or files found by their
// signature). Each mode keeps a hidden copy of its tree, with its check states
// and its marked-totals text, while another mode is shown; a switch moves the
// copies in and out and shows the new tree's first item in the active view.
class LeftTreeModes
{
public:
    LeftTreeModes(ResultsViewContext &context, DetailsViewBuilder &details, ListViewBuilder &list,
                  ViewSwitcher &switcher);
    void SetFilterPipeline(FilterPipeline *filter) { m_filter = filter; }

    void OnNormalList();
    void OnFileList();
    void OnFilteredList();

    bool HasFileListItems() const;
    bool HasFilteredItems() const;

    void SaveNormalTree();
    void SaveFileListTree();
    void SaveFilteredTree();
    void RestoreNormalTree();
    void RestoreFileListTree();
    void RestoreFilteredTree();
    void BuildFileListTree();

    // Empties the right pane and sets it up for the active view, when an item
    // of the left tree is selected.
    void ResetRightPane();
    // The first item of the left tree in the active view (details by the
    // mode's own builder); expanded afterwards when expand is set.
    void ShowFirstItem(int mode, bool expand);
    // Empties the left tree (and forgets items that pointed into it).
    void ClearLeftTree();
    // Number of items of the left tree, all levels.
    int LeftItemCount() const;
    // The end of a switch or of a filter run: the Back, Preferences and both
    // Recover buttons are enabled again.
    void Finish();

    // The found-totals label's rich text around text.
    static QString TotalsRichText(const QString &text);
    // Deep copy of every top-level item of from into to (emptied first).
    static void CopyTree(const QTreeWidget *from, QTreeWidget *to);

private:
    bool Refused(int currentMode) const;
    void Prepare();
    // The filter pipeline, queued on the GUI thread.
    void StartFilterRun();
    // Kind of the shown tree: the first column-6 value among lookFor in
    // pre-order, else fallback (0: none).
    int ShownTreeKind(std::initializer_list<int> lookFor, int fallback) const;
    // Saves the shown tree as its kind unless it is target (and not empty).
    void SaveShownTree(int kind, int target);
    void SetFoundTotals(const QString &text);
    void SetMarkedText(const QString &text);
    QString MarkedText() const;
    void ForgetLeftItems();

    ResultsViewContext &m_ctx;
    DetailsViewBuilder &m_details;
    ListViewBuilder &m_list;
    ViewSwitcher &m_switcher;
    FilterPipeline *m_filter = nullptr;
};
