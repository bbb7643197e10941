#include "fs/fat/CDosPartition.h"

#include "fs/common/SignatureSweeps.h"
#include "fs/fat/FatBootChoice.h"
#include "fs/fat/FatDirectoryWalk.h"
#include "results/model/ResultModel.h"
#include "formats/tagNTDIR.h"

#include <cstring>
#include <vector>

namespace {

constexpr quint64 BackupBootSector = 6;
constexpr quint32 BootReadBytes = 4096;
// Of them, the bytes a boot sector's fields lie in: what is read (one unit
// of the robust read, so a bad sector beside it costs nothing, and a bad
// boot sector a failed read or two).
constexpr quint32 BootFieldBytes = 512;

} // namespace

CDosPartition::CDosPartition() : FsVolumeReader(ResultModel::FsFat, 1), m_table(*this)
{
    Initialize();
}

CDosPartition::~CDosPartition() = default;

void CDosPartition::Initialize()
{
    ResetShared();
    m_boot = FATBOOTINFO();
}

void CDosPartition::Clear()
{
    m_table.Clear();
    Initialize();
}

void CDosPartition::SetVolume(quint64 startSector, quint64 endSector, const QString &devicePath,
                              quint32 sectorSize)
{
    FsVolumeReader::SetVolume(startSector, endSector, devicePath, sectorSize);
    SetNextEntryId(2);
}

bool CDosPartition::ParseBootSector(QByteArrayView sector, quint32 deviceSectorSize, quint64 volumeBytes,
                                    FATBOOTINFO *info)
{
    return FatBootSector::Parse(sector, deviceSectorSize, volumeBytes, info);
}

// The boot sector, else its backup at sector 6 (of the device's sector size,
// or of the size the backup itself states). Where both can be used but
// describe the volume differently, the one whose FAT begins as a FAT and
// whose root folder reads as a folder; the boot sector where both do; with
// neither, the volume is refused. A FAT12/16 boot sector without a backup
// whose root size leaves the root's subfolders without their "." entry is
// read with the root size that puts them in place, where one does. How each
// was found is kept for the reason a refused volume is given.
VolumeSetupResult CDosPartition::AcceptBootSector()
{
    std::vector<unsigned char> sector(BootReadBytes);
    const QByteArrayView view(reinterpret_cast<const char *>(sector.data()), qsizetype(sector.size()));
    // The boot sector at offset into sector; false where its first 512
    // bytes could not be read (or lie past the volume's end).
    const auto readBoot = [this, &sector](quint64 offset) {
        std::fill(sector.begin(), sector.end(), 0);
        bool unread = offset >= Io().VolumeBytes();
        Io().Read(offset, sector.data(), BootFieldBytes, [&unread, offset](quint64 at, quint64) {
            unread = unread || at < offset + 512;
        });
        return !unread;
    };
    FATBOOTINFO info;
    const bool mainRead = readBoot(0);
    ParseBootSector(view, DeviceSectorSize(), Io().VolumeBytes(), &info);
    SetBootParameters(info);
    const bool mainAccepted = FatBootSector::Accept(info);
    FATBOOTINFO backup;
    bool backupAccepted = false;
    bool backupSigned = false; // a sector at a backup's place bears the boot signature
    bool backupUnread = false; // the backup's place in the device's sectors could not be read
    // Where the boot sector is taken, its backup lies in its own sector
    // size: the other sizes' places (inside its tables) are not read.
    const std::vector<quint32> sizes = mainAccepted ? std::vector<quint32>{info.BytesPerSector}
                                                    : std::vector<quint32>{DeviceSectorSize(), 512u, 1024u, 2048u, 4096u};
    for (quint32 size : sizes) {
        if (!readBoot(BackupBootSector * size)) {
            backupUnread = backupUnread || size == DeviceSectorSize();
            continue;
        }
        backupSigned = backupSigned || (sector[510] == 0x55 && sector[511] == 0xAA);
        FATBOOTINFO candidate;
        ParseBootSector(view, DeviceSectorSize(), Io().VolumeBytes(), &candidate);
        if (candidate.BytesPerSector == size && FatBootSector::Accept(candidate)) {
            backup = candidate;
            backupAccepted = true;
            break;
        }
    }
    const BootFound mainFound = mainAccepted ? BootFound::Used : mainRead ? BootFound::Damaged : BootFound::Unreadable;
    const BootFound backupFound = backupAccepted ? BootFound::Used
                                  : backupSigned ? BootFound::Damaged
                                  : backupUnread ? BootFound::Unreadable
                                                 : BootFound::Absent;
    SetBootFound(mainFound, backupFound);
    if (!mainAccepted) {
        if (!backupAccepted)
            return VolumeSetupResult::Refused;
        SetBootParameters(backup);
        return VolumeSetupResult::FromBackup;
    }
    const FatBootChoice choice(Io());
    if (!backupAccepted) {
        // FAT12/16 keep no backup: a root size that puts the data area off
        // shows as subfolders that do not begin with their "." entry.
        const FatBootChoice::Judgement judged = choice.Judge(info);
        if (info.Kind != FatKind::Fat32 && judged.FatStarts && !judged.RootParses)
            MendRootSize(choice);
        return VolumeSetupResult::Ready;
    }
    if (FatBootChoice::SameGeometry(info, backup))
        return VolumeSetupResult::Ready;
    const FatBootChoice::Judgement mainJudged = choice.Judge(info);
    const FatBootChoice::Judgement backupJudged = choice.Judge(backup);
    if (!mainJudged.Serves() && !backupJudged.Serves()) {
        SetBootFound(BootFound::Damaged, BootFound::Damaged);
        return VolumeSetupResult::Refused;
    }
    if (mainJudged.Serves() && (!backupJudged.Serves() || mainJudged.Score() >= backupJudged.Score()))
        return VolumeSetupResult::Ready;
    SetBootParameters(backup);
    return VolumeSetupResult::FromBackup;
}

