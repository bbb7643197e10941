#pragma once

#include "device/PARTITIONNODE.h"
#include "device/RobustReader.h"
#include "device/VOLUMEINFO.h"

#include <QList>
#include <QPair>

#include <functional>

class DiskToolAnswers;

// What of a disk's partition map could not be read.
struct PartitionMapShortfall
{
    // Byte ranges [first, second) of the disk whose map sectors could not be
    // read (an MBR, an extended boot record), in the order met.
    QList<QPair<quint64, quint64>> UnreadBytes;
    // A sector that lists volumes could not be read (or an extended boot
    // record read as zeros): they were looked for where partitions usually
    // begin, and some may be missing.
    bool MayMissVolumes = false;
    // The disk or image could not be opened at all (no access to it, or it
    // is gone): nothing of it was read, and nothing was looked for.
    bool NotOpened = false;
    // Sector 0 read, but held neither a partition table nor a file system
    // (the map wiped), and volumes were found where partitions usually
    // begin: no map lists them, and some may be missing.
    bool MapNotFound = false;

    // Notes bytes [first, end) unread, unless they are noted already.
    void AddUnread(quint64 first, quint64 end)
    {
        if (first < end && !UnreadBytes.contains(QPair<quint64, quint64>(first, end)))
            UnreadBytes.append({first, end});
    }
};

// How one walk runs.
struct PartitionWalkOptions
{
    // Disk walks (the device load) leave out Apple boot and APFS container
    // entries of a GUID table and describe a medium without a boot signature
    // through the tool answers; image walks (drive-selection and resume
    // windows) list APFS containers as APFS volumes, mark their records with
    // VolumeSubKind 2 and find nothing on a medium without a boot signature.
    enum class Flavor { Disk, Image };
    Flavor WalkFlavor = Flavor::Disk;

    // Answers about an unpartitioned disk (disk walks only; may be null, and
    // such a disk then gets no volume).
    DiskToolAnswers *Tools = nullptr;

    // Translation context of "Untitled Volume" and "FreeSpace".
    const char *TranslationContext = "GetVol";

    // Runs for each listed volume whose map entry ends before its file
    // system does (the record then runs to the file system's end where the
    // disk holds it); may be empty.
    std::function<void(const VOLUMEINFO &record)> EntryShorterThanFileSystem;

    // Runs once, at the end of a walk in which sectors of the partition map
    // could not be read, or an extended boot record read as zeros, or the
    // disk could not be opened, or no map was found but volumes were where
    // partitions usually begin; may be empty.
    std::function<void(const PartitionMapShortfall &shortfall)> MapNotReadWhole;

    // Runs once per Apple map entry and after the MBR chain (a window walking
    // on the GUI thread keeps its events moving); may be empty.
    std::function<void()> PumpEvents;

    // The judgement of the disk's source the walk's reads share (offsets:
    // bytes of the disk), as a caller that read the disk before or reads it
    // after keeps it; null: the walk judges the source by its own reads. A
    // source judged lost ends the walk's reads at once: its records are those
    // found before (SourceJudgement->SourceLost() then tells why).
    const RobustReader *SourceJudgement = nullptr;
};

// Numbers handed to the records of one or more walks.
struct WalkCounters
{
    // DeviceNumber of the next record; 0 leaves DeviceNumber 0 for the device
    // list to assign when the record is appended.
    quint32 NextDeviceNumber = 0;
    // VolumeIndex of the next record.
    quint32 NextVolumeIndex = 1;
};

// The partition-map walk of one disk or disk image, read from its raw node
// (or image file) with its own sector size. The map is chosen in this order:
//  1. an Apple partition map;
//  2. with the boot signature in sector 0:
//     a. a GUID partition table, only where sector 0 holds its protective
//        entry (type 0xEE): from its header in sector 1, else that of a copy
//        of a disk with 4096-byte sectors read in 512-byte ones, else from
//        its backup header in the disk's (or the copy's) last sector; its
//        records then count the disk's sectors;
//     b. the MBR/EBR chain, in larger sectors where its slots fit file
//        systems better in those (such a copy), else in the disk's own;
//     c. a file system at sector 0 of an unpartitioned medium;
//     d. behind a protective entry whose table could not be had, the
//        volumes where partitions usually begin;
//  3. without it: where sector 0 cannot be read, a GUID table behind it
//     (vouched for by its checksums and a file system that fits an entry);
//     disk walks ask the tools about the whole disk; a file system at
//     sector 0, by its boot sector or its backups; where sector 0 cannot be
//     read, the volumes of an MBR's partitions where partitioning tools
//     begin them (1 MiB in, sector 63, and behind free space on later 1 MiB
//     boundaries), and the logical volumes of an extended partition found
//     there by its records; where sector 0 reads as neither a table nor a
//     file system (a wiped map), a GUID table behind it as above, else the
//     volumes where partitions usually begin, as behind an unreadable one.
// A volume found where partitions usually begin that runs past the disk's
// end (a copy that stopped short) is taken, cut at the disk's end.
// Where an extended boot record cannot be read, its logical volume is looked
// for where tools begin one behind it. The map sectors that could not be
// read are told (PartitionWalkOptions::MapNotReadWhole). A file system's
// extent follows its own boot sector's sector size, in the disk's sectors.
// Never writes; every on-disk count, offset and chain is bounded.
class PartitionMapWalk
{
public:
    // The volume records of `disk`, in walk order. `disk` must carry
    // DevicePath, SectorSize, DeviceNumber and, where known, SizeBytes,
    // Removable, IpodMedia and SerialText. Nothing is found when the device
    // cannot be read or its sector size lies outside 512..16384.
    static QList<VOLUMEINFO> Walk(const VOLUMEINFO &disk, const PartitionWalkOptions &options, WalkCounters &counters);

    // The record of one partition node (the fields every listed volume of a
    // GUID table, MBR chain or whole medium gets), numbered from `counters`.
    static VOLUMEINFO RecordFromNode(const VOLUMEINFO &disk, const PARTITIONNODE &node,
                                     const PartitionWalkOptions &options, WalkCounters &counters);

    // The sectors read first from the start of a disk (boot sector and the
    // GUID table's header).
    static constexpr quint32 HeadSectors = 2;
};
