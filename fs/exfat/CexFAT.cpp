#include "fs/exfat/CexFAT.h"

#include "fs/common/SignatureSweeps.h"
#include "fs/exfat/ExFatDirectoryWalk.h"
#include "results/model/ResultModel.h"
#include "formats/tagNTDIR.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr quint8 BitmapEntry = 0x81;
constexpr quint8 BootStateParsed = 3;
// The root folder is searched for the bitmap's entry in reads of this much.
constexpr quint32 BitmapSearchPieceBytes = 64 * 1024;

} // namespace

CexFAT::CexFAT() : FsVolumeReader(ResultModel::FsExFat, 0), m_table(*this)
{
    Initialize();
}

CexFAT::~CexFAT() = default;

void CexFAT::Initialize()
{
    ResetShared();
    m_boot = EXFATBOOTINFO();
    m_scanMode = 0;
    m_bootState = 0;
    m_bitmapCluster = 2;
}

void CexFAT::Clear()
{
    m_table.Clear();
    Initialize();
}

void CexFAT::SetVolume(quint64 startSector, quint64 endSector, const QString &devicePath, quint32 sectorSize)
{
    FsVolumeReader::SetVolume(startSector, endSector, devicePath, sectorSize);
    m_bitmapCluster = 2;
}

bool CexFAT::ParseBootSector(QByteArrayView sector, quint32 deviceSectorSize, EXFATBOOTINFO *info)
{
    return ExFatBootSector::Parse(sector, deviceSectorSize, info);
}

// A boot sector counts only as far as the volume reaches: clusters past its
// end are not the volume's. Its cluster heap begins inside the volume, or
// the volume is a copy that ends before its file system does, read as far
// as it goes (a copy that ends before the heap holds none of its clusters).
bool CexFAT::FitToVolume(EXFATBOOTINFO *boot) const
{
    const quint64 sectors = Io().VolumeBytes() / boot->BytesPerSector;
    if (boot->SectorsPerCluster == 0)
        return false;
    const quint64 fit = boot->HeapStart < sectors ? (sectors - boot->HeapStart) / boot->SectorsPerCluster : 0;
    boot->ClusterCount = quint32(qMin<quint64>(boot->ClusterCount, fit));
    return boot->ClusterCount > 0 || boot->CopyEndsEarly();
}

// A boot region at offset whose sectors are of the given size (0: the size
// its boot sector states): whether its boot sector can be used, and whether
// the region's checksum holds.
CexFAT::BootRegion CexFAT::ReadBootRegion(quint64 offset, quint32 sectorSize) const
{
    BootRegion region;
    unsigned char sector[512] = {};
    if (!Io().Read(offset, sector, sizeof sector).Ok())
        return region;
    region.Read = true;
    region.Signed = std::memcmp(sector + 3, "EXFAT   ", 8) == 0 || (sector[510] == 0x55 && sector[511] == 0xAA);
    const QByteArrayView view(reinterpret_cast<const char *>(sector), sizeof sector);
    const bool parsed = ParseBootSector(view, DeviceSectorSize(), &region.Info);
    if (!parsed || (sectorSize != 0 && region.Info.BytesPerSector != sectorSize))
        return region;
    EXFATBOOTINFO fitted = region.Info;
    // A root folder outside the heap leaves nothing to walk: such a region
    // is not used, whatever its checksum says. (On a copy that ends before
    // its file system does, the root may lie past the copy's end.)
    region.Usable = ExFatBootSector::Accept(fitted) && fitted.RootCluster >= 2
                    && fitted.RootCluster < fitted.ClusterEnd() && FitToVolume(&fitted);
    if (!region.Usable)
        return region;
    region.Info = fitted;
    const quint32 bps = region.Info.BytesPerSector;
    std::vector<char> bytes(size_t(bps) * ExFatBootSector::RegionSectors);
    // The region whole, once and never split: where it fails, the other
    // region is summed instead.
    region.Summed = Io().ReadOnce(offset, bytes.data(), bytes.size()).Complete()
        && ExFatBootSector::RegionChecksumMatches(QByteArrayView(bytes.data(), qsizetype(bytes.size())), bps);
    return region;
}

