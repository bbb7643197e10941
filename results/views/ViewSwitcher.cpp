/*
 * Turns view buttons, left-tree clicks and activated rows into a choice of view and a fill by the
 * details or list builder. SwitchTo sets flags and widgets through Activate, then fills the view
 * from the selected left item. A click on the left tree keeps the view, stores a changed check box
 * and shows the clicked folder. The view flags and the shown folder id live in the context's
 * State, and the panes are matched through ids kept as text in the tree columns.
 */
#include "results/views/ViewSwitcher.h"

#include "results/model/ResultStore.h"
#include "results/model/TREEITEM.h"
#include "results/views/CheckCodes.h"
#include "results/views/CheckStateBook.h"
#include "results/views/CoverFlowSlides.h"
#include "results/views/DetailsColumn.h"
#include "results/views/DetailsViewBuilder.h"
#include "results/views/ImageItem.h"
#include "results/views/LeftColumn.h"
#include "results/views/ListViewBuilder.h"
#include "results/views/MyLeftTreeWidget.h"
#include "results/views/MyListWidget.h"
#include "results/views/MyRightTreeWidget.h"
#include "results/views/ResultsViewContext.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QTreeWidgetItemIterator>

namespace {

qint64 ItemId(const QTreeWidgetItem *item)
{
    return LeftItemIndex::ItemId(item);
}

} // namespace

ViewSwitcher::ViewSwitcher(ResultsViewContext &context, DetailsViewBuilder &details, ListViewBuilder &list,
                           CheckStateBook &checks)
    : m_ctx(context)
    , m_details(details)
    , m_list(list)
    , m_checks(checks)
{
}

// Falls back to Details when none of the other flags is set, even if DetailsViewActive is false
// too; IsActive answers false for each view in that state.
ViewSwitcher::View ViewSwitcher::ActiveView() const
{
    if (m_ctx.State.ThumbViewActive)
        return View::Thumbnails;
    if (m_ctx.State.ColumnViewActive)
        return View::Column;
    if (m_ctx.State.CoverFlowViewActive)
        return View::CoverFlow;
    return View::Details;
}

bool ViewSwitcher::IsActive(View view) const
{
    switch (view) {
    case View::Details:
        return m_ctx.State.DetailsViewActive;
    case View::Thumbnails:
        return m_ctx.State.ThumbViewActive;
    case View::Column:
        return m_ctx.State.ColumnViewActive;
    case View::CoverFlow:
        return m_ctx.State.CoverFlowViewActive;
    }
    return false;
}

void ViewSwitcher::Activate(View view)
{
    const ResultsPane &p = m_ctx.Pane;
    m_ctx.State.DetailsViewActive = view == View::Details;
    m_ctx.State.ThumbViewActive = view == View::Thumbnails;
    m_ctx.State.ColumnViewActive = view == View::Column;
    m_ctx.State.CoverFlowViewActive = view == View::CoverFlow;
    m_ctx.SyncViewButtons();

    using C = ResultsViewContext;
    for (QWidget *w : {p.ZoomSlider ? static_cast<QWidget *>(p.ZoomSlider) : nullptr, p.ZoomOutIcon, p.ZoomInIcon})
        C::Show(w, false);
    const bool list = view == View::Thumbnails || view == View::Column;
    // Thumbnails and column share one list widget, so its rows stay when switching between those
    // two. For the other views clear() deletes the rows, and pointers to them become invalid.
    if (!list && p.ListView)
        p.ListView->clear();
    if (view != View::CoverFlow && p.CoverFlow)
        p.CoverFlow->clear();
    switch (view) {
    case View::Details:
        C::Show(p.PreviewHint, false);
        C::Show(p.ListPreviewHint, false);
        C::Show(p.ListView, false);
        C::Show(p.CoverFlowWidget, false);
        C::Show(p.PreviewPane, true);
        C::Show(p.PreviewPicture, true);
        C::Show(p.DetailsTree, true);
        break;
    case View::Thumbnails:
        C::Show(p.PreviewPicture, false);
        C::Show(p.PreviewTextPanel, false);
        C::Show(p.PreviewTextLabel, false);
        C::Show(p.PreviewPane, false);
        C::Show(p.DetailsTree, false);
        C::Show(p.CoverFlowWidget, false);
        C::Show(p.ListView, true);
        break;
    case View::Column:
        C::Show(p.PreviewTextPanel, false);
        C::Show(p.PreviewTextLabel, false);
        C::Show(p.DetailsTree, false);
        C::Show(p.CoverFlowWidget, false);
        C::Show(p.PreviewPicture, true);
        C::Show(p.PreviewPane, true);
        C::Show(p.ListView, true);
        break;
    case View::CoverFlow:
        C::Show(p.ListView, false);
        C::Show(p.PreviewPane, false);
        C::Show(p.PreviewPicture, false);
        C::Show(p.DetailsTree, true);
        C::Show(p.CoverFlowWidget, true);
        C::Show(p.SlideNameLabel, true);
        break;
    }
    if (list && p.ListView) {
        QListWidget *w = p.ListView;
        if (view == View::Thumbnails) {
            w->setViewMode(QListView::IconMode);
            w->setIconSize(QSize(62, 62));
        } else {
            w->setViewMode(QListView::ListMode);
            w->setIconSize(QSize(16, 16));
            w->setSpacing(2);
        }
        w->setAttribute(Qt::WA_MacShowFocusRect, false);
        w->setFocusPolicy(Qt::StrongFocus);
        w->setResizeMode(QListView::Adjust);
        // Qt then measures one row and takes its size for all, so the rows must stay equally
        // large.
        w->setUniformItemSizes(true);
        w->setSelectionRectVisible(true);
        w->setSelectionMode(QAbstractItemView::SingleSelection);
    }
}

