#include "device/DiskSectorReader.h"

#include "device/ReadDeviceSectors.h"
#include "platform/SectorSource.h"

#include <cstring>

DiskSectorReader::DiskSectorReader(const QString &path, quint32 sectorSize)
    : m_path(path),
      m_sectorSize(sectorSize),
      m_usable(!path.isEmpty() && sectorSize >= MinSectorSize && sectorSize <= MaxSectorSize)
{
}

qint64 DiskSectorReader::Read(quint64 sector, quint32 count, QByteArray *out) const
{
    const quint64 bytes = quint64(count) * m_sectorSize;
    out->fill('\0', qsizetype(m_usable ? bytes : 0));
    quint64 offset = 0;
    if (!m_usable || bytes == 0 || __builtin_mul_overflow(sector, quint64(m_sectorSize), &offset))
        return -1;
    return CurrentSectorSource()->ReadAt(m_path, offset, out->data(), size_t(bytes));
}

qint64 DiskSectorReader::ReadEachSector(quint64 sector, quint32 count, QByteArray *out) const
{
    const qint64 whole = Read(sector, count, out);
    if (whole >= 0 || count <= 1 || out->size() != qsizetype(quint64(count) * m_sectorSize))
        return whole;
    qint64 total = -1;
    QByteArray one;
    for (quint32 k = 0; k < count; ++k) {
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
