#include "device/PartitionMapWalk.h"

#include "device/ApplePartitionMap.h"
#include "device/ByteCursor.h"
#include "platform/DeviceNaming.h"
#include "device/DiskSectorReader.h"
#include "device/DiskutilAnswer.h"
#include "device/FileSystemProbe.h"
#include "device/FormatSizeText.h"
#include "device/GptPartitionTable.h"
#include "device/MbrPartitionChain.h"
#include "device/UsualStartSearch.h"
#include "device/VolumeFileSystem.h"
#include "platform/DiskToolAnswers.h"

#include <QCoreApplication>

#include <optional>

namespace {

using Flavor = PartitionWalkOptions::Flavor;

// Fields every walked volume takes from its disk and the walk's numbering.
void StampCommonFields(const VOLUMEINFO &disk, const PartitionWalkOptions &options, WalkCounters &counters,
                       VOLUMEINFO &record)
{
    record.ParentNumber = disk.DeviceNumber;
    if (counters.NextDeviceNumber != 0)
        record.DeviceNumber = counters.NextDeviceNumber++;
    record.VolumeIndex = counters.NextVolumeIndex++;
    record.SerialText = disk.SerialText;
    record.SetDevicePath(disk.DevicePath);
    record.SectorSize = disk.SectorSize;
    record.Removable = disk.Removable;
    record.IpodMedia = disk.Removable && disk.IpodMedia;
    if (options.WalkFlavor == Flavor::Image)
        record.VolumeSubKind = 2;
}

// The disk's size in its own sectors; 0 when unknown.
quint64 DiskSectors(const VOLUMEINFO &disk)
{
    return disk.SectorSize ? disk.SizeBytes / disk.SectorSize : 0;
}

// A disk whose sector 0 carries no boot signature, described by the tools'
// answer about it.
bool WholeMediumFromTools(const VOLUMEINFO &disk, const WholeMediumFacts &facts, PARTITIONNODE *node)
{
    // A disk that holds nothing the program reads as a volume (zeroed,
    // random, or a kind it does not read) gets no volume row: its own row
    // scans it raw.
    if (facts.Skip || facts.NoFileSystem || !facts.KnownFileSystem)
        return false;
    *node = PARTITIONNODE();
    node->EndSector = DiskSectors(disk);
    node->FsClass = facts.FsCode;
    node->PartitionTypeCode = facts.FsCode == 2 ? facts.FatKindCode : 0;
    const QString name = !facts.Name.isEmpty() ? facts.Name : DeviceNaming::DiskNameFromDevicePath(disk.DevicePath);
    node->Name = name.left(PARTITIONNODE::NameUnits);
    return true;
}

// Notes each of `sectors`, counted in sectors of sectorBytes, as map
// sectors that could not be read (a sector whose bytes do not fit 64 bits
// is passed over).
void NoteUnreadSectors(const QList<quint64> &sectors, quint64 sectorBytes, PartitionMapShortfall *shortfall)
{
    for (const quint64 sector : sectors) {
        quint64 first = 0;
        if (__builtin_mul_overflow(sector, sectorBytes, &first) || first > ~quint64(0) - sectorBytes)
            continue;
        shortfall->AddUnread(first, first + sectorBytes);
    }
}

// Notes the bytes `from` notes unread in `into` as well.
void TakeUnread(const PartitionMapShortfall &from, PartitionMapShortfall *into)
{
    for (const QPair<quint64, quint64> &range : from.UnreadBytes)
        into->AddUnread(range.first, range.second);
}

// Notes the sectors of a chain's tables that could not be read, and where
// they or records gone to zeros listed volumes: those were looked for, and
// some may be missing.
void NoteUnreadTables(const MbrPartitionChain &chain, quint64 sectorBytes, PartitionMapShortfall *shortfall)
{
    NoteUnreadSectors(chain.UnreadTables(), sectorBytes, shortfall);
    if (!chain.UnreadTables().isEmpty() || !chain.ZeroedTables().isEmpty())
        shortfall->MayMissVolumes = true;
}

// The MBR and the chain of extended boot records behind it, read in the
// reader's sectors; what of it could not be read is noted. Whether it gave
// a volume or an extended partition.
bool ReadMbrChain(const DiskSectorReader &reader, quint64 diskSectors, const PartitionWalkOptions &options,
                  QList<PARTITIONNODE> *nodes, PartitionMapShortfall *shortfall)
{
    MbrPartitionChain chain(reader, diskSectors);
    const bool found = chain.Read(0, nodes);
    if (options.PumpEvents)
        options.PumpEvents();
    NoteUnreadTables(chain, reader.SectorSize(), shortfall);
    return found;
}

// A file system written at sector 0 of an unpartitioned medium, by its boot
// sector in `head` or else by the backups of it.
bool ReadWholeMedium(const DiskSectorReader &reader, const QByteArray &head, quint64 diskSectors,
                     QList<PARTITIONNODE> *nodes)
{
    PARTITIONNODE node;
    const FileSystemProbe probe(reader);
    if (probe.RecognizeWholeMedium(head, &node, diskSectors)) {
        probe.FitNtfsToMedium(diskSectors, &node);
        nodes->append(node);
        return true;
    }
    if (probe.RecognizeWholeMediumFromBackups(&node, diskSectors)) {
        nodes->append(node);
        return true;
    }
    return false;
}

// A node of a map read in sectors `ratio` times the disk's, counted in the
// disk's sectors; false when its start does not fit 64 bits.
bool ScaleNode(quint64 ratio, PARTITIONNODE *node)
{
    quint64 start = 0;
    if (__builtin_mul_overflow(node->StartSector, ratio, &start))
        return false;
    node->StartSector = start;
    for (quint64 *count : {&node->EndSector, &node->FileSystemSectors, &node->MftStartSector, &node->EntryEndSector})
        if (__builtin_mul_overflow(*count, ratio, count))
            *count = ~quint64(0);
    const quint64 perCluster = node->NtfsSectorsPerCluster * ratio;
    node->NtfsSectorsPerCluster = perCluster <= 128 ? quint8(perCluster) : 0;
    return true;
}

// Whether sector 0 holds a GUID table's protective entry (type 0xEE).
bool HasProtectiveEntry(const QByteArray &head)
{
    for (int slot = 446; slot + 16 <= 510; slot += 16)
        if (quint8(head.at(slot + 4)) == 0xEE)
            return true;
    return false;
}

// Whether sector `k` of the reader, of which `head` holds what read of the
// disk's first sectors (zeros where nothing did), cannot be read.
bool HeadSectorUnreadable(const DiskSectorReader &reader, const QByteArray &head, quint32 k)
{
    const quint32 s = reader.SectorSize();
    const QByteArray sector = head.mid(qsizetype(quint64(k) * s), qsizetype(s));
    QByteArray again;
    return sector.count('\0') == sector.size() && reader.Read(k, 1, &again) < 0;
}

// Notes the sectors of a GUID table that could not be read, counted in
// sectors of sectorBytes: its header in sector 1 where headerUnread, and
// the sectors the table met itself (the backup header, entries of either
// copy). Where a sector of the entries read in neither copy, the volumes it
// listed are missing.
void NoteUnreadGpt(const GptPartitionTable &table, quint32 sectorBytes, bool headerUnread,
                   PartitionMapShortfall *shortfall)
{
    if (headerUnread)
        NoteUnreadSectors({1}, sectorBytes, shortfall);
    NoteUnreadSectors(table.UnreadSectors(), sectorBytes, shortfall);
    if (table.EntriesLost())
        shortfall->MayMissVolumes = true;
}

// The GUID table of the reader's disk, its header in sector 1 of `head` or
// else its backup (GptPartitionTable::Read); where it is taken, what of it
// could not be read is noted in `shortfall`, else in `refused` (when given).
bool ReadGpt(const DiskSectorReader &reader, GptPartitionTable::Flavor flavor, quint64 diskSectors,
             const QByteArray &head, GptPartitionTable::HeaderCheck check, QList<PARTITIONNODE> *nodes,
             PartitionMapShortfall *shortfall, PartitionMapShortfall *refused = nullptr)
{
    const GptPartitionTable table(reader, flavor, diskSectors);
    const bool read = table.Read(head, nodes, check) == GptPartitionTable::Result::Read;
    if (read || refused)
        NoteUnreadGpt(table, reader.SectorSize(), HeadSectorUnreadable(reader, head, 1), read ? shortfall : refused);
    return read;
}

// A plain copy of a disk with larger logical sectors (4096 bytes), read in
// the disk's smaller ones: the GUID table's header one of its own sectors in
// (at byte 4096); with `backupToo` also where that header cannot be read or
// is gone, its backup in the copy's last sector of that size (taken only
// where its signature, checksum, own sector number and usable sectors hold).
// The table is read in its own sectors and its nodes are counted in the
// disk's. False when no such header is there.
bool ReadGptOfLargerSectors(const DiskSectorReader &diskReader, const VOLUMEINFO &disk,
                            GptPartitionTable::Flavor flavor, GptPartitionTable::HeaderCheck check, bool backupToo, QList<PARTITIONNODE> *nodes,
                            PartitionMapShortfall *shortfall, PartitionMapShortfall *refused = nullptr)
{
    const quint32 s = disk.SectorSize;
    for (quint32 larger = s * 2; larger <= 4096; larger *= 2) {
        const DiskSectorReader reader = diskReader.WithSectorSize(larger);
        // The table looks only at the header's sector (zeros where it
        // cannot be read); the protective MBR was read in the disk's sectors.
        QByteArray header;
        reader.Read(1, 1, &header);
        const QByteArray largerHead = QByteArray(qsizetype(larger), '\0') + header;
        const bool primary = header.startsWith("EFI PART");
        if (!primary && !backupToo)
            continue;
        QList<PARTITIONNODE> found;
        PartitionMapShortfall unread;
        PartitionMapShortfall notTaken;
        // A table of these sectors stands there only where its primary
        // header does: else what failed belongs to the disk's own table (its
        // reader notes it) or to no table, and is not looked for again.
        if (!ReadGpt(reader, flavor, disk.SizeBytes / larger, largerHead, check, &found, &unread,
                     refused && primary ? &notTaken : nullptr)) {
            if (refused)
                TakeUnread(notTaken, refused);
            if (primary)
                return false;
            continue;
        }
        TakeUnread(unread, shortfall);
        shortfall->MayMissVolumes = shortfall->MayMissVolumes || unread.MayMissVolumes;
        for (PARTITIONNODE &node : found)
            if (ScaleNode(larger / s, &node))
                nodes->append(node);
        return true;
    }
    return false;
}

// Whether sector 0, of which `head` holds what read (zeros where nothing
// did), cannot be read.
bool SectorZeroUnreadable(const DiskSectorReader &reader, const QByteArray &head)
{
    return HeadSectorUnreadable(reader, head, 0);
}

// Notes sector 0, which could not be read, and the sectors after it that
// fail with it inside the disk's first 4 KiB: a medium of 4096-byte sectors
// read in 512-byte ones fails all eight of its first sector's. Sector 1
// is read again only where `head` holds zeros for it. The others are taken
// where a read already found them failing; the first that is not known is
// asked with those after it in one request, and where that fails they are
// all noted (as they fail on a medium of larger sectors). Asked one by one,
// each sector of a bad area would cost a failed read for this note alone.
void NoteUnreadSectorZero(const DiskSectorReader &reader, const QByteArray &head, PartitionMapShortfall *shortfall)
{
    const quint32 s = reader.SectorSize();
    const quint32 first4K = qMax<quint32>(1, 4096 / qMax<quint32>(s, 1));
    QList<quint64> unread = {0};
    for (quint32 k = 1; k < first4K && !reader.SourceLost(); ++k) {
        if (k == 1 ? HeadSectorUnreadable(reader, head, 1) : reader.Judgement().KnownToFail(quint64(k) * s, s)) {
            unread.append(k);
            continue;
        }
        QByteArray rest;
        if (k > 1 && reader.ReadOnce(k, first4K - k, &rest) < 0) {
            for (quint32 j = k; j < first4K; ++j)
                unread.append(j);
        }
        break;
    }
    NoteUnreadSectors(unread, s, shortfall);
}

// A GUID-partitioned disk whose sector 0 (the protective MBR) cannot be
// read: the table is read where a header whose checksum holds is found, in
// sector 1 or else in the disk's last sector, counted in the disk's sectors
// or else in larger ones (a plain copy of a disk of 4096-byte sectors).
bool ReadGptBehindUnreadableMbr(const VOLUMEINFO &disk, const DiskSectorReader &reader, const QByteArray &head,
                                GptPartitionTable::Flavor flavor, QList<PARTITIONNODE> *nodes,
                                PartitionMapShortfall *shortfall)
{
    using Check = GptPartitionTable::HeaderCheck;
    return ReadGpt(reader, flavor, DiskSectors(disk), head, Check::Checksum, nodes, shortfall)
           || ReadGptOfLargerSectors(reader, disk, flavor, Check::Checksum, true, nodes, shortfall);
}

// Volumes taken from the usual starts of partitions on one disk whose MBR
// cannot be read (its primary partitions), or whose GUID table cannot be
// read at all.
constexpr quint32 MaxVolumesAtUsualStarts = 4;
constexpr quint32 MaxGptVolumesAtUsualStarts = 128;
// The 1 MiB boundaries behind free space looked at, at most, on one disk
// (see UsualStartSearch::BehindGap): 1 GiB of gaps in all.
constexpr quint64 MostBoundariesBehindGaps = 1024;
// Of those, where a wiped map's first volume is looked for: as far as the
// partitions tools put before the first volume reach (a Microsoft reserved
// partition of up to 128 MiB, a BIOS boot or EFI system partition). A blank
// disk (or one of a file system the program does not read, whose sector 0
// reads as zeros) is not read 1 MiB apart for 1 GiB at every listing.
constexpr quint64 MostBoundariesBeforeAWipedMapsVolume = 160;

// The size of the sectors an extended boot record found at `record` (in the
// reader's sectors, without the table that lists it) counts: the reader's
// where its data slot leads to a sound volume counted in them, else a larger
// size where it does (a copy of a disk of 4096-byte sectors read in smaller
// ones); 0 where none.
quint32 RecordSectorBytes(const DiskSectorReader &reader, quint64 diskSectors, quint64 record, quint64 limit)
{
    QByteArray sector;
    if (reader.Read(record, 1, &sector) <= 0)
        return 0;
    ByteCursor c(sector);
    const quint64 start = c.U32LE(454);
    const quint64 count = c.U32LE(458);
    const quint32 s = reader.SectorSize();
    if (!c.Ok() || s == 0)
        return 0;
    for (quint32 bytes = s; bytes == s || bytes <= 4096; bytes *= 2) {
        const quint64 ratio = bytes / s;
        if (record % ratio != 0)
            continue;
        const DiskSectorReader sized = reader.WithSectorSize(bytes);
        const quint64 at = record / ratio + start;
        PARTITIONNODE node;
        if (UsualStartSearch(sized, diskSectors / ratio).SoundVolumeAt(at, qMin(limit / ratio, at + count), &node))
            return bytes;
    }
    return 0;
}

// The logical volumes of an extended partition whose first record stands at
// `record`, found without the table that lists it, named from "Drive drive"
// on and counted in the reader's sectors; the tables of its chain that could
// not be read are noted. The number of volumes appended.
quint32 ReadExtendedAt(const DiskSectorReader &reader, quint64 diskSectors, quint64 record, quint64 limit,
                       quint32 drive, QList<PARTITIONNODE> *nodes, PartitionMapShortfall *shortfall)
{
    const quint32 bytes = RecordSectorBytes(reader, diskSectors, record, limit);
    const quint32 s = reader.SectorSize();
    if (bytes == 0)
        return 0;
    const quint64 ratio = bytes / s;
    const DiskSectorReader sized = reader.WithSectorSize(bytes);
    MbrPartitionChain chain(sized, diskSectors / ratio);
    QList<PARTITIONNODE> found;
    chain.ReadExtended(record / ratio, limit / ratio, drive, &found);
    NoteUnreadTables(chain, bytes, shortfall);
    quint32 added = 0;
    for (PARTITIONNODE &node : found)
        if (ScaleNode(ratio, &node)) {
            nodes->append(node);
            ++added;
        }
    return added;
}

// Which partition map the search at the usual starts stands in for: an MBR
// (its primary partitions, or an extended partition's records), a GUID
// table, or either (a map wiped without a trace of its kind).
enum class LostMap { Mbr, Gpt, Either };

// A disk whose map cannot be read keeps no copy of it (an MBR), or none that
// could be had (a GUID table whose headers are both gone), but its
// partitions begin where partitioning tools put them: 1 MiB in (fdisk,
// sfdisk, sgdisk and Windows, whatever the sector size), sector 63 (older
// tools), and on a copy of a disk with 4096-byte sectors read in smaller
// ones, that disk's sectors 63 and 2048. The first volume is the sound one
// at the first of those starts where one reads; each next one begins on the
// first 1 MiB boundary behind the end of the one before, or, behind free
// space (a partition deleted between others, or one placed after a gap), on
// a later boundary, looked for within a bounded number of them; where none
// of the starts holds one, the first is looked for in the same way from
// 1 MiB on. Every volume lies before `limit`. On an MBR disk at most four
// are taken (its primary partitions), and where an extended boot record
// stands in place of the next volume (right behind the one before, or on a
// boundary) its chain gives the logical volumes of that extended partition,
// and the search ends there.
void FindVolumesAtUsualStarts(const DiskSectorReader &reader, quint64 diskSectors, quint64 limit, LostMap map,
                              QList<PARTITIONNODE> *nodes, PartitionMapShortfall *shortfall)
{
    const quint64 s = reader.SectorSize();
    if (diskSectors == 0 || s == 0)
        return;
    limit = qMin(limit, diskSectors);
    const bool records = map != LostMap::Gpt;
    const quint32 most = map == LostMap::Mbr ? MaxVolumesAtUsualStarts : MaxGptVolumesAtUsualStarts;
    const UsualStartSearch search(reader, diskSectors);
    QList<quint64> starts;
    for (const quint64 bytes : {quint64(1024 * 1024), 2048 * s, 63 * s, quint64(63 * 4096), quint64(2048 * 4096)})
        if (bytes % s == 0 && !starts.contains(bytes / s))
            starts.append(bytes / s);
    quint64 budget = MostBoundariesBehindGaps;
    quint32 drive = 1;
    auto take = [&](PARTITIONNODE node) {
        node.Name = QStringLiteral("Drive ") + QString::number(drive++);
        nodes->append(node);
        return node.EndSector;
    };
    auto takeExtended = [&](quint64 record) {
        drive += ReadExtendedAt(reader, diskSectors, record, limit, drive, nodes, shortfall);
    };

    // The first volume, at one of the usual starts, or in place of it the
    // first record of an extended partition there.
    quint64 end = 0; // the end of the last volume taken
    PARTITIONNODE node;
    for (const quint64 first : std::as_const(starts)) {
        bool reads = false;
        if (search.SoundVolumeAt(first, limit, &node, &reads)) {
            end = take(node);
            break;
        }
        quint64 record = 0;
        if (records && reads && search.NextRecordFrom(first, UsualStartSearch::OwnSector, limit, &record)) {
            takeExtended(record);
            if (drive > 1)
                return;
        }
    }
    quint64 record = 0;
    if (drive == 1) {
        // None at the usual starts: the first behind free space from 1 MiB on
        // (of a wiped map, behind what tools put first).
        quint64 first = map == LostMap::Either ? qMin(budget, MostBoundariesBeforeAWipedMapsVolume) : budget;
        budget -= first;
        const UsualStartSearch::Found found = search.BehindGap(starts.first(), limit, records, &first, &node, &record);
        budget += first; // what the search of the first left
        switch (found) {
        case UsualStartSearch::Found::Volume: end = take(node); break;
        case UsualStartSearch::Found::Record: takeExtended(record); return;
        case UsualStartSearch::Found::Nothing: return;
        }
    }
    // Each next one: on the boundary behind the last, else its record right
    // behind it, else behind free space. Each round ends past the volume
    // before, so the search moves on.
    while (drive <= most) {
        bool reads = false;
        if (search.SoundVolumeAt(search.UpToMiB(end), limit, &node, &reads)) {
            end = take(node);
            continue;
        }
        if (records && reads && search.NextRecordFrom(end, UsualStartSearch::OwnSector, limit, &record)) {
            takeExtended(record);
            return;
        }
        switch (search.BehindGap(end, limit, records, &budget, &node, &record)) {
        case UsualStartSearch::Found::Volume: end = take(node); break;
        case UsualStartSearch::Found::Record: takeExtended(record); return;
        case UsualStartSearch::Found::Nothing: return;
        }
    }
}

// A disk whose sector 0 cannot be read and holds no GUID table behind it: a
// file system written at sector 0 shows itself by the backups of its boot
// sector (FAT32 sector 6, the exFAT backup boot region, the NTFS copy in the
// medium's last sector, which also places an NTFS partition that runs to the
// disk's end); else the volumes of an MBR's partitions where partitions
// usually begin, before that NTFS partition where there is one. Sector 0 is
// noted unread; the volumes may be missing some, but for a file system
// written at sector 0.
void ReadBehindUnreadableMbr(const DiskSectorReader &reader, const QByteArray &head, quint64 diskSectors,
                             QList<PARTITIONNODE> *nodes, PartitionMapShortfall *shortfall)
{
    NoteUnreadSectorZero(reader, head, shortfall);
    PARTITIONNODE node;
    const FileSystemProbe probe(reader);
    const bool fromBackup = probe.RecognizeWholeMediumFromBackups(&node, diskSectors);
    if (fromBackup)
        probe.FitNtfsToMedium(diskSectors, &node);
    if (fromBackup && node.StartSector == 0) {
        nodes->append(node);
        return;
    }
    shortfall->MayMissVolumes = true;
    FindVolumesAtUsualStarts(reader, diskSectors, fromBackup ? node.StartSector : diskSectors, LostMap::Mbr, nodes,
                             shortfall);
    if (fromBackup)
        nodes->append(node);
}

// One slot of an MBR or extended boot record.
struct MbrSlot
{
    quint8 Type = 0;
    quint64 Start = 0;
    quint64 Count = 0;
};

// The slots of the table in the first 512 bytes of `sector` that read as
// slots (boot flag 0 or 0x80, a start and a length), the GUID table's
// protective entry left out.
QList<MbrSlot> UsedSlots(const QByteArray &sector)
{
    QList<MbrSlot> used;
    ByteCursor c(sector);
    for (int at = 446; at + 16 <= 510; at += 16) {
        const quint8 status = c.U8(at);
        const MbrSlot slot{c.U8(at + 4), c.U32LE(at + 8), c.U32LE(at + 12)};
        if (c.Ok() && (status == 0x00 || status == 0x80) && slot.Type != 0xEE && slot.Start != 0 && slot.Count != 0)
            used.append(slot);
    }
    return used;
}

// How the slots of an MBR read in sectors of one size: how many of them lead
// to a file system, how many of those are shorter than the file system they
// hold (a reading that needs that excuse is the doubtful one), and how many
// lead to a boot sector that states sectors of that size.
struct MbrSlotReading
{
    qsizetype Leading = 0;
    qsizetype Shorter = 0;
    qsizetype Stating = 0;

