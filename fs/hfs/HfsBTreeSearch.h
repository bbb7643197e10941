#pragma once

#include "fs/hfs/HfsRecords.h"
#include "fs/hfs/HfsVolumeGeometry.h"

#include <QSet>

#include <atomic>
#include <vector>

class HfsSectorReader;

// The two B-tree searches that complete the set-up of an HFS-family block
// scan: a file's further extents from the extents-overflow tree (when the
// header's extents do not cover a tree file), and an estimate of the catalog
// node size from where its nodes end (when the catalog's header node fails
// its checks).
//
// The trees come from the volume and may be damaged: a walk never visits a
// node twice and never more nodes than the tree holds, a node outside the
// known part of the file or outside the volume ends it, and every field of a
// node is read inside the node (a field past its end reads as 0).
class HfsBTreeSearch
{
public:
    static constexpr quint32 ExtentsFileId = 3;
    static constexpr quint32 CatalogFileId = 4;
    static constexpr quint8 DataFork = 0;
    // At most this many extents are collected for one file.
    static constexpr size_t MaxExtents = 1 << 16;

    HfsBTreeSearch(const HfsVolumeGeometry &geometry, const HfsSectorReader &reader,
                   const std::atomic<bool> &abort);

    // The extents of a file's fork found in the extents-overflow tree, in
    // tree order; empty when there are none or the tree cannot be followed.
    // Uses the HFS Plus or the HFS record layout as the volume is.
    ExtentList FindOverflowExtents(quint32 fileId, quint8 forkType = DataFork);

    // The catalog node size in bytes estimated from the sectors of the
    // catalog's known extents that end a node (0 when none is found);
    // *unread (when given) gets the sectors of them the device did not give.
    quint16 FindCatalogNodeSize(const HfsVolumeGeometry::EstimateProgress &progress = {}, quint64 *unread = nullptr);

    // The extent (index into the extents file's list) in which a node lies,
    // leaving its index within that extent in node; the list's size when the
    // node lies past the known part of the file.
    quint32 LocateTreeNode(quint32 &node) const;
    // Nodes of the extents tree that an extent holds.
    quint64 NodesInExtent(const EXTENTNODE &extent) const;

private:
    struct Layout;
    struct Walk;
    const Layout &RecordLayout() const;
    bool LocateAndRead(Walk &walk, quint32 node);
    bool DescendToLeaf(Walk &walk, quint32 fileId, quint8 forkType);
    bool ChildOfIndex(Walk &walk, quint32 fileId, quint8 forkType, quint32 *child);
    enum class LeafEnd { Go, Done };
    LeafEnd CollectLeaf(Walk &walk, quint32 fileId, quint8 forkType, bool firstLeaf, ExtentList &out);
    void HistogramExtent(const EXTENTNODE &extent, quint64 &read, quint64 hist[65],
                         const HfsVolumeGeometry::EstimateProgress &progress, quint64 &unread);

    const HfsVolumeGeometry &m_geometry;
    const HfsSectorReader &m_reader;
    const std::atomic<bool> &m_abort;
};
