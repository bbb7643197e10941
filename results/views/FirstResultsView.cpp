/*
 * Puts the first content into the results window once entries exist. ShowRootChild drives it: it
 * drops the old selection, lets ShowFirstResults fill the details view, then sets the buttons and,
 * for a volume, the tree mode. ShowFirstResults takes one of two ways by file system class: the
 * volume's root folder, or the best type item found in the left tree. In the root case the rows
 * are built first and the preview is asked for afterwards; its answer, an id or 0, decides which
 * row becomes current. The folder and row shown are kept in the context's State, which the other
 * views share.
 */
#include "results/views/FirstResultsView.h"

#include "results/model/EntryIds.h"
#include "results/model/ResultStore.h"
#include "results/model/TREEITEM.h"
#include "results/views/DetailsColumn.h"
#include "results/views/DetailsRows.h"
#include "results/views/DetailsViewBuilder.h"
#include "results/views/FillProgress.h"
#include "results/views/KindIcons.h"
#include "results/views/LeftColumn.h"
#include "results/views/LeftTreeModes.h"
#include "results/views/MyLeftTreeWidget.h"
#include "results/views/MyRightTreeWidget.h"
#include "results/views/ResultsViewContext.h"
#include "results/views/ViewSwitcher.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QTreeWidgetItemIterator>

#include <functional>

namespace {

bool IsSignatureGroup(qint64 id)
{
    return DetailsViewBuilder::IsGroupId(id);
}

// The type name of a left item: its label before " (count)", trimmed.
QString TypeName(const QTreeWidgetItem *item)
{
    // "JPEG (12)" gives "JPEG"; a label without " (" comes back whole, only trimmed.
    const QStringList parts = item->text(LeftColumn::Label).split(QStringLiteral(" ("), Qt::SkipEmptyParts);
    return (parts.isEmpty() ? item->text(LeftColumn::Label) : parts.first()).trimmed();
}

// Walks the tree from the top, parents before their children, so the uppermost match wins. The
// tree must not be null, since the iterator reads it at once.
QTreeWidgetItem *FirstWhere(QTreeWidget *tree, const std::function<bool(QTreeWidgetItem *)> &test)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (test(*it))
            return *it;
    return nullptr;
}

} // namespace

FirstResultsView::FirstResultsView(ResultsViewContext &context, DetailsViewBuilder &details,
                                   ViewSwitcher &switcher, LeftTreeModes &modes)
    : m_ctx(context)
    , m_details(details)
    , m_switcher(switcher)
    , m_modes(modes)
{
}

void FirstResultsView::ShowRootChild()
{
    const ResultStore &store = m_ctx.Store;
    QTreeWidget *left = m_ctx.Pane.LeftTree;
    // With no entries or no left items the window stays as it is, and its buttons are not enabled.
    if (store.ItemHash.isEmpty() || !left || left->topLevelItemCount() == 0)
        return;
    // The iterator stops on the first selected item, or on null when nothing is selected. The old
    // selection goes before ShowFirstResults may select an item of its own.
    QTreeWidgetItemIterator selected(left, QTreeWidgetItemIterator::Selected);
    if (*selected)
        (*selected)->setSelected(false);
    ShowFirstResults();

    const ResultsPane &p = m_ctx.Pane;
    ResultsViewContext::Enable(p.RecoverButton, true);
    ResultsViewContext::Enable(p.RecoverToolButton, true);
    ResultsViewContext::Show(p.RecoverButton, true);
    m_ctx.SetViewButtonsEnabled(true);
    ResultsViewContext::Check(p.DetailsViewButton, true);
    ResultsViewContext::Check(p.ThumbViewButton, false);
    ResultsViewContext::Check(p.ColumnViewButton, false);
    ResultsViewContext::Check(p.CoverFlowViewButton, false);

    for (QTreeWidgetItemIterator it(left); *it; ++it)
        if (IsSignatureGroup((*it)->text(LeftColumn::ParentId).toLongLong()))
            (*it)->setExpanded(true);

    // The list modes below belong to a volume; without one the mode in State is left as it was.
    if (!m_ctx.Volume)
        return;
    m_ctx.State.LeftTreeMode = 1;
    // The folder tree is the mode shown, also when no directory walk gave
    // entries (a quick-formatted card) and the other modes stay off.
    m_ctx.SetListModeButtons(1);
    // The tree is saved before the buttons that switch modes are shown and enabled.
    if (store.FileSystemEntriesFirst) {
        m_modes.SaveNormalTree();
        // The casts give the braced list a single element type; a mix of widget and button
        // pointers could not be deduced.
        for (QWidget *w : {p.ListModeBar, static_cast<QWidget *>(p.NormalListButton),
                           static_cast<QWidget *>(p.FileListButton), static_cast<QWidget *>(p.FilteredListButton)})
            ResultsViewContext::Show(w, true);
        for (QAbstractButton *b : {p.NormalListButton, p.FileListButton, p.FilteredListButton})
            ResultsViewContext::Enable(b, true);
        m_ctx.SetListModeButtons(1);
    }
}

