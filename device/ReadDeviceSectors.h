#pragma once

#include "device/RobustReader.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <memory>

class SectorSource;

// Bytes per sector number of every sector read; 512 at program start. Set
// from the scanned record's SectorSize when a scan starts and per disk by the
// partition-map walks; a read never changes it.
extern std::atomic<quint32> g_SectorSize;

// Whether the source is an optical disc read in raw sectors (set by the drive
// window with the chosen record; GlobalApp::OpticalMedia names it too).
extern std::atomic<bool> g_OpticalMedia;

// The program's one stop request, GlobalApp::AbortRequested: a read of
// optical media and the sector-by-sector fallback of a chunk read end early
// once it is set.
extern std::atomic<bool> g_AbortRequested;

// Raw optical sectors: 2352 bytes carrying 2048 data bytes from byte 16.
constexpr quint32 OpticalRawSectorSize = 2352;
constexpr quint32 OpticalDataSize = 2048;
constexpr quint32 OpticalDataOffset = 16;

// Reads byteCount bytes at sector x g_SectorSize of a device node or image
// file, read-only. Returns byteCount, fewer at the end of the device or file,
// 0 past its end, -1 when it cannot be opened (buffer untouched) or read.
// With g_OpticalMedia set: sector numbers count raw sectors of 2352 bytes and
// byteCount data bytes; each raw sector gives its 2048 data bytes (zeros when
// unreadable); the result is the count of the last raw read (2352 on success,
// -1 when it failed); 0 without reading when byteCount is 0 or
// g_AbortRequested is set, and a stop request ends the read after the
// current raw sector. Thread-safe; changes no global.
int ReadDeviceSectors(const QString &path, quint64 sector, void *buffer, quint32 byteCount);

// The robust read's request of the sectors ReadDeviceSectors reads of path,
// for a reader whose byte offsets are sector x sectorSize: those sectors read
// as ReadDeviceSectors reads them, and where the read fails, how far it came
// first (SectorSource::ReadUpToFailure; not told on optical media).
RobustReader::PlacedReadFn DeviceSectorsRead(const QString &path, quint32 sectorSize);

// The robust read's way past the cache to the sectors ReadDeviceSectors
// reads of path, for a reader whose byte offsets are sector x sectorSize:
// each read is ReadDeviceSectors's of the same sectors, made past the cache
// (SectorSource::ReadUncached). None on optical media, and none where the
// gate reads path through no cache.
RobustReader::ReadFn DeviceSectorsPastCache(const QString &path, quint32 sectorSize);

// Whether the cache the gate reads path through holds the sectors
// ReadDeviceSectors reads of path whole now, for a reader whose byte offsets
// are sector x sectorSize (SectorSource::CachedBytes). None where
// DeviceSectorsPastCache gives none.
RobustReader::CachedFn DeviceSectorsCached(const QString &path, quint32 sectorSize);

// The same with the path as UTF-16 units, ending at the first zero unit or
// after 128 units (the DevicePath field of a stored VOLUMEINFO).
int ReadDeviceSectorsUtf16(const ushort *path, quint64 sector, void *buffer, quint32 byteCount);

// The gate every read goes through, as the program's start installed it
// (AppServices::Install) or a test put in its place. Null, or nothing
// installed: every read fails as if nothing could be opened. Installing one
// forgets what the robust reads knew of every path (RobustReader::ForgetSources)
// and the disks' listings (DiskSurvey::Forget).
void SetSectorSource(std::shared_ptr<SectorSource> source);
std::shared_ptr<SectorSource> CurrentSectorSource();
