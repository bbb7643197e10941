/*
 * Keeps a record's texts within their stored widths, with byte lengths to match.
 */
#include "device/VOLUMEINFO.h"

namespace {

QString CutToBytes(const QString &text, int fieldBytes)
{
    // Two bytes make one UTF-16 unit: a 256-byte field keeps 128 units, so a name of 130 loses
    // two.
    return text.left(fieldBytes / 2);
}

} // namespace

void VOLUMEINFO::SetDisplayName(const QString &name)
{
    DisplayName = CutToBytes(name, DisplayNameBytes);
    NameLength = quint32(DisplayName.size() * 2);
}

void VOLUMEINFO::SetDevicePath(const QString &path)
{
    DevicePath = CutToBytes(path, DevicePathBytes);
    DevicePathLength = quint32(DevicePath.size() * 2);
}

void VOLUMEINFO::SetMountPoint(const QString &path)
{
    MountPoint = CutToBytes(path, MountPointBytes);
    MountPointLength = quint32(MountPoint.size() * 2);
}

bool VOLUMEINFO::IsImage() const
{
    return ParentNumber == 0 && IsImageKind(MediaKind);
}
