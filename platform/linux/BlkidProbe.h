#pragma once

#include <QString>

// What libblkid tells about one device: its file system and, for a partition,
// its entry in the partition table.
struct BlkidFacts
{
    bool Probed = false;   // the device could be opened and probed
    QString Type;          // "vfat", "exfat", "ntfs", "hfsplus", "ext4" ...
    QString Version;       // "FAT32", "FAT16" ... where the type has versions
    QString Label;
    QString PartTableType; // "dos", "gpt", "mac" of a whole disk
    QString PartEntryScheme;
    QString PartEntryType; // "0xc" or a type GUID
    QString PartEntryName;
};

class BlkidProbe
{
public:
    // Probes the device (or image file) read-only.
    static BlkidFacts Probe(const QString &path);
};
