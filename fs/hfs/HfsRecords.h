#pragma once

#include <QtGlobal>

#include <vector>

// Records of the HFS-family scan's set-up.

// One extent of a file: a run of allocation blocks.
struct EXTENTNODE
{
    quint32 StartBlock = 0;
    quint32 BlockCount = 0;
};
using ExtentList = std::vector<EXTENTNODE>;

// A B-tree file of the volume (extents overflow or catalog): where it lies
// and the fields of its header node (node 0) that the checks and searches use.
struct HfsTreeHeader
{
    ExtentList Extents;      // where the file lies, as far as known
    quint64 FileBytes = 0;   // the file's length
    quint64 HeaderSector = 0; // sector of node 0; 0 when the file has no extent
    bool HeaderRead = false; // the fields below come from the volume
    bool HeaderUnreadable = false; // the device failed to give node 0's first sector
    quint32 BackLink = 0;
    quint16 RecordCount = 0;
    quint32 RootNode = 0;
    quint32 FirstLeafNode = 0;
    quint32 LastLeafNode = 0;
    quint16 NodeSize = 0;
    quint32 TotalNodes = 0;
};

// Where the set-up of an HFS-family scan stands when it ends.
enum class HfsSetupResult {
    Ready,   // the block scan may run
    Refused, // no usable volume: nothing is scanned
    Stopped, // a stop request came during the set-up
};
