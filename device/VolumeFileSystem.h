#pragma once

#include "device/VOLUMEINFO.h"

#include <QtGlobal>

// The tag of a volume whose file system left its marks but whose boot
// sector and every backup of it could not be read. Its FsClass names the
// kind the marks point to, so that "Scan Now" runs that reader, which
// searches the volume's sectors and says why.
inline constexpr char UnreadableFsTag[] = "Unreadable";

// Sets FsTag and FsClass of a volume record from a file-system code (0 HFS+
// or unknown, 1 HFSX, 2 FAT, 3 exFAT, 4 NTFS, 5 APFS). A FAT tag follows the
// record's PartitionTypeCode (11 "FAT32", 4 "FAT16", else "FAT"); the HFS
// family clears PartitionTypeCode. Without `apfsListed` code 5 is shown as
// HFS+ like every unknown code.
void SetVolumeFileSystem(VOLUMEINFO &record, quint8 code, bool apfsListed);

// Whether a volume record names no file system: the sectors of its partition
// (of a GUID table, an MBR chain) showed none the program reads, and its map
// named none it reads (a Microsoft reserved, BIOS boot or Linux partition)
// or the partition is blank. "Scan Now" searches it by its content, as a
// disk, and says nothing of a file system. (A volume of an Apple partition
// map whose HFS header cannot be found keeps its empty tag, and its scan
// says why.)
bool NamesNoFileSystem(const VOLUMEINFO &record);
