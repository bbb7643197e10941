#pragma once

#include <QtGlobal>

#include <atomic>
#include <cstddef>

// True on a big-endian host. Set by DetectHostByteOrder (run once by the
// volume discovery); false at program start.
extern std::atomic<bool> g_HostIsBigEndian;

// Sets g_HostIsBigEndian from the host.
void DetectHostByteOrder();

// The big-endian value stored at p, in host order (p need not be aligned);
// 0 when p is null.
quint16 SwapUInt16(const void *p);
quint32 SwapUInt32(const void *p);
quint64 SwapUInt64(const void *p);

// The value at p, its bytes reversed when the data's byte order
// (dataIsBigEndian == 1) differs from g_HostIsBigEndian; 0 when p is null.
quint64 ReadUInt64Endian(const void *p, quint8 dataIsBigEndian);
qint16 ReadInt16Endian(const void *p, quint8 dataIsBigEndian);

// Little-endian first sector (byte 8) of a 16-byte MBR partition entry.
quint32 GetMbrEntryStartLba(const void *entry);

// Swaps the two bytes of every 16-bit unit in place (byteLength rounded
// down to even): big-endian UTF-16 to host order.
void SwapUtf16Bytes(void *buffer, size_t byteLength);
