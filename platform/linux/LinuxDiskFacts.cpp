/*
 * Answers questions about one whole disk by its kernel name, trying sources in order of
 * preference: sysfs attributes, udev properties, then the name itself. An attribute that cannot be
 * had is expected to read as empty text, which moves the search on to the next source. The class
 * keeps no state beyond references to the two readers.
 */
#include "platform/linux/LinuxDiskFacts.h"

#include <QFileInfo>

bool LinuxDiskFacts::IsListedDisk(const QString &name) const
{
    if (name.startsWith(QLatin1String("ram")) || name.startsWith(QLatin1String("zram")))
        return false;
    // A loop device is a disk only while an image file is attached to it.
    if (IsLoop(name) && m_sysfs.Attribute(name, QStringLiteral("loop/backing_file")).isEmpty())
        return false;
    // An empty card slot or drive reports no size: no medium to list.
    const QString size = m_sysfs.Attribute(name, QStringLiteral("size"));
    // A missing size still counts as a disk; "0" or text that is no number does not.
    return size.isEmpty() || size.toULongLong() > 0;
}

QString LinuxDiskFacts::ModelText(const QString &name) const
{
    if (IsLoop(name)) {
        const QString file = QFileInfo(m_sysfs.Attribute(name, QStringLiteral("loop/backing_file"))).fileName();
        if (!file.isEmpty())
            return file;
    }
    const QString vendor = m_sysfs.Attribute(name, QStringLiteral("device/vendor"));
    const QString model = m_sysfs.Attribute(name, QStringLiteral("device/model"));
    // simplified() trims the padding of both fields, and leaves nothing when both are empty, which
    // starts the udev fallback.
    QString text = (vendor + QLatin1Char(' ') + model).simplified();
    if (text.isEmpty())
        text = m_udev.Property(name, "ID_MODEL").replace(QLatin1Char('_'), QLatin1Char(' ')).simplified();
    // Vendor ids ("0x1af4") are no maker names.
    if (text.startsWith(QLatin1String("0x")))
        text.clear();
    return text.isEmpty() ? name : text;
}

QString LinuxDiskFacts::Serial(const QString &name) const
{
    QString serial = m_udev.Property(name, "ID_SERIAL_SHORT");
    if (serial.isEmpty())
        serial = m_sysfs.Attribute(name, QStringLiteral("device/serial"));
    if (serial.isEmpty())
        serial = m_sysfs.Attribute(name, QStringLiteral("serial"));
    return serial.simplified();
}

QString LinuxDiskFacts::Protocol(const QString &name) const
{
    if (IsLoop(name))
        return QStringLiteral("Loop");
    const QString bus = m_udev.Property(name, "ID_BUS");
    // The resolved sysfs path runs through the parent controllers, so a bus shows in it even
    // without a udev record. USB is tested before the names and "/ata", so a disk behind a USB
    // bridge reports USB.
    const QString path = QFileInfo(m_sysfs.DeviceFolder(name)).canonicalFilePath();
    if (bus == QLatin1String("usb") || path.contains(QLatin1String("/usb")))
        return QStringLiteral("USB");
    if (name.startsWith(QLatin1String("nvme")))
        return QStringLiteral("NVMe");
    if (name.startsWith(QLatin1String("mmcblk")))
        return QStringLiteral("MMC");
    if (name.startsWith(QLatin1String("vd")) || name.startsWith(QLatin1String("xvd")))
        return QStringLiteral("Virtual");
    if (bus == QLatin1String("ata") || path.contains(QLatin1String("/ata")))
        return QStringLiteral("SATA");
    return QStringLiteral("SCSI");
}

quint32 LinuxDiskFacts::MediaKind(const QString &name) const
{
    if (!IsOptical(name))
        return 1;
    // An optical drive whose medium udev does not mark as DVD or Blu-ray falls through to 2.
    if (m_udev.Property(name, "ID_CDROM_MEDIA_DVD") == QLatin1String("1")
        || m_udev.Property(name, "ID_CDROM_MEDIA_BD") == QLatin1String("1"))
        return 4;
    return 2;
}