// The boot sector read again with each root entry count worth trying in
// place of its own; the first whose volume can be walked is taken.
void CDosPartition::MendRootSize(const FatBootChoice &choice)
{
    std::vector<unsigned char> sector(BootReadBytes);
    Io().Read(0, sector.data(), BootFieldBytes);
    const QByteArrayView view(reinterpret_cast<const char *>(sector.data()), qsizetype(sector.size()));
    for (quint32 entries : choice.RootEntryCounts(m_boot)) {
        sector[17] = quint8(entries & 0xFF);
        sector[18] = quint8(entries >> 8);
        FATBOOTINFO candidate;
        ParseBootSector(view, DeviceSectorSize(), Io().VolumeBytes(), &candidate);
        if (candidate.Kind != FatKind::Fat32 && FatBootSector::Accept(candidate) && choice.Judge(candidate).Serves()) {
            SetBootParameters(candidate);
            return;
        }
    }
}

void CDosPartition::StartScan()
{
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
    m_table.Choose(m_boot);
    m_signatures = TypeSignatureProbe(Setup().ScanList);
    FatDirectoryWalk(*this).WalkVolume();
    FlushProgress();
    if (!Aborted())
        SignatureSweeps::ScanFreeClusters(*this, true);
}

// No structure to go by: every device sector of the volume is searched. The
// reader is left with a geometry of one device sector a cluster in which
// cluster c is device sector c, the number its finds carry.
void CDosPartition::StartRawRecovery()
{
    FATBOOTINFO flat;
    flat.BytesPerSector = DeviceSectorSize();
    flat.SectorsPerCluster = 1;
    flat.FatSize = 1;
    flat.ReservedSectors = 0;
    flat.NumFats = 2;
    flat.RootDirSectors = 0;
    flat.TotalSectors = Io().VolumeBytes() / DeviceSectorSize();
    m_boot = flat;
    m_table.SetNone(m_boot);
    SignatureSweeps::ScanRawSectors(*this);
}

FatDirEntryParser CDosPartition::EntryParser() const
{
    FatEntryContext ctx;
    ctx.Kind = m_boot.Kind;
    ctx.BytesPerSector = m_boot.BytesPerSector;
    ctx.ClusterCount = m_table.ClusterCount();
    ctx.FileSystemClusterEnd = m_boot.CopyEndsEarly() ? m_boot.FileSystemClusters() + 2 : 0;
    ctx.EndCluster = m_table.EndCluster();
    ctx.DataSectors = m_boot.DataSectors();
    const CDosPartition *self = this;
    ctx.ReadFirstSector = [self](quint32 cluster, unsigned char *sector) {
        return self->ReadCluster(cluster, 0, sector, 1);
    };
    ctx.Aborted = [self] { return self->Aborted(); };
    ctx.Signatures = &m_signatures;
    return FatDirEntryParser(ctx);
}

bool CDosPartition::RestoreState(const FATBOOTINFO &boot, FatMode mode, QByteArrayView fat, bool absoluteSectors)
{
    m_boot = boot;
    SetAbsoluteSectors(absoluteSectors);
    return m_table.Restore(boot, mode, fat);
}