    // Whether this reading fits the slots better than `other`: more of them
    // lead to file systems; as many, but fewer are shorter than theirs; as
    // many of those, but more lead to boot sectors that state its size.
    bool Beats(const MbrSlotReading &other) const
    {
        if (Leading != other.Leading)
            return Leading > other.Leading;
        if (Leading == 0)
            return false;
        if (Shorter != other.Shorter)
            return Shorter < other.Shorter;
        return Stating > other.Stating;
    }
};

// Adds to `reading` what the slot, counted in the reader's sectors, leads to:
// a file system at its start, or for an extended partition at the start of
// the partition its first record lists. With `statedBytes` (0: any file
// system, its backups too) only a boot sector that states sectors of that
// size counts. Only the start need lie on the disk: a copy of a failing
// drive often stops short of its end, and of its last volume's.
void ReadSlot(const DiskSectorReader &reader, const MbrSlot &slot, quint64 diskSectors, quint32 statedBytes,
              MbrSlotReading *reading)
{
    const FileSystemProbe prober(reader);
    auto leads = [&](quint64 start, quint64 count) {
        if (diskSectors != 0 && start >= diskSectors)
            return false;
        // The disk's end does not bound the file system here (0: not known).
        const VolumeProbe probe = prober.ProbeVolume(start, count, 0);
        if (probe.FileSystem == VolumeProbe::Kind::None || (statedBytes != 0 && probe.SectorBytes != statedBytes))
            return false;
        ++reading->Leading;
        reading->Shorter += probe.FileSystemSectors > count ? 1 : 0;
        reading->Stating += probe.SectorBytes == reader.SectorSize() ? 1 : 0;
        return true;
    };
    if (leads(slot.Start, slot.Count) || !MbrPartitionChain::IsExtendedType(slot.Type))
        return;
    QByteArray record;
    if (reader.Read(slot.Start, 1, &record) <= 0 || quint8(record.at(510)) != 0x55 || quint8(record.at(511)) != 0xAA)
        return;
    for (const MbrSlot &inner : UsedSlots(record))
        if (!MbrPartitionChain::IsExtendedType(inner.Type)) {
            leads(slot.Start + inner.Start, inner.Count);
            return;
        }
}

// The size of the sectors an MBR's slots count. A plain copy of a disk with
// larger logical sectors (4096 bytes, as large USB disks present to keep an
// MBR), read in the disk's smaller ones, has slots that count the larger
// ones: that size is taken where its reading of the slots, in which only
// boot sectors stating that size count, beats the reading in the disk's own
// sectors, in which any file system does (see MbrSlotReading). The disk's
// own size otherwise, and always where every slot leads to a file system in
// it, or for a sector 0 that is itself a file system's boot sector: the
// slots decide, never the disk's size.
quint32 MbrSectorBytes(const DiskSectorReader &reader, const VOLUMEINFO &disk, const QByteArray &head)
{
    const quint32 s = disk.SectorSize;
    const QList<MbrSlot> used = UsedSlots(head);
    if (used.isEmpty() || s >= 4096)
        return s;
    MbrSlotReading own;
    for (const MbrSlot &slot : used)
        ReadSlot(reader, slot, DiskSectors(disk), 0, &own);
    PARTITIONNODE node;
    if (own.Leading == used.size() || FileSystemProbe(reader).RecognizeWholeMedium(head, &node, DiskSectors(disk)))
        return s;
    for (quint32 larger = s * 2; larger <= 4096; larger *= 2) {
        const DiskSectorReader largerReader = reader.WithSectorSize(larger);
        MbrSlotReading theirs;
        for (const MbrSlot &slot : used)
            ReadSlot(largerReader, slot, disk.SizeBytes / larger, larger, &theirs);
        if (theirs.Beats(own))
            return larger;
    }
    return s;
}

// A plain copy of a disk with larger logical sectors whose MBR counts those
// (see MbrSectorBytes): the chain is read in its own sectors, extended boot
// records included, and its nodes are counted in the disk's. False where
// the MBR counts the disk's own sectors.
bool ReadMbrOfLargerSectors(const DiskSectorReader &diskReader, const VOLUMEINFO &disk, const QByteArray &head,
                            const PartitionWalkOptions &options, QList<PARTITIONNODE> *nodes,
                            PartitionMapShortfall *shortfall)
{
    const quint32 larger = MbrSectorBytes(diskReader, disk, head);
    if (larger == disk.SectorSize)
        return false;
    const DiskSectorReader reader = diskReader.WithSectorSize(larger);
    QList<PARTITIONNODE> found;
    MbrPartitionChain chain(reader, disk.SizeBytes / larger);
    const bool read = chain.Read(0, &found);
    if (options.PumpEvents)
        options.PumpEvents();
    if (!read)
        return false;
    NoteUnreadTables(chain, larger, shortfall);
    for (PARTITIONNODE &node : found)
        if (ScaleNode(larger / disk.SectorSize, &node))
            nodes->append(node);
    return true;
}

// Where a map's entry ends before the file system it holds, the volume runs
// to the file system's end, as far as the disk holds it and no other entry
// claims those sectors. An entry cut at the end of a short copy is measured
// as the map states it.
void FitEntriesToFileSystems(quint64 diskSectors, QList<PARTITIONNODE> *nodes)
{
    for (PARTITIONNODE &node : *nodes) {
        const quint64 length = qMax(node.EndSector, node.EntryEndSector) - node.StartSector;
        if (node.PartitionScheme == 0 || node.FileSystemSectors <= length)
            continue;
        node.EntryShorterThanFileSystem = true;
        quint64 end = node.StartSector + node.FileSystemSectors;
        if (diskSectors == 0)
            continue;
        end = qMin(end, diskSectors);
        for (const PARTITIONNODE &other : *nodes)
            if (&other != &node && other.StartSector >= node.EndSector && other.StartSector < end)
                end = other.StartSector;
        bool overlaps = false;
        for (const PARTITIONNODE &other : *nodes)
            if (&other != &node && other.StartSector < node.StartSector && other.EndSector > node.EndSector)
                overlaps = true;
        if (!overlaps)
            node.EndSector = qMax(node.EndSector, end);
    }
}

// An earlier entry whose range runs on into a later entry that holds a file
// system of its own, while no file system of the earlier one's reaches that
// far (a damaged start or length moved it there): the earlier one ends where
// the later one begins.
bool YieldsTo(const PARTITIONNODE &kept, const PARTITIONNODE &later)
{
    return later.FileSystemSectors != 0 && !later.Unreadable && later.StartSector > kept.StartSector
           && later.StartSector < kept.EndSector
           && kept.StartSector + kept.FileSystemSectors <= later.StartSector;
}

// A damaged or crafted map may list one range many times, or ranges that
// overlap: each sector is scanned once, as part of the first entry that
// claims it, and later entries reaching into it are left out, but for a
// later file system into which an earlier entry only runs (see YieldsTo).
void DropOverlappingRanges(QList<PARTITIONNODE> *nodes)
{
    QList<PARTITIONNODE> kept;
    for (const PARTITIONNODE &node : *nodes) {
        bool overlaps = false;
        for (const PARTITIONNODE &k : kept) {
            const bool same = node.StartSector == k.StartSector && node.EndSector == k.EndSector;
            if ((same || (node.StartSector < k.EndSector && k.StartSector < node.EndSector)) && !YieldsTo(k, node)) {
                overlaps = true;
                break;
            }
        }
        if (overlaps)
            continue;
        for (PARTITIONNODE &k : kept)
            if (YieldsTo(k, node))
                k.EndSector = node.StartSector;
        kept.append(node);
    }
    *nodes = kept;
}

GptPartitionTable::Flavor GptFlavorOf(const PartitionWalkOptions &options)
{
    return options.WalkFlavor == Flavor::Disk ? GptPartitionTable::Flavor::Disk : GptPartitionTable::Flavor::Image;
}

// The GUID table a protective MBR stands for: read in the disk's sectors
// where sector 1 holds a header; else one of the disk's larger sectors in
// (a plain copy of a disk of 4096-byte sectors) where a header stands
// there; else from a backup header, in the disk's last sector or in the last
// of larger ones. What a table that was not taken could not read goes to
// `refused`.
bool ReadGuidTable(const DiskSectorReader &reader, const VOLUMEINFO &disk, const QByteArray &head,
                   const PartitionWalkOptions &options, QList<PARTITIONNODE> *nodes,
                   PartitionMapShortfall *shortfall, PartitionMapShortfall *refused)
{
    using Check = GptPartitionTable::HeaderCheck;
    const GptPartitionTable::Flavor flavor = GptFlavorOf(options);
    const bool header = head.mid(qsizetype(disk.SectorSize), 8) == "EFI PART";
    if (header)
        return ReadGpt(reader, flavor, DiskSectors(disk), head, Check::Signature, nodes, shortfall, refused);
    return ReadGptOfLargerSectors(reader, disk, flavor, Check::Signature, false, nodes, shortfall, refused)
           || ReadGpt(reader, flavor, DiskSectors(disk), head, Check::Signature, nodes, shortfall, refused)
           || ReadGptOfLargerSectors(reader, disk, flavor, Check::Signature, true, nodes, shortfall, refused);
}

// The map of a disk whose sector 0 carries the boot signature, in this
// order:
//  1. a GUID table, only behind a protective entry (type 0xEE) in sector 0:
//     a disk given an MBR by a tool that wrote sector 0 alone keeps its old
//     table's headers, and the MBR is its map (as the kernel, sfdisk and
//     sleuthkit read it);
//  2. the MBR and its chain of extended boot records, counted in larger
//     sectors where the slots fit file systems better in those, else in the
//     disk's own;
//  3. a file system written at sector 0 (its boot sector, or its backups);
//  4. behind a protective entry whose table could not be had at all, the
//     volumes where partitions usually begin.
// Where a protective entry stands but no table is taken, the map is not
// read whole: volumes may be missing.
void ReadSignedMap(const DiskSectorReader &reader, const VOLUMEINFO &disk, const QByteArray &head,
                   const PartitionWalkOptions &options, QList<PARTITIONNODE> *nodes,
                   PartitionMapShortfall *shortfall)
{
    const quint64 sectors = DiskSectors(disk);
    const bool protective = HasProtectiveEntry(head);
    if (protective) {
        PartitionMapShortfall refused;
        if (ReadGuidTable(reader, disk, head, options, nodes, shortfall, &refused))
            return;
        TakeUnread(refused, shortfall);
        shortfall->MayMissVolumes = true;
    }
    if (ReadMbrOfLargerSectors(reader, disk, head, options, nodes, shortfall)
        || ReadMbrChain(reader, sectors, options, nodes, shortfall) || ReadWholeMedium(reader, head, sectors, nodes))
        return;
    if (protective)
        FindVolumesAtUsualStarts(reader, sectors, sectors, LostMap::Gpt, nodes, shortfall);
}

// Whether the disk begins with an HFS volume header (or master directory
// block) 1024 bytes in: an HFS-family volume written at sector 0, listed
// whole by the caller.
bool BeginsWithHfsHeader(const DiskSectorReader &reader)
{
    const quint32 s = reader.SectorSize();
    QByteArray sector;
    if (s == 0 || reader.Read(1024 / s, 1, &sector) <= 0)
        return false;
    const QByteArray signature = sector.mid(qsizetype(1024 % s), 2);
    return signature == "H+" || signature == "HX" || signature == "BD";
}

// A disk whose sector 0 reads but holds neither a partition table nor a
// file system: zeroed (with both headers of a GUID table), as a "clean" or
// an initialisation by mistake leaves a disk whose volumes are intact. A
// GUID table behind it where its checksums and a file system vouch for it;
// else the volumes where partitions usually begin, as behind an unreadable
// sector 0, of either kind of map; where some are found so, the map was not
// found (the shortfall says so). Nothing is looked for on a disk that begins
// with an HFS volume.
void SearchWipedMap(const DiskSectorReader &reader, const VOLUMEINFO &disk, const QByteArray &head,
                    const PartitionWalkOptions &options, QList<PARTITIONNODE> *nodes,
                    PartitionMapShortfall *shortfall)
{
    if (BeginsWithHfsHeader(reader)
        || ReadGptBehindUnreadableMbr(disk, reader, head, GptFlavorOf(options), nodes, shortfall))
        return;
    const quint64 sectors = DiskSectors(disk);
    const qsizetype before = nodes->size();
    FindVolumesAtUsualStarts(reader, sectors, sectors, LostMap::Either, nodes, shortfall);
    shortfall->MapNotFound = nodes->size() > before;
}

// What the tools say of the whole disk: none where they give no answer.
std::optional<WholeMediumFacts> ToolFacts(const VOLUMEINFO &disk, DiskToolAnswers &tools)
{
    const QString diskName = DeviceNaming::DiskNameFromDevicePath(disk.DevicePath);
    if (!DeviceNaming::IsSafeDeviceName(diskName))
        return std::nullopt;
    const QStringList answer = tools.DiskInfo(diskName);
    if (answer.isEmpty())
        return std::nullopt;
    return DiskutilAnswer::ReadWholeMediumFacts(answer);
}

// The map of a disk whose sector 0 carries no boot signature (`someRead`:
// one of its first two sectors read), in this order:
//  1. sector 0 cannot be read: a GUID table behind it, whose header's
//     checksum holds and one of whose entries holds a file system that fits
//     it (nothing else vouches for it);
//  2. neither first sector reads: the roads behind an unreadable MBR (a file
//     system at sector 0 by its backups, the volumes at the usual starts);
//  3. disk walks: the whole disk as the tools describe it (a record);
//  4. a file system at sector 0 whose boot signature is gone;
//  5. sector 0 fails alone: as in 2;
//  6. a file system at sector 0 whose first sector is gone, by its backups;
//  7. sector 0 reads as neither a table nor a file system (and the tools
//     name no file system on the whole disk): the map wiped, searched for
//     (SearchWipedMap).
void ReadUnsignedHead(const DiskSectorReader &reader, const VOLUMEINFO &disk, const QByteArray &head, bool someRead,
                      const PartitionWalkOptions &options, WalkCounters &counters, QList<VOLUMEINFO> *records,
                      QList<PARTITIONNODE> *nodes, PartitionMapShortfall *shortfall)
{
    const quint64 sectors = DiskSectors(disk);
    const bool zeroUnread = SectorZeroUnreadable(reader, head);
    const FileSystemProbe probe(reader);
    PARTITIONNODE node;
    if (zeroUnread && ReadGptBehindUnreadableMbr(disk, reader, head, GptFlavorOf(options), nodes, shortfall)) {
        // What of the table failed is noted; its protective MBR did not read.
        NoteUnreadSectorZero(reader, head, shortfall);
        return;
    }
    if (!someRead) {
        ReadBehindUnreadableMbr(reader, head, sectors, nodes, shortfall);
        return;
    }
    std::optional<WholeMediumFacts> facts;
    if (options.WalkFlavor == Flavor::Disk && options.Tools)
        facts = ToolFacts(disk, *options.Tools);
    if (facts && WholeMediumFromTools(disk, *facts, &node)) {
        VOLUMEINFO record = PartitionMapWalk::RecordFromNode(disk, node, options, counters);
        // The HFS family is told apart by the volume's own header: classic
        // HFS (scanned by allocation block from its first block), HFS+ in
        // an HFS wrapper, HFS+ or HFSX.
        if (node.FsClass == 0)
            probe.ProbeHfsVolume(record);
        records->append(record);
    } else if (probe.RecognizeWholeMedium(head, &node, sectors)) {
        probe.FitNtfsToMedium(sectors, &node);
        nodes->append(node);
    } else if (zeroUnread) {
        ReadBehindUnreadableMbr(reader, head, sectors, nodes, shortfall);
    } else if (probe.RecognizeWholeMediumFromBackups(&node, sectors)) {
        probe.FitNtfsToMedium(sectors, &node);
        nodes->append(node);
    } else if (!facts || facts->NoFileSystem) {
        // A disk the tools find some other file system on (ext4, an
        // encrypted volume, ...) is not searched.
        SearchWipedMap(reader, disk, head, options, nodes, shortfall);
    }
}

} // namespace