// Picks the fill by the text in the Level column: an item with level "1" and id 12 ends in
// ShowCategoryTypesInDetails(12). Other texts leave the details tree as it is.
void ViewSwitcher::FillDetailsByLevel(QTreeWidgetItem *item)
{
    const qint64 id = ItemId(item);
    const QString level = item->text(LeftColumn::Level);
    if (level == QLatin1String("0"))
        m_details.ShowChildFoldersInDetails(id);
    else if (level == QLatin1String("1"))
        m_details.ShowCategoryTypesInDetails(id);
    else if (level == QLatin1String("2"))
        m_details.ShowTypeFilesInDetails(id);
}

// Only mode 1 hands the builder the item itself; modes 2 and 3 pass its id, mode 2 after a look at
// the level. Other modes fill nothing.
void ViewSwitcher::FillDetailsForListMode(QTreeWidgetItem *item)
{
    switch (m_ctx.ListMode()) {
    case 1:
        m_details.ShowRightTreeWidgetItem(item);
        break;
    case 2:
        FillDetailsByLevel(item);
        break;
    case 3:
        m_details.ShowFilteredFolderInDetails(ItemId(item));
        break;
    default:
        break;
    }
}

void ViewSwitcher::SwitchTo(View view)
{
    if (m_ctx.Busy.Any()) {
        m_ctx.SyncViewButtons();
        return;
    }
    // A second click on the active view refills nothing while the shown folder still has a left
    // item. If its id is no longer in the index, the switch goes on and fills from the current
    // selection.
    if (IsActive(view) && m_ctx.LeftIndex.Find(qint64(m_ctx.State.ShownFolderId.load()))) {
        m_ctx.SyncViewButtons();
        return;
    }
    m_ctx.Hooks.CallKillFileUtilProcesses();
    Activate(view);

    QTreeWidget *left = m_ctx.Pane.LeftTree;
    if (!left)
        return;
    QTreeWidgetItemIterator selected(left, QTreeWidgetItemIterator::Selected);
    QTreeWidgetItem *item = *selected;
    if (!item && left->topLevelItemCount() > 0) {
        item = left->topLevelItem(0);
        if (view == View::CoverFlow)
            item->setSelected(true);
    }
    // Stored before the null test, so an empty tree leaves null here rather than the previous
    // item.
    CurrentLeftItem = item;
    if (!item)
        return;
    switch (view) {
    case View::Details:
        FillDetailsForListMode(item);
        break;
    case View::Thumbnails:
    case View::Column:
        ResultsViewContext::Show(m_ctx.Pane.ListPreviewHint, false);
        QCoreApplication::processEvents();
        m_list.ShowRightThumbAndListWidgetItem(item);
        break;
    case View::CoverFlow:
        ResultsViewContext::Show(m_ctx.Pane.PreviewHint, false);
        m_details.ShowFolderInCoverFlow(item);
        break;
    }
}

void ViewSwitcher::SelectOnly(QTreeWidgetItem *item)
{
    if (QTreeWidget *left = m_ctx.Pane.LeftTree)
        left->clearSelection();
    item->setSelected(true);
}

// Undoes the toggle Qt made before the handler ran, taking the CheckCode column as the stored
// state. A text that is no number, or a code QtFromCode refuses, leaves the box alone.
void ViewSwitcher::RestoreBoxFromCode(QTreeWidgetItem *item)
{
    bool number = false;
    const qint64 code = item->text(LeftColumn::CheckCode).toLongLong(&number);
    Qt::CheckState box;
    if (number && CheckCodes::QtFromCode(code, &box))
        item->setCheckState(LeftColumn::Label, box);
}

