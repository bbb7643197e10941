/*
 * Reads whole sectors of a device by turning sector numbers into byte offsets and passing them to
 * a RobustReader. All reads go through ReadRobust, which prepares the buffer and refuses
 * impossible requests. Read and ReadOnce then accept only a result without failures, while
 * ReadEachSector keeps what could be read.
 */
#include "device/DiskSectorReader.h"

#include "device/ReadDeviceSectors.h"
#include "platform/SectorSource.h"

#include <cstring>

DiskSectorReader::DiskSectorReader(const QString &path, quint32 sectorSize)
    : DiskSectorReader(path, sectorSize, OwnJudgement(path))
{
}

DiskSectorReader::DiskSectorReader(const QString &path, quint32 sectorSize, const RobustReader &judgement)
    : m_path(path),
      m_sectorSize(sectorSize),
      m_usable(!path.isEmpty() && sectorSize >= MinSectorSize && sectorSize <= MaxSectorSize),
      m_judgement(judgement)
{
}

DiskSectorReader DiskSectorReader::WithSectorSize(quint32 sectorSize) const
{
    return DiskSectorReader(m_path, sectorSize, m_judgement);
}

RobustReader DiskSectorReader::OwnJudgement(const QString &path, quint64 endByte)
{
    return RobustReader::OfGate(path, MinSectorSize, endByte, nullptr, RobustReader::Knowledge::Own);
}

bool DiskSectorReader::Opens() const
{
    // A read of zero bytes without a buffer tests access only; a negative result means the device
    // does not open.
    return m_usable && CurrentSectorSource()->ReadAt(m_path, 0, nullptr, 0) >= 0;
}

RobustReader::Result DiskSectorReader::ReadRobust(quint64 sector, quint32 count, QByteArray *out,
                                                  bool *refused, bool once) const
{
    const quint64 bytes = quint64(count) * m_sectorSize;
    // Sized and zeroed before reading; an unusable reader leaves the buffer empty.
    out->fill('\0', qsizetype(m_usable ? bytes : 0));
    // The offset must fit in 64 bits: at 512 bytes a sector, sector 2^55 would start at 2^64, so
    // the request is refused.
    quint64 offset = 0;
    *refused = !m_usable || bytes == 0 || __builtin_mul_overflow(sector, quint64(m_sectorSize), &offset);
    if (*refused)
        return RobustReader::Result();
    const RobustReader judgement = m_judgement.WithUnit(m_sectorSize);
    return once ? judgement.ReadOnce(offset, out->data(), size_t(bytes))
                : judgement.Read(offset, out->data(), size_t(bytes));
}

qint64 DiskSectorReader::ReadWhole(quint64 sector, quint32 count, QByteArray *out, bool once) const
{
    bool refused = false;
    const RobustReader::Result r = ReadRobust(sector, count, out, &refused, once);
    // One failed unit is enough to discard everything, so callers never see a mix of data and
    // gaps.
    if (refused || r.SourceLost || r.FailedUnits > 0) {
        out->fill('\0');
        return -1;
    }
    return qint64(r.FromSource);
}

qint64 DiskSectorReader::Read(quint64 sector, quint32 count, QByteArray *out) const
{
    return ReadWhole(sector, count, out, false);
}

qint64 DiskSectorReader::ReadOnce(quint64 sector, quint32 count, QByteArray *out) const
{
    return ReadWhole(sector, count, out, true);
}

qint64 DiskSectorReader::ReadEachSector(quint64 sector, quint32 count, QByteArray *out) const
{
    bool refused = false;
    const RobustReader::Result r = ReadRobust(sector, count, out, &refused);
    if (refused)
        return -1;
    // A complete read may still return 0 or fewer bytes than asked; with failures, -1 is returned
    // only when nothing came from the source.
    if (r.FailedUnits == 0 && !r.SourceLost)
        return qint64(r.FromSource);
    // The sectors that read, each whole (a bad one is zeros).
    return r.FromSource > 0 ? qint64(r.FromSource) : -1;
}