void FirstResultsView::ShowFirstResults()
{
    const FsClassCode fs = m_ctx.FsClass();
    if (fs == FsClassCode::Fat || fs == FsClassCode::ExFat || fs == FsClassCode::Ntfs) {
        ShowVolumeRootInDetails();
        return;
    }
    // From here on the left tree must exist. ShowRootChild has checked that, and any other caller
    // has to do the same.
    QTreeWidget *left = m_ctx.Pane.LeftTree;
    const auto under = [](QTreeWidgetItem *item, qint64 group) {
        return item->text(LeftColumn::ParentId).toLongLong() == group;
    };
    const qint64 photos = EntryIds::PhotoGroupFolder;
    // The passes run from the most to the least wanted, each over the whole tree, so rank beats
    // tree position: with "PNG (3)" standing above "JPEG (12)" under Photos, the first pass still
    // picks JPEG. Preview is set only where the type is known to be a picture the preview can be
    // asked for. The tests capture locals by reference and must not outlive this call.
    const struct Pass
    {
        std::function<bool(QTreeWidgetItem *)> Test;
        bool Preview;
    } passes[] = {
        {[&](QTreeWidgetItem *i) { return under(i, photos) && TypeName(i).contains(QLatin1String("JPEG"), Qt::CaseInsensitive); },
         true},
        {[&](QTreeWidgetItem *i) { return under(i, photos) && m_ctx.Hooks.CallIsPhotoFileType(TypeName(i)); }, true},
        {[&](QTreeWidgetItem *i) { return under(i, photos); }, false},
        {[&](QTreeWidgetItem *i) {
             // Both groups share one pass, so whichever has the uppermost type item in the tree is
             // taken.
             return under(i, EntryIds::AudioGroupFolder) || under(i, EntryIds::VideoGroupFolder);
         },
         false},
    };
    for (const Pass &pass : passes) {
        QTreeWidgetItem *hit = FirstWhere(left, pass.Test);
        if (!hit)
            continue;
        hit->setSelected(true);
        m_details.ShowRightTreeWidgetItem(hit);
        if (pass.Preview)
            m_ctx.Hooks.CallPreviewFirstItem();
        // The first hit ends the search. When no pass hits, nothing is selected and the details
        // view is not filled.
        return;
    }
}