VOLUMEINFO PartitionMapWalk::RecordFromNode(const VOLUMEINFO &disk, const PARTITIONNODE &node,
                                            const PartitionWalkOptions &options, WalkCounters &counters)
{
    VOLUMEINFO record;
    record.VolumeName = node.Name.left(PARTITIONNODE::NameUnits);
    if (record.VolumeName.isEmpty())
        record.VolumeName = QCoreApplication::translate(options.TranslationContext, "Untitled Volume");
    record.SetDisplayName(record.VolumeName);
    record.StartSector = node.StartSector;
    record.SectorCount = node.EndSector > node.StartSector ? node.EndSector - node.StartSector : 0;
    record.HfsStartSector = quint32(node.StartSector);
    record.PartitionScheme = PartitionSchemeCode(node.PartitionScheme);
    record.PartitionTypeCode = node.PartitionTypeCode;
    StampCommonFields(disk, options, counters, record);
    record.SizeText = FormatSizeText(record.SectorCount, disk.SectorSize);
    SetVolumeFileSystem(record, node.FsClass, options.WalkFlavor == Flavor::Image);
    if (record.FsClass == FsClassCode::Ntfs) {
        record.NtfsSectorsPerCluster = node.NtfsSectorsPerCluster;
        record.NtfsMftSector = node.MftStartSector;
    }
    if (node.Unreadable) {
        record.FsTag = QString::fromLatin1(UnreadableFsTag);
        record.PartitionTypeCode = 0;
    }
    if (node.FileSystemUnknown) {
        // No file system is named where none was found.
        record.FsTag.clear();
        record.FsClass = FsClassCode::HfsPlusOrNone;
        record.PartitionTypeCode = 0;
    }
    if (node.EntryShorterThanFileSystem && options.EntryShorterThanFileSystem)
        options.EntryShorterThanFileSystem(record);
    return record;
}

