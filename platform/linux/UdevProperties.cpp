/*
 * Looks up single properties of block devices through libudev. One udev context lives as long as
 * the object, while a device handle is opened and released within each lookup.
 */
#include "platform/linux/UdevProperties.h"

#include "platform/DeviceNaming.h"

#include <libudev.h>

UdevProperties::UdevProperties() : m_udev(udev_new()) {}

UdevProperties::~UdevProperties()
{
    if (m_udev)
        udev_unref(m_udev);
}

QString UdevProperties::Property(const QString &kernelName, const char *key) const
{
    if (!m_udev || !DeviceNaming::IsSafeDeviceName(kernelName))
        return QString();
    const QByteArray name = kernelName.toLatin1();
    struct udev_device *device = udev_device_new_from_subsystem_sysname(m_udev, "block", name.constData());
    if (!device)
        return QString();
    const char *value = udev_device_get_property_value(device, key);
    // The value belongs to the device handle, so it is copied before the unref.
    const QString result = value ? QString::fromUtf8(value) : QString();
    udev_device_unref(device);
    return result;
}
