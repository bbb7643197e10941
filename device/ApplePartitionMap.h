#pragma once

#include "device/DiskSectorReader.h"
#include "device/VOLUMEINFO.h"

#include <QList>

#include <functional>

// Reads an Apple partition map: one map block per sector (the map's own entry
// in sector 1) or per two sectors (in sector 2). Every entry of an HFS, HFS+,
// HFSX, FAT32, NTFS/exFAT or free-space kind becomes a record; the fields
// every walked volume shares (numbers, device path, disk facts) are left to
// the caller.
class ApplePartitionMap
{
public:
    // The most map entries ever walked, whatever count a map claims.
    static constexpr quint32 MaxEntries = 4096;

    // `diskSectors` bounds the walk too (0 when the size is not known);
    // `context` is the translation context of "FreeSpace"; `pump` runs once
    // per entry looked at (may be empty).
    ApplePartitionMap(const DiskSectorReader &reader, quint64 diskSectors, const char *context,
                      std::function<void()> pump = {});

    // The accepted entries in map order; empty when there is no map or no
    // accepted entry.
    QList<VOLUMEINFO> Walk() const;

private:
    bool BuildRecord(const QByteArray &entry, quint32 blockFactor, int *freeCounter, VOLUMEINFO *record) const;

    const DiskSectorReader &m_reader;
    quint64 m_diskSectors;
    const char *m_context;
    std::function<void()> m_pump;
};