// The main boot region when its checksum holds; else the backup region 12
// sectors on (of the device's sector size, or of the size the backup itself
// states) when its checksum holds; else whichever boot sector can still be
// used, the main one first, one that fits the volume before one that
// describes a file system past its end. How each was found is kept for the
// reason a refused volume is given.
VolumeSetupResult CexFAT::AcceptBootSector()
{
    m_bootState = BootStateParsed;
    const BootRegion main = ReadBootRegion(0, 0);
    m_boot = main.Info;
    BootRegion backup;
    BootRegion summedBackup;
    bool backupSigned = false;
    bool backupUnread = false;
    for (quint32 size : {DeviceSectorSize(), 512u, 1024u, 2048u, 4096u}) {
        const BootRegion candidate = ReadBootRegion(quint64(ExFatBootSector::RegionSectors) * size, size);
        backupSigned = backupSigned || candidate.Signed;
        backupUnread = backupUnread || (!candidate.Read && size == DeviceSectorSize());
        if (candidate.Usable && candidate.Summed) {
            summedBackup = candidate;
            break;
        }
        if (candidate.Usable && !backup.Usable)
            backup = candidate;
    }
    const bool backupUsable = summedBackup.Usable || backup.Usable;
    SetBootFound(main.Usable ? BootFound::Used : main.Read ? BootFound::Damaged : BootFound::Unreadable,
                 backupUsable   ? BootFound::Used
                 : backupSigned ? BootFound::Damaged
                 : backupUnread ? BootFound::Unreadable
                                : BootFound::Absent);
    if (main.Usable && main.Summed) {
        // Both regions hold: where they describe the volume differently,
        // the one whose FAT begins as a FAT and whose root folder holds the
        // allocation bitmap's entry; with neither, the volume is refused.
        if (!summedBackup.Usable || SameGeometry(main.Info, summedBackup.Info) || Serves(main.Info))
            return VolumeSetupResult::Ready;
        if (!Serves(summedBackup.Info)) {
            SetBootFound(BootFound::Damaged, BootFound::Damaged);
            return VolumeSetupResult::Refused;
        }
        m_boot = summedBackup.Info;
        return VolumeSetupResult::FromBackup;
    }
    if (summedBackup.Usable) {
        m_boot = summedBackup.Info;
        return VolumeSetupResult::FromBackup;
    }
    // Without a checksum to vouch for it, a file system said to run on past
    // the volume's end may be a damaged field as well as a copy cut short.
    const bool backupFits = backup.Usable && !backup.Info.CopyEndsEarly();
    if (main.Usable && (!main.Info.CopyEndsEarly() || !backupFits))
        return VolumeSetupResult::Ready;
    if (backup.Usable) {
        m_boot = backup.Info;
        return VolumeSetupResult::FromBackup;
    }
    return VolumeSetupResult::Refused;
}

bool CexFAT::SameGeometry(const EXFATBOOTINFO &a, const EXFATBOOTINFO &b)
{
    return a.VolumeLength == b.VolumeLength && a.FatOffset == b.FatOffset && a.FatLength == b.FatLength
           && a.ClusterHeapOffset == b.ClusterHeapOffset && a.ClusterCount == b.ClusterCount
           && a.RootCluster == b.RootCluster && a.BytesPerSectorShift == b.BytesPerSectorShift
           && a.SectorsPerClusterShift == b.SectorsPerClusterShift;
}