void FirstResultsView::ShowVolumeRootInDetails()
{
    const ResultStore &store = m_ctx.Store;
    const ResultsPane &p = m_ctx.Pane;
    m_details.PrepareView();
    m_ctx.Hooks.CallKillFileUtilProcesses();
    ResultsViewContext::Show(p.PreviewTextPanel, false);
    ResultsViewContext::Show(p.PreviewTextLabel, false);
    if (p.PreviewPicture) {
        p.PreviewPicture->setPixmap(QPixmap());
        p.PreviewPicture->show();
    }
    // Set before the processEvents call below, so that handlers run by it can already see that a
    // fill is under way.
    m_ctx.Busy.ResultsViewFilling = true;
    // The ids are compared as text on purpose: an empty parent column would turn into the number 0
    // and pass for a root.
    QTreeWidgetItem *root = FirstWhere(p.LeftTree, [](QTreeWidgetItem *i) {
        const QString parent = i->text(LeftColumn::ParentId);
        return parent == QLatin1String("0") || parent == QLatin1String("-1");
    });
    if (!root) {
        // No root folder item (a damaged saved scan): an empty view.
        m_details.EndFullFrame();
        return;
    }
    const qint64 rootId = root->text(LeftColumn::Id).toLongLong();
    m_ctx.State.ShownFolderId = quint64(rootId);
    m_details.BeginFullFrame(false);
    QCoreApplication::processEvents();
    m_details.ShowClickToPreview();

    const DetailsRows maker(m_ctx.FsClass());
    QList<QTreeWidgetItem *> rows;
    const auto &children = store.ChildrenHash;
    // The count includes children that the loop skips, which is why i also advances on those.
    FillProgress progress(p.BuildProgressBar, int(children.count(rootId)));
    int i = 0;
    // Entries with the same key lie next to each other in the hash, so the run of children ends at
    // the first other key.
    for (auto it = children.constFind(rootId); it != children.cend() && it.key() == rootId; ++it, ++i) {
        TREEITEM *holder = it.value();
        if (!holder || !holder->Record)
            continue;
        // Steps at 0 to 10 and then at every 50th entry: with 120 children that is 0 to 10, 50 and
        // 100. Small folders show movement and large ones don't spend their time on the bar.
        if (i % 50 == 0 || i <= 10)
            progress.Step(i);
        const tagNTDIR &r = *holder->Record;
        const QString name = DetailsRows::ShownName(r.Name);
        // Only the first row that is really built gives its name; skipped children don't count.
        if (rows.isEmpty())
            m_details.SetItemName(name);
        rows.append(maker.FileRow(r, name, r.Id, r.ParentId, r.CheckState1, true, r.Category));
    }
    m_details.AddRows(rows);
    progress.Hide();
    ResultsViewContext::Show(p.PreviewPicture, true);

    // Every candidate goes to the preview worker at once, which tries them
    // in turn: the folder and row of the first picture that loads are chosen
    // when it is shown; when none loads, the first row is.
    QList<qint64> candidates = store.FirstJpegIdList;
    // An id of 0 is the callback's sign that no picture loaded, so it must not be among the
    // candidates. The list is a copy; the store keeps its own.
    candidates.removeAll(0);
    // The callback uses this object, which must therefore still exist whenever the callback runs.
    const bool asked = m_ctx.Hooks.CallShowPreviewImage(candidates, [this](qint64 id) {
        if (id != 0)
            ShowFirstPictureRow(id);
        else
            SelectFirstRootRow();
    });
    // A false answer means that no request was made, so the fallback row is chosen here.
    if (!asked)
        SelectFirstRootRow();
    m_details.EndFullFrame();
}

void FirstResultsView::ShowFirstPictureRow(qint64 id)
{
    // An id without a recorded parent is looked up as folder 0.
    m_ctx.State.SelectedRightId = id;
    m_switcher.SelectFolderAndRow(m_ctx.Store.ParentHash.value(id, 0), id);
}

// No picture was shown: the first row is where the keys start, but it is not
// highlighted, since the pane shows no preview of it but asks for a click.
void FirstResultsView::SelectFirstRootRow()
{
    QTreeWidget *view = m_ctx.Pane.DetailsTree;
    if (view && view->topLevelItemCount() > 0) {
        QTreeWidgetItem *first = view->topLevelItem(0);
        // NoUpdate moves the current item and leaves the selection untouched.
        view->setCurrentItem(first, 0, QItemSelectionModel::NoUpdate);
        m_ctx.State.SelectedRightId = first->text(DetailsColumn::Id).toLongLong();
        view->scrollToItem(first, QAbstractItemView::EnsureVisible);
    }
    m_details.ShowClickToPreview();
}
