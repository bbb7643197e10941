#include "device/DiskSectorReader.h"

#include "device/ReadDeviceSectors.h"
#include "platform/SectorSource.h"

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
