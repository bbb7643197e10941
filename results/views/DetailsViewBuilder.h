#pragma once

#include <QList>
#include <QtGlobal>

class QTreeWidgetItem;
class ResultsViewContext;
class FillProgress;

// Fills the details view (and, for the cover flow, the slides) with the
// contents of what the left pane chose: a folder's children, the types of a
// file-list group, the files of one type, the groups of the file-list root.
// Rows are made first and added in one batch; the view sorts once at the end.
class DetailsViewBuilder
{
public:
    explicit DetailsViewBuilder(ResultsViewContext &context);

    // A folder's children in the folder tree.
    void ShowRightTreeWidgetItem(QTreeWidgetItem *leftItem);
    // The same, quietly (used when a folder and a row are revealed).
    void ShowEntryFolderInDetails(QTreeWidgetItem *leftItem);
    // The children of a folder that match the filter (filtered list).
    void ShowFilteredFolderInDetails(qint64 folderId);
    // The files of one type (file list).
    void ShowTypeFilesInDetails(qint64 typeId);
    // One folder row per type of a photo, audio or video group (file list).
    void ShowCategoryTypesInDetails(qint64 groupId);
    // One folder row per group under the file-list root (file list).
    void ShowChildFoldersInDetails(qint64 nodeId);
    // A left item's children as rows and as cover-flow slides, any list mode.
    void ShowFolderInCoverFlow(QTreeWidgetItem *leftItem);
    // The cover flow's slides put in the order of the rows under it (the
    // list was sorted again), so the next slide is the next row.
    void FollowListOrder();
    // Selects again the row of ResultsViewState::SelectedRightId, else the first row.
    void RestoreRightSelection();

    // True for the three group folders of a signature scan.
    static bool IsGroupId(qint64 id);

    // Pieces the builders share (also used by the first display after a scan).
    // The frame: the fill flag set, view buttons and Back disabled (and, with
    // killHelpers, the quick-preview helpers ended and the text labels of the
    // preview hidden); its end enables the buttons and clears the flag.
    void BeginFullFrame(bool killHelpers);
    void EndFullFrame();
    // Icon size 16, sorting off, view emptied.
    void PrepareView();
    // Adds the rows in one batch, widens the name column for the longest
    // names, then sorts once (not in the cover flow).
    void AddRows(const QList<QTreeWidgetItem *> &rows);
    // The click-to-preview picture for the three group folders.
    void ShowGroupPicture(qint64 id);
    // The click-to-preview picture in the preview area.
    void ShowClickToPreview();
    // The item-name label of the preview area.
    void SetItemName(const QString &name);

private:
    quint8 FileListStateOf(qint64 listId, bool lastWins) const;

    ResultsViewContext &m_ctx;
};