// Goes by the item's own TreeKind, not by the current list mode: in details, "2" is filled by
// level, "3" as a filtered folder and the rest through ShowRightTreeWidgetItem. The item is
// selected before the fill starts.
void ViewSwitcher::ShowLeftItemInDetailsOrFlow(QTreeWidgetItem *item)
{
    const QString kind = item->text(LeftColumn::TreeKind);
    if (kind == QLatin1String("3") && !m_ctx.State.DetailsViewActive && !m_ctx.State.CoverFlowViewActive)
        return;
    if (m_ctx.State.DetailsViewActive) {
        SelectOnly(item);
        if (kind == QLatin1String("2"))
            FillDetailsByLevel(item);
        else if (kind == QLatin1String("3"))
            m_details.ShowFilteredFolderInDetails(ItemId(item));
        else
            m_details.ShowRightTreeWidgetItem(item);
        return;
    }
    ResultsViewContext::Show(m_ctx.Pane.PreviewHint, false);
    SelectOnly(item);
    m_details.ShowFolderInCoverFlow(item);
}

// Busy states end the click early. Otherwise the details and flow branch applies a changed box
// before its fill, while the list branch first tests whether the folder is already on view.
void ViewSwitcher::OnRightTreeWidgetItemShow(QTreeWidgetItem *item, int)
{
    if (!item)
        return;
    const ResultsBusyFlags &busy = m_ctx.Busy;
    if (busy.ResultsViewFilling) {
        // Deselecting comes first: if the clicked item is itself the shown folder, the lookup
        // below selects it again. ShownFolderId keeps its value on this path.
        item->setSelected(false);
        RestoreBoxFromCode(item);
        if (QTreeWidgetItem *shown = m_ctx.LeftIndex.Find(qint64(m_ctx.State.ShownFolderId.load())))
            shown->setSelected(true);
        return;
    }
    const qint64 id = ItemId(item);
    m_ctx.State.ShownFolderId = quint64(id);
    if (busy.WorkerBusy) {
        item->setCheckState(LeftColumn::Label, Qt::Unchecked);
        return;
    }
    if (busy.PreviewRunning) {
        RestoreBoxFromCode(item);
        return;
    }
    const Qt::CheckState box = item->checkState(LeftColumn::Label);
    const QString code = item->text(LeftColumn::CheckCode);
    // Qt has already toggled the box, while the code column still holds the old state. With code
    // "0" a ticked box is a change, and a click that leaves it unticked is none. A partly checked
    // box never counts.
    const bool changed = (box == Qt::Checked && code != QLatin1String("1"))
                         || (box == Qt::Unchecked && code != QLatin1String("0"));
    const auto applyChange = [&] {
        if (!changed)
            return;
        m_ctx.State.MarkedFolderCount = 0;
        m_ctx.State.MarkedFileCount = 0;
        m_ctx.State.MarkedBytes = 0;
        ResultsViewContext::Enable(m_ctx.Pane.RecoverToolButton, true);
        ResultsViewContext::Enable(m_ctx.Pane.RecoverButton, true);
        if (m_ctx.Pane.MarkedStatusLabel)
            m_ctx.Pane.MarkedStatusLabel->clear();
        m_checks.ApplyLeftItemCheck(item);
        m_checks.RecountMarkedFolders();
    };

    if (m_ctx.State.ThumbViewActive || m_ctx.State.ColumnViewActive) {
        // One row whose parent id is the clicked folder proves that the list already holds it, so
        // the rows stay and need at most a new check code. An empty list is always filled.
        bool shown = false;
        if (QListWidget *list = m_ctx.Pane.ListView) {
            for (int row = 0; row < list->count() && !shown; ++row) {
                const ImageItem *candidate = ImageItem::From(list->item(row));
                shown = candidate && candidate->GetParentId() == id;
            }
        }
        applyChange();
        if (shown) {
            // Read from the item again, because code was copied before applyChange ran.
            if (changed)
                m_checks.SetListItemsCheckCode(int(item->text(LeftColumn::CheckCode).toLongLong()));
        } else {
            SelectOnly(item);
            m_list.ShowRightThumbAndListWidgetItem(item);
        }
    } else {
        CurrentLeftItem = item;
        applyChange();
        ShowLeftItemInDetailsOrFlow(item);
    }
    m_checks.PublishTotals();
    m_checks.ShowMarkedStatus();
    if (changed)
        m_checks.RefreshAfterCheckChange();
}

