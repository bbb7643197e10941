/*
 * Converts stored integers and UTF-16 text between byte orders. Only ReadUInt64Endian and
 * ReadInt16Endian depend on g_HostIsBigEndian, so on a big-endian host DetectHostByteOrder must
 * run before them.
 */
#include "device/ByteOrder.h"

#include <QSysInfo>
#include <QtEndian>

#include <cstring>

std::atomic<bool> g_HostIsBigEndian{false};

void DetectHostByteOrder()
{
    const bool big = QSysInfo::ByteOrder == QSysInfo::BigEndian;
    g_HostIsBigEndian = big;
}

quint16 SwapUInt16(const void *p)
{
    return p ? qFromBigEndian<quint16>(p) : 0;
}

quint32 SwapUInt32(const void *p)
{
    return p ? qFromBigEndian<quint32>(p) : 0;
}

quint64 SwapUInt64(const void *p)
{
    return p ? qFromBigEndian<quint64>(p) : 0;
}

quint64 ReadUInt64Endian(const void *p, quint8 dataIsBigEndian)
{
    if (!p)
        return 0;
    quint64 v;
    std::memcpy(&v, p, sizeof v);
    // With the host flag false, dataIsBigEndian 1 swaps and 0 does not; a value other than 1
    // counts as little-endian.
    return g_HostIsBigEndian.load() != (dataIsBigEndian == 1) ? qbswap(v) : v;
}

qint16 ReadInt16Endian(const void *p, quint8 dataIsBigEndian)
{
    if (!p)
        return 0;
    // Kept unsigned until the swap is done, so the sign comes from the right byte: big-endian FF
    // FE becomes 0xFFFE, then -2.
    quint16 v;
    std::memcpy(&v, p, sizeof v);
    if (g_HostIsBigEndian.load() != (dataIsBigEndian == 1))
        v = qbswap(v);
    return qint16(v);
}

quint32 GetMbrEntryStartLba(const void *entry)
{
    if (!entry)
        return 0;
    return qFromLittleEndian<quint32>(static_cast<const unsigned char *>(entry) + 8);
}

void SwapUtf16Bytes(void *buffer, size_t byteLength)
{
    if (!buffer)
        return;
    unsigned char *b = static_cast<unsigned char *>(buffer);
    for (size_t i = 0; i + 1 < byteLength; i += 2) {
        const unsigned char t = b[i];
        b[i] = b[i + 1];
        b[i + 1] = t;
    }
}
