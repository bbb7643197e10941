#include "app/HfsBlockSize.h"

#include "device/ByteCursor.h"
#include "device/ReadDeviceSectors.h"
#include "platform/SectorSource.h"

#include <QByteArray>

quint32 ReadHfsSectorsPerBlock(const VOLUMEINFO &volume)
{
    constexpr quint32 kDefault = 8;
    constexpr int kHeaderBytes = 512;
    const quint32 sectorSize = volume.SectorSize ? volume.SectorSize : 512;
    // The volume header always lies 1 KiB into the volume, whatever the sector size.
    const quint64 offset = volume.StartSector * sectorSize + 1024;
    QByteArray header(kHeaderBytes, '\0');
    const std::shared_ptr<SectorSource> source = CurrentSectorSource();
    if (!source || source->ReadAt(volume.DevicePath, offset, header.data(), kHeaderBytes) != kHeaderBytes)
        return kDefault;
    ByteCursor cursor(header.constData(), kHeaderBytes);
    const QByteArray signature = cursor.Bytes(0, 2);
    if (signature != "H+" && signature != "HX")
        return kDefault;
    const quint32 blockSize = cursor.U32BE(40);
    if (!cursor.Ok() || blockSize < sectorSize || blockSize % sectorSize != 0)
        return kDefault;
    return blockSize / sectorSize;
}
