#pragma once

#include <QtGlobal>

// File count of one per-type folder of a signature scan; GlobalApp keeps them
// in order in RawFolderList.
struct FOLDERCOUNT
{
    quint64 FolderId = 0;
    quint32 FileCount = 0;
};