void CDosPartition::SaveState(FatReaderState *state, quint32 sectorSize) const
{
    FatReaderState &s = *state;
    // The file sizes the table in the source's sectors: a volume whose own
    // sectors are larger (a copy of a partition of a drive with 4096-byte
    // sectors, read in 512-byte ones) keeps its whole FAT as more of them.
    const quint64 device = qMax<quint32>(sectorSize, 1);
    const quint64 tableBytes = quint64(m_boot.FatSize) * m_boot.BytesPerSector;
    s.FatSectors = quint32(qMin<quint64>((tableBytes + device - 1) / device, 0xFFFFFFFFu));
    s.Kind = quint8(m_boot.Kind);
    s.Mode = quint8(Mode());
    s.ClusterCount = quint32(qMin<quint64>(ClusterCount(), 0xFFFFFFFFu));
    s.SectorsPerCluster = m_boot.SectorsPerCluster;
    s.RootDirSectors = m_boot.RootDirSectors;
    s.ReservedSectors = m_boot.ReservedSectors;
    s.AbsoluteSectors = AbsoluteSectors() ? 1 : 0;
    // The copy always fills FatSectors sectors: zeros when none is held.
    const TableStore &store = m_table.Store();
    s.Fat = QByteArray(qsizetype(quint64(s.FatSectors) * sectorSize), '\0');
    if (Mode() != FatMode::None && !store.IsEmpty())
        std::memcpy(s.Fat.data(), store.Data(), size_t(qMin<quint64>(store.Size(), quint64(s.Fat.size()))));
}

bool CDosPartition::RestoreSavedState(const FatReaderState &s)
{
    FATBOOTINFO boot;
    if (s.AbsoluteSectors || AcceptBootSector() == VolumeSetupResult::Refused) {
        // The flat geometry of a sector sweep: cluster c is device sector c.
        boot.BytesPerSector = DeviceSectorSize();
        boot.NumFats = 2;
        boot.TotalSectors = Io().VolumeBytes() / DeviceSectorSize();
    } else {
        boot = m_boot;
    }
    boot.Kind = FatKind(qMin<quint8>(s.Kind, 2));
    // The table's length in the volume's own sectors (the file counts the
    // source's, see SaveState); a length they do not divide leaves the boot
    // sector's.
    const quint64 tableBytes = quint64(s.FatSectors) * DeviceSectorSize();
    const quint32 bps = qMax<quint32>(boot.BytesPerSector, 1);
    if (tableBytes % bps == 0)
        boot.FatSize = quint32(qMin<quint64>(tableBytes / bps, 0xFFFFFFFFu));
    boot.SectorsPerCluster = s.SectorsPerCluster ? s.SectorsPerCluster : 1;
    boot.ReservedSectors = s.ReservedSectors;
    boot.RootDirSectors = s.RootDirSectors;
    const FatMode mode = FatMode(qMin<quint8>(s.Mode, 2));
    const QByteArrayView fat = mode == FatMode::None ? QByteArrayView() : QByteArrayView(s.Fat);
    if (!RestoreState(boot, mode, fat, s.AbsoluteSectors != 0))
        return false;
    // Deleted files run over the clusters the FAT shows free, as after the scan.
    PrepareClusterMap();
    return true;
}

ClusterArea CDosPartition::DataArea() const
{
    ClusterArea area;
    area.First = 2;
    area.End = m_boot.DataClusters() + 2;
    area.ClusterBytes = m_boot.ClusterBytes();
    area.SectorsPerCluster = m_boot.SectorsPerCluster;
    area.BytesPerSector = m_boot.BytesPerSector;
    area.FirstSector = m_boot.FirstDataSector();
    if (area.End == m_table.EndCluster())
        area.EndBytes = m_table.EndClusterBytes();
    return area;
}

// Live files follow their chain (and go on past a break in it, see
// FatTable::LiveFileClusters); deleted files, finds of the sweeps and every
// file of a volume without a usable FAT take the free clusters from their
// first one on.
std::vector<quint32> CDosPartition::FileClusters(const tagNTDIR &entry) const
{
    const bool contiguous = entry.Deleted || entry.FoundBySignature || Mode() == FatMode::None;
    return contiguous ? GetClusterList(quint32(entry.Location), entry.Size, true)
                      : m_table.LiveFileClusters(quint32(entry.Location), entry.Size);
}
