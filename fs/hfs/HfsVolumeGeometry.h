#pragma once

#include "fs/hfs/HfsRecords.h"
#include "fs/hfs/HfsSectorReader.h"
#include "fs/hfs/HfsVolumePlace.h"

#include <QByteArray>

#include <atomic>
#include <functional>

// The geometry of an HFS Plus, HFSX or HFS volume that its block scan needs:
// the allocation block size and where block 0 lies, read from the volume
// header (or the HFS master directory block, following an HFS wrapper into
// the HFS Plus volume it holds), and a plausibility gate before the scan:
// B-tree header nodes that pass their checks and a usable catalog node size.
// The catalog and the allocation bitmap do not choose the blocks scanned.
//
// Every value read from the volume is checked before use: a block size must
// be a power of two from 512 bytes up to (not including) 16 MiB (on classic
// HFS a multiple of 512 in that span). A header or master directory block
// that fails, or with which the trees fail their checks, gives way to its
// copy near the end of the volume; only when that fails too is the volume
// refused. A catalog that could not be read (the device gave neither its
// header node nor any node end among its other sectors) refuses nothing.
class HfsVolumeGeometry
{
public:
    // What the catalog node-size estimate reports while it reads.
    struct EstimateProgress
    {
        std::function<void()> Started;
        std::function<void(quint64 sectors)> SectorsToRead;
        std::function<void(quint64 sectorsRead)> Progress; // every 128 sectors
    };

    HfsVolumeGeometry(const HfsVolumePlace &place, const HfsSectorReader &reader, const std::atomic<bool> &abort);

    // The set-up of a block scan: headers, extent lists, tree checks, the
    // overflow lookups and, when the catalog header fails, the node-size
    // estimate.
    HfsSetupResult ReadVolumeGeometry(const EstimateProgress &progress = {});

    // Sectors per allocation block for sizing the block range before any
    // scan: from the volume header or the master directory block; 8 when
    // none is usable.
    quint32 GetSectorsPerBlock();

    // --- Steps of the set-up (also for tests) ---
    // Reads and keeps one header; false unless its signature and block size hold.
    bool ReadVolumeHeader(quint64 sector);
    bool ReadMasterDirectoryBlock(quint64 sector);
    enum class SearchResult { Found, NotFound, Stopped };
    // The copy of the volume header near the end of the volume: the sectors
    // from end - 8 to end + 7; the first with a usable header wins.
    SearchResult SearchAlternateHeader(quint64 firstSector, quint64 sectorCount);
    // The copy of the HFS master directory block in the second-to-last
    // sector of the volume: the same sectors around the end, the first
    // usable block (one whose sector is not `skip`, the block already tried)
    // wins.
    SearchResult SearchAlternateMasterDirectoryBlock(quint64 skip);
    void ReadExtentsTreeHeader() { ReadTreeHeader(m_extents); }
    void ReadCatalogTreeHeader() { ReadTreeHeader(m_catalog); }
    bool CheckExtentsTreeHeader() { return CheckTreeHeader(m_extents); }
    bool CheckCatalogTreeHeader() { return CheckTreeHeader(m_catalog); }
    bool IsCatalogNodeSizeValid() const { return IsNodeSizeValid(m_catalogNodeSize); }
    static bool IsNodeSizeValid(quint16 nodeSize);
    // A power of two in [512, 2^24), or on classic HFS a multiple of 512 there.
    static bool IsBlockSizeValid(quint32 blockSize, bool classicHfs);

    // --- The geometry ---
    bool IsHfsPlus() const { return m_hfsPlus; }        // volume header (HFS Plus, HFSX, wrapped)
    bool IsWrapped() const { return m_wrapped; }        // an HFS Plus volume inside an HFS wrapper
    QByteArray Signature() const { return m_signature; } // "H+", "HX" or "BD"
    quint32 BlockSize() const { return m_blockSize; }
    quint32 SectorsPerBlock() const { return m_blockSize / HfsSectorReader::SectorBytes; }
    quint64 BlockOrigin() const { return m_blockOrigin; } // sector of allocation block 0
    quint64 VolumeEndSector() const { return m_volumeEnd; } // the sector after the volume
    quint64 VolumeHeaderSector() const { return m_headerSector; }
    // Allocation blocks the volume holds from block 0 (the largest number when unknown).
    quint64 BlockCount() const;

    const HfsTreeHeader &ExtentsTree() const { return m_extents; }
    const HfsTreeHeader &CatalogTree() const { return m_catalog; }
    const ExtentList &ExtentsFileExtents() const { return m_extents.Extents; }
    const ExtentList &CatalogFileExtents() const { return m_catalog.Extents; }
    quint16 ExtentsNodeSize() const { return m_extents.NodeSize; }
    quint16 CatalogNodeSize() const { return m_catalogNodeSize; }
    bool CatalogNodeSizeEstimated() const { return m_catalogEstimated; }
    // The catalog could not be read: the scan goes on without its node size.
    bool CatalogUnreadable() const { return m_catalogUnreadable; }

    // The sector of node index k of an extent of a tree with nodes of nodeSize bytes.
    quint64 NodeSector(const EXTENTNODE &extent, quint64 k, quint16 nodeSize) const;

private:
    HfsSetupResult SetUpVolumeHeaderPath(const EstimateProgress &progress);
    HfsSetupResult SetUpMasterDirectoryPath(const EstimateProgress &progress);
    HfsSetupResult SetUpFromMasterDirectoryBlock(const EstimateProgress &progress);
    HfsSetupResult CheckTrees(const EstimateProgress &progress);
    bool ParseVolumeHeader(const unsigned char *sector, quint64 at);
    bool EnterWrappedVolume(quint32 blockSize, quint16 firstBlockSector, quint16 start, quint16 count);
    void ReadTreeHeader(HfsTreeHeader &tree);
    bool CheckTreeHeader(HfsTreeHeader &tree);
    static quint64 CoveredBlocks(const ExtentList &extents);

    HfsVolumePlace m_place;
    const HfsSectorReader &m_reader;
    const std::atomic<bool> &m_abort;

    bool m_hfsPlus = true;
    bool m_wrapped = false;
    QByteArray m_signature;
    quint32 m_blockSize = 0;
    quint64 m_blockOrigin = 0;
    quint64 m_volumeEnd = 0;
    quint64 m_headerSector = 0;
    HfsTreeHeader m_extents;
    HfsTreeHeader m_catalog;
    quint16 m_catalogNodeSize = 0;
    bool m_catalogEstimated = false;
    bool m_catalogUnreadable = false;
};
