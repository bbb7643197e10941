#pragma once

#include <QString>

struct udev;

// Properties of block devices from the udev database (ID_BUS, ID_SERIAL_SHORT,
// ID_CDROM_MEDIA_DVD ...). Where no udev daemon keeps a database, only the
// kernel's own properties are there and the lookups come back empty.
class UdevProperties
{
public:
    UdevProperties();
    ~UdevProperties();
    UdevProperties(const UdevProperties &) = delete;
    UdevProperties &operator=(const UdevProperties &) = delete;

    QString Property(const QString &kernelName, const char *key) const;

private:
    struct udev *m_udev = nullptr;
};