// Whether the volume can be walked by this boot sector: its FAT begins with
// the media mark and an end mark, and the first cluster of its root folder
// holds the allocation bitmap's entry.
bool CexFAT::Serves(const EXFATBOOTINFO &boot) const
{
    unsigned char head[8] = {};
    if (!Io().Read(quint64(boot.FatOffset) * boot.BytesPerSector, head, sizeof head).Complete())
        return false;
    static const unsigned char fatStart[8] = {0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    if (!std::equal(head, head + 8, fatStart))
        return false;
    std::vector<unsigned char> root(size_t(qMin<quint64>(boot.ClusterBytes(), BitmapSearchPieceBytes)), 0);
    if (root.empty() || !Io().Read(boot.ClusterToSector(boot.RootCluster) * boot.BytesPerSector, root.data(),
                                   root.size()).Complete())
        return false;
    for (size_t at = 0; at + 32 <= root.size() && root[at] != 0; at += 32)
        if (root[at] == BitmapEntry)
            return true;
    return false;
}

void CexFAT::StartScan(quint8 mode)
{
    m_scanMode = mode;
    BeginScan();
    m_table.Clear();
    const VolumeSetupResult setup = AcceptBootSector();
    SetSetupResult(setup);
    if (setup == VolumeSetupResult::Refused) {
        SetAbsoluteSectors(true);
        StartRawRecovery();
        return;
    }
    // A copy that ends before its file system does is read as far as it goes.
    SetCopyEndsEarly(m_boot.CopyEndsEarly());
    const quint64 root = m_boot.RootCluster;
    SetNextEntryId(root == 0 ? 5 : qint64(root) + 1);
    m_table.CheckFat(m_boot);
    ExFatDirectoryWalk(*this).WalkVolume();
    FlushProgress();
    SignatureSweeps::ScanFreeClusters(*this, false);
}

void CexFAT::StartRawRecovery()
{
    EXFATBOOTINFO flat = m_boot;
    flat.BytesPerSector = DeviceSectorSize();
    flat.SectorsPerCluster = 1;
    flat.FatLength = 1;
    flat.FatOffset = 1;
    flat.HeapStart = 2; // cluster c is device sector c, the number its finds carry
    m_boot = flat;
    m_table.SetNone(m_boot);
    SignatureSweeps::ScanRawSectors(*this);
}

// The allocation bitmap's first cluster from its entry in the root
// directory's first cluster; cluster 2, where formatters put it, otherwise.
// The entry comes among the first few of the folder: the cluster is read a
// piece at a time, up to the end-of-folder mark, never whole (a cluster may
// be 32 MiB).
quint32 CexFAT::FindBitmapCluster() const
{
    const quint64 root = m_boot.RootCluster;
    if (root < 2 || root >= m_boot.ClusterEnd())
        return 2;
    const quint32 bps = m_boot.BytesPerSector;
    const quint32 spc = m_boot.SectorsPerCluster;
    if (bps == 0)
        return 2;
    // Pieces of whole entries (a sector size that is not a multiple of an
    // entry, which no formatter writes, takes the cluster at once).
    const quint32 pieceSectors =
        bps % 32 == 0 ? qBound<quint32>(1, BitmapSearchPieceBytes / bps, spc) : qMax<quint32>(1, spc);
    std::vector<unsigned char> data(size_t(pieceSectors) * bps);
    for (quint64 sector = 0; sector < spc; sector += pieceSectors) {
        const quint32 n = quint32(qMin<quint64>(pieceSectors, spc - sector));
        const size_t bytes = size_t(n) * bps;
        ReadCluster(root, quint32(sector), data.data(), n);
        for (size_t at = 0; at + 32 <= bytes; at += 32) {
            if (data[at] == 0)
                return 2;
            if (data[at] != BitmapEntry)
                continue;
            const quint32 first = quint32(data[at + 20]) | (quint32(data[at + 21]) << 8)
                | (quint32(data[at + 22]) << 16) | (quint32(data[at + 23]) << 24);
            if (first >= 2 && first < m_boot.ClusterEnd())
                return first;
        }
    }
    return 2;
}

// The bitmap marks its own first cluster and the root folder's in use, and
// every cluster the FAT links on from (deleted files apart, which keep their
// links, a handful). Where the entry names another cluster than 2, where
// formatters put the bitmap, its cluster field may have been damaged, and
// another cluster's bytes read for it: of the two, the map that marks those
// and disagrees less with the FAT is kept. A bit that could not be read
// disagrees with nothing: a bitmap that cannot be read is not given up for
// other bytes that happen to mark those clusters.
bool CexFAT::BuildClusterMap()
{
    const bool built = BuildChosenClusterMap();
    m_table.PrepareGuesses();
    return built;
}

bool CexFAT::BuildChosenClusterMap()
{
    const quint32 named = FindBitmapCluster();
    m_bitmapCluster = named;
    if (!m_table.BuildClusterMap(named))
        return false;
    if (named == 2)
        return true;
    const quint64 namedOff = MapMarksInUse(named) ? UnmarkedLinkedClusters() : ~quint64(0);
    m_bitmapCluster = 2;
    if (m_table.BuildClusterMap(2) && MapMarksInUse(2) && UnmarkedLinkedClusters() < namedOff)
        return true;
    m_bitmapCluster = named;
    return m_table.BuildClusterMap(named);
}

void CexFAT::SettleUnreadBitmap(const UnlistedClusters &unheld, bool listingWhole)
{
    m_table.SettleUnreadBitmap(unheld, listingWhole);
}

bool CexFAT::MapMarksInUse(quint32 bitmapCluster) const
{
    const ClusterBits &map = ClusterMap();
    const quint64 root = m_boot.RootCluster;
    const auto marked = [this, &map](quint64 c) { return map.Test(c) || !m_table.BitmapKnown(c); };
    return !map.IsEmpty() && marked(bitmapCluster) && root >= 2 && root < m_boot.ClusterEnd() && marked(root);
}

quint64 CexFAT::UnmarkedLinkedClusters() const
{
    const ClusterBits &map = ClusterMap();
    quint64 off = 0;
    quint32 next = 0;
    for (quint64 c = 2; c < m_boot.ClusterEnd(); ++c) {
        if (m_table.Next(quint32(c), &next))
            off += next != 0 && !map.Test(c) && m_table.BitmapKnown(c) ? 1 : 0;
        else if (!m_table.EntryUnread(quint32(c)))
            break;
    }
    return off;
}

bool CexFAT::RestoreState(const EXFATBOOTINFO &boot, FatMode mode, QByteArrayView fat, bool absoluteSectors)
{
    m_boot = boot;
    SetAbsoluteSectors(absoluteSectors);
    return m_table.Restore(boot, mode, fat);
}

void CexFAT::SaveState(ExFatReaderState *state, quint32 sectorSize) const
{
    ExFatReaderState &s = *state;
    s.SectorsPerCluster = m_boot.SectorsPerCluster;
    s.ClustersInUse = quint32(qMin<quint64>(m_table.MappedClusterCount(), 0xFFFFFFFFu));
    s.BootState = m_bootState;
    s.Mode = quint8(Mode());
    // The file sizes the table in the source's sectors: a volume whose own
    // sectors are larger keeps its whole FAT as more of them.
    const quint64 device = qMax<quint32>(sectorSize, 1);
    const quint64 tableBytes = quint64(m_boot.FatLength) * m_boot.BytesPerSector;
    s.FatLength = quint32(qMin<quint64>((tableBytes + device - 1) / device, 0xFFFFFFFFu));
    s.RootCluster = m_boot.RootCluster;
    s.FatOffset = m_boot.FatOffset;
    s.ClusterCount = m_boot.ClusterCount;
    s.AbsoluteSectors = AbsoluteSectors() ? 1 : 0;
    s.Fat.clear();
    if (Mode() == FatMode::None)
        return;
    // The table always fills FatLength sectors: zeros where none is held.
    const TableStore &store = m_table.Store();
    s.Fat = QByteArray(qsizetype(quint64(s.FatLength) * sectorSize), '\0');
    if (!store.IsEmpty())
        std::memcpy(s.Fat.data(), store.Data(), size_t(qMin<quint64>(store.Size(), quint64(s.Fat.size()))));
}

bool CexFAT::RestoreSavedState(const ExFatReaderState &s)
{
    EXFATBOOTINFO boot;
    const bool walked = !s.AbsoluteSectors && AcceptBootSector() != VolumeSetupResult::Refused;
    if (!walked) {
        boot.BytesPerSector = DeviceSectorSize();
        boot.HeapStart = 2; // cluster c is device sector c
    } else {
        boot = m_boot;
    }
    boot.SectorsPerCluster = s.SectorsPerCluster ? s.SectorsPerCluster : 1;
    // The table's length in the volume's own sectors (the file counts the
    // source's, see SaveState); a length they do not divide leaves the boot
    // sector's.
    const quint64 tableBytes = quint64(s.FatLength) * DeviceSectorSize();
    const quint32 bps = qMax<quint32>(boot.BytesPerSector, 1);
    if (tableBytes % bps == 0)
        boot.FatLength = quint32(qMin<quint64>(tableBytes / bps, 0xFFFFFFFFu));
    boot.FatOffset = s.FatOffset;
    boot.RootCluster = s.RootCluster;
    boot.ClusterCount = s.ClusterCount;
    m_bootState = s.BootState;
    const FatMode mode = FatMode(qMin<quint8>(s.Mode, 2));
    const QByteArrayView fat = mode == FatMode::None ? QByteArrayView() : QByteArrayView(s.Fat);
    if (!RestoreState(boot, mode, fat, s.AbsoluteSectors != 0))
        return false;
    // Deleted files leap over the clusters the bitmap gives in use, as after
    // the scan (the saved finds claim their first clusters again).
    if (walked)
        BuildClusterMap();
    return true;
}

ClusterArea CexFAT::DataArea() const
{
    ClusterArea area;
    area.First = 4;
    area.End = m_boot.ClusterEnd();
    area.CountedEnd = m_boot.ClusterCount;
    area.ClusterBytes = m_boot.ClusterBytes();
    area.SectorsPerCluster = m_boot.SectorsPerCluster;
    area.BytesPerSector = m_boot.BytesPerSector;
    area.FirstSector = m_boot.HeapStart;
    area.EndBytes = m_table.EndClusterBytes();
    return area;
}

// Files whose clusters follow their FAT chain take it, as far as their size
// needs (on past FAT entries that could not be read where the volume bears it
// out, as the walk judged them); deleted files their
// chain where it is still whole over free clusters, else the free clusters
// from their first one (ExFatTable::DeletedFileClusters); finds of the
// sweeps, contiguous files and every file without a usable FAT take
// consecutive clusters from their first one.
std::vector<quint32> CexFAT::FileClusters(const tagNTDIR &entry) const
{
    const quint32 first = quint32(entry.Location);
    if (entry.Deleted && !entry.FoundBySignature)
        return m_table.DeletedFileClusters(first, entry.Size, entry.AllocationFlag != 0);
    const bool contiguous = entry.FoundBySignature || Mode() == FatMode::None || entry.AllocationFlag == 0;
    if (contiguous)
        return GetClusterList(first, entry.Size, true);
    const quint64 need = qMax<quint64>(1, m_table.ClustersFor(entry.Size));
    std::vector<quint32> chain = GetFatChain(first, need);
    m_table.TakeEndCluster(&chain, first, need, true);
    return chain;
}