QList<VOLUMEINFO> PartitionMapWalk::Walk(const VOLUMEINFO &disk, const PartitionWalkOptions &options,
                                         WalkCounters &counters)
{
    // One judgement of the source for every read of the walk, whatever the
    // sector size it reads in: a medium that stopped answering is found out
    // at the first reads that fail, and the rest of the walk asks it nothing.
    const RobustReader judgement =
        options.SourceJudgement ? *options.SourceJudgement
                                : DiskSectorReader::OwnJudgement(disk.DevicePath,
                                                                 disk.SizeBytes ? disk.SizeBytes : ~quint64(0));
    const DiskSectorReader reader(disk.DevicePath, disk.SectorSize, judgement);
    if (!reader.IsUsable())
        return {};

    QList<VOLUMEINFO> records =
        ApplePartitionMap(reader, DiskSectors(disk), options.TranslationContext, options.PumpEvents).Walk();
    if (!records.isEmpty()) {
        for (VOLUMEINFO &record : records)
            StampCommonFields(disk, options, counters, record);
        return records;
    }

    // Sectors 0 and 1: the boot signature, the MBR or a file system's boot
    // sector, the GUID table's header. The table's entries are read by the
    // table itself, as far as it goes. Each is read alone where the two
    // cannot be read together: a bad sector 1 (a floppy's first FAT sector)
    // hides no boot sector.
    QByteArray head;
    const qint64 n = reader.ReadEachSector(0, HeadSectors, &head);
    const bool bootSignature = quint8(head.at(510)) == 0x55 && quint8(head.at(511)) == 0xAA;
    QList<PARTITIONNODE> nodes;
    PartitionMapShortfall shortfall;
    if (bootSignature) {
        ReadSignedMap(reader, disk, head, options, &nodes, &shortfall);
    } else if (n < 0 && !reader.Opens()) {
        // Not one sector reads since the disk does not open (no access to
        // it, or it is gone): there is nothing to look behind.
        shortfall.NotOpened = true;
    } else {
        ReadUnsignedHead(reader, disk, head, n >= 0, options, counters, &records, &nodes, &shortfall);
    }
    DropOverlappingRanges(&nodes);
    FitEntriesToFileSystems(DiskSectors(disk), &nodes);
    for (const PARTITIONNODE &node : nodes)
        records.append(RecordFromNode(disk, node, options, counters));
    if ((!shortfall.UnreadBytes.isEmpty() || shortfall.MayMissVolumes || shortfall.NotOpened
         || shortfall.MapNotFound)
        && options.MapNotReadWhole)
        options.MapNotReadWhole(shortfall);
    return records;
}
