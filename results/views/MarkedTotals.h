#pragma once

#include <QtGlobal>

// The marked totals of the three list modes and the totals of the filter.
// The folder figures are recounted from the left tree; bytes and files follow
// the marking rule of each file.
struct MarkedTotals
{
    quint64 NormalMarkedBytes = 0;
    quint32 NormalMarkedFiles = 0;
    quint32 MarkedFolders = 0;          // folder tree and filtered list
    quint64 FileListMarkedBytes = 0;
    quint32 FileListMarkedFiles = 0;
    quint32 FileListMarkedFolders = 0;
    quint64 FilteredMarkedBytes = 0;
    quint64 FilteredMarkedFiles = 0;
    // Size and number of every file the filter matched (also: FilteredTotalBytes, FilteredTotalFiles).
    quint64 FilteredBytes = 0;
    quint32 FilteredFiles = 0;

    void ClearMarked()
    {
        const quint64 bytes = FilteredBytes;
        const quint32 files = FilteredFiles;
        *this = MarkedTotals();
        FilteredBytes = bytes;
        FilteredFiles = files;
    }
};
