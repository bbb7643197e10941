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
    if (path.isEmpty())
        return RobustReader();
    // The gate as installed at the time of each read.
    RobustReader::ReadFn read = [path](quint64 offset, void *buffer, size_t count) {
        return CurrentSectorSource()->ReadAt(path, offset, buffer, count);
    };
    RobustReader::ProbeFn probe = [path](quint64 offset) {
        return RobustReader::UncachedProbe(CurrentSectorSource(), path)(offset);
    };
    // No path handed on: what it finds stays with it and its copies.
    return RobustReader(std::move(read), std::move(probe), MinSectorSize, endByte);
}

bool DiskSectorReader::Opens() const
{
    return m_usable && CurrentSectorSource()->ReadAt(m_path, 0, nullptr, 0) >= 0;
}

qint64 DiskSectorReader::Read(quint64 sector, quint32 count, QByteArray *out) const
{
    const quint64 bytes = quint64(count) * m_sectorSize;
    out->fill('\0', qsizetype(m_usable ? bytes : 0));
    quint64 offset = 0;
    if (!m_usable || bytes == 0 || __builtin_mul_overflow(sector, quint64(m_sectorSize), &offset))
        return -1;
    if (m_judgement.SourceLost())
        return -1; // not asked: it no longer answers
    const std::shared_ptr<SectorSource> source = CurrentSectorSource();
    qint64 n = source->ReadAt(m_path, offset, out->data(), size_t(bytes));
    // Through a page cache one bad sector fails its whole page, the good
    // sectors beside it too: the same bytes asked again past the cache fail
    // only where they are bad.
    if (n < 0 && source->ReadsThroughCache(m_path))
        n = source->ReadUncached(m_path, offset, out->data(), size_t(bytes));
    if (n < 0) {
        out->fill('\0');
        m_judgement.TellReadFailed(offset, bytes);
    } else if (quint64(n) >= bytes) {
        m_judgement.TellReadWell(offset);
    }
    return n;
}

qint64 DiskSectorReader::ReadEachSector(quint64 sector, quint32 count, QByteArray *out) const
{
    const qint64 whole = Read(sector, count, out);
    if (whole >= 0 || count <= 1 || out->size() != qsizetype(quint64(count) * m_sectorSize))
        return whole;
    qint64 total = -1;
    QByteArray one;
    for (quint32 k = 0; k < count && !m_judgement.SourceLost(); ++k) {
        const qint64 n = Read(sector + k, 1, &one);
        if (n < 0)
            continue;
        if (n == 0)
            break; // past the device's end
        std::memcpy(out->data() + qsizetype(quint64(k) * m_sectorSize), one.constData(), size_t(n));
        total = qMax<qint64>(total, 0) + n;
        if (quint64(n) < m_sectorSize)
            break;
    }
    return total;
}
