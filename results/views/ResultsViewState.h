#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>

// The state of one results window's views: the list mode of the left tree,
// the active view, the folder and the row shown, the marked figures and the
// texts each list mode keeps while another is shown. The window owns it
// through its ResultsViewContext, so it ends with the window: a new window
// starts from the values below, whatever the window before it left.
struct ResultsViewState
{
    ResultsViewState() = default;
    ResultsViewState(const ResultsViewState &) = delete;
    ResultsViewState &operator=(const ResultsViewState &) = delete;

    // 1 folder tree, 2 file types, 3 filtered list; 0 before the first scan.
    std::atomic<int> LeftTreeMode{0};                // also: ListMode
    std::atomic<bool> DetailsViewActive{true};
    std::atomic<bool> ThumbViewActive{false};        // also: ThumbnailViewActive
    std::atomic<bool> ColumnViewActive{false};
    std::atomic<bool> CoverFlowViewActive{false};
    // The left-tree folder whose contents the right pane shows, and the row
    // selected there.
    std::atomic<quint64> ShownFolderId{0};
    std::atomic<qint64> SelectedRightId{0};
    // Marked totals of the status bar.
    std::atomic<quint64> MarkedBytes{0};
    std::atomic<quint32> MarkedFileCount{0};
    std::atomic<quint32> MarkedFolderCount{0};
    // Cell size of the thumbnail view.
    std::atomic<int> ThumbnailWidth{0};
    std::atomic<int> ThumbnailHeight{0};
    // The next media preview of the pane is skipped once.
    std::atomic<bool> SuppressMediaPreview{false};

    QString TotalsTextFolderTree;  // found totals of the folder tree at scan end
    QString TotalsTextFileList;    // found totals of the file list by type
    QString TotalsTextFiltered;    // found totals of the filtered list
    QString MarkedTextFolderTree;  // marked-totals text kept per left-tree mode
    QString MarkedTextFileList;
    QString MarkedTextFiltered;
};
