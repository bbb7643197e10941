#pragma once

// The file allocation table in the bytes of a FAT image of 512-byte sectors:
// its copies lie one after the other from the end of the reserved sectors.

#include "fs/fat/FatBootSector.h"

#include <QByteArray>
#include <QtEndian>

namespace fattest {

inline quint64 FatTableOffset(const FATBOOTINFO &boot, int copy)
{
    return (boot.ReservedSectors + quint64(copy) * boot.FatSize) * 512;
}

// The entry of cluster in the first copy.
inline quint32 FatEntry(const QByteArray &bytes, const FATBOOTINFO &boot, quint32 cluster)
{
    const char *at = bytes.constData() + FatTableOffset(boot, 0);
    switch (boot.Kind) {
    case FatKind::Fat12: {
        const quint16 w = qFromLittleEndian<quint16>(at + cluster * 3 / 2);
        return (cluster & 1) ? w >> 4 : w & 0xFFF;
    }
    case FatKind::Fat16:
        return qFromLittleEndian<quint16>(at + cluster * 2);
    default:
        return qFromLittleEndian<quint32>(at + cluster * 4) & 0x0FFFFFFF;
    }
}

// Writes the entry of cluster in one copy (a FAT12 entry keeps the other
// half of the bytes it shares).
inline void SetFatEntry(QByteArray &bytes, const FATBOOTINFO &boot, int copy, quint32 cluster, quint32 value)
{
    char *at = bytes.data() + FatTableOffset(boot, copy);
    switch (boot.Kind) {
    case FatKind::Fat12: {
        char *w = at + cluster * 3 / 2;
        const quint16 old = qFromLittleEndian<quint16>(w);
        const quint16 v = quint16(value & 0xFFF);
        qToLittleEndian(quint16((cluster & 1) ? (old & 0x000F) | (v << 4) : (old & 0xF000) | v), w);
        break;
    }
    case FatKind::Fat16:
        qToLittleEndian(quint16(value), at + cluster * 2);
        break;
    default:
        qToLittleEndian(value, at + cluster * 4);
    }
}

} // namespace fattest