void ViewSwitcher::OpenFolderContents(QTreeWidgetItem *row, int)
{
    // Also refused while a fill or a preview runs: a fill must never start
    // inside another.
    if (!row || m_ctx.Busy.Any())
        return;
    // The kind is compared as translated text, so file rows are recognised only if they were
    // written with the same translations of the ScanResults context.
    const QString kind = row->text(DetailsColumn::Kind).trimmed();
    if (kind == QCoreApplication::translate("ScanResults", "File")
        || kind == QCoreApplication::translate("ScanResults", "Deleted File"))
        return;
    QTreeWidgetItem *left = m_ctx.LeftIndex.Find(row->text(DetailsColumn::Id).toLongLong());
    if (!left)
        return;
    SelectOnly(left);
    m_details.ShowFolderInCoverFlow(left);
}

// The row's id finds the holder in the store, and the holder's record gives the key for the left
// index. Rows without a record and records that are no folder are ignored.
void ViewSwitcher::OpenFolderContentsInColumnView(QListWidgetItem *listItem)
{
    const ImageItem *item = ImageItem::From(listItem);
    if (!item || m_ctx.Busy.Any() || item->GetFlags() == 0x20)
        return;
    TREEITEM *holder = m_ctx.Store.ItemHash.value(item->GetId(), nullptr);
    if (!holder || !holder->Record)
        return;
    const tagNTDIR &r = *holder->Record;
    const int mode = m_ctx.ListMode();
    // For a record with Id 7 and ListId 40, modes 1 and 3 look up 7 and mode 2 looks up 40. Other
    // modes look up 0.
    const qint64 key = mode == 1 || mode == 3 ? r.Id : mode == 2 ? r.ListId : 0;
    if (!r.IsFolder())
        return;
    if (QTreeWidgetItem *left = m_ctx.LeftIndex.Find(key)) {
        SelectOnly(left);
        m_list.ShowRightThumbAndListWidgetItem(left);
    }
}

// Carries a pressed slide over to the details row with the same id. setSelected does not move the
// tree's current item, so this emits no currentItemChanged. An id without a row leaves the
// selection empty and SelectedRightId unchanged.
void ViewSwitcher::PressedSlideIndex(qint64 id)
{
    QTreeWidget *details = m_ctx.Pane.DetailsTree;
    if (!details)
        return;
    details->clearSelection();
    QString text;
    if (CoverFlowSlides *flow = m_ctx.Pane.CoverFlow) {
        for (int i = 0; i < flow->slideCount(); ++i) {
            if (flow->slideId(i) == id) {
                text = flow->slideText(i);
                break;
            }
        }
    }
    for (QTreeWidgetItemIterator it(details); *it; ++it) {
        if ((*it)->text(DetailsColumn::Id).toLongLong() != id)
            continue;
        m_ctx.State.SelectedRightId = id;
        if (!text.isEmpty() && m_ctx.Pane.SlideNameLabel)
            m_ctx.Pane.SlideNameLabel->setText(text);
        (*it)->setSelected(true);
        details->scrollToItem(*it, QAbstractItemView::EnsureVisible);
        return;
    }
}

// The opposite direction: the current details row brings up its slide. A null current is ignored,
// and a row without a slide leaves the flow and the label as they are.
void ViewSwitcher::SelectFlowViewSlide(QTreeWidgetItem *current, QTreeWidgetItem *)
{
    CoverFlowSlides *flow = m_ctx.Pane.CoverFlow;
    if (!current || !flow)
        return;
    const qint64 id = current->text(DetailsColumn::Id).toLongLong();
    for (int i = 0; i < flow->slideCount(); ++i) {
        if (flow->slideId(i) != id)
            continue;
        m_ctx.State.SelectedRightId = id;
        flow->showSlide(i);
        if (m_ctx.Pane.SlideNameLabel)
            m_ctx.Pane.SlideNameLabel->setText(flow->slideText(i));
    }
}

// The folder is filled before the row is looked for, because the search covers only rows already
// in the details tree. If the folder is not in the index, the rows shown at that moment are
// searched instead.
void ViewSwitcher::SelectFolderAndRow(qint64 folderId, qint64 rowId)
{
    QTreeWidget *left = m_ctx.Pane.LeftTree;
    QTreeWidget *details = m_ctx.Pane.DetailsTree;
    if (!left || !details)
        return;
    left->clearSelection();
    if (QTreeWidgetItem *folder = m_ctx.LeftIndex.Find(folderId)) {
        folder->setSelected(true);
        left->setCurrentItem(folder);
        folder->setExpanded(true);
        for (QTreeWidgetItem *up = folder->parent(); up; up = up->parent())
            up->setExpanded(true);
        left->scrollToItem(folder, QAbstractItemView::EnsureVisible);
        m_details.ShowEntryFolderInDetails(folder);
    }
    details->clearSelection();
    for (QTreeWidgetItemIterator it(details); *it; ++it) {
        if ((*it)->text(DetailsColumn::Id).toLongLong() == rowId) {
            (*it)->setSelected(true);
            details->scrollToItem(*it, QAbstractItemView::EnsureVisible);
            break;
        }
    }
}
