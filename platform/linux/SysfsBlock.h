#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// One partition of a disk as sysfs lists it.
struct SysfsPartition
{
    QString Name;         // kernel name ("sdb1")
    int Number = 0;       // the kernel's partition number
    quint64 Start512 = 0; // first sector, 512-byte units
    quint64 Size512 = 0;  // length, 512-byte units
};

// Reads the block-device part of sysfs (<root>/block/<disk>/<partition>/...).
// The root is "/sys" in the program; tests point it at a tree of their own.
class SysfsBlock
{
public:
    explicit SysfsBlock(const QString &root = QStringLiteral("/sys"));

    // Whole disks in name order (sda before sdb, loop2 before loop10).
    QStringList WholeDisks() const;

    // The folder of a disk or partition; empty when the name is unknown or not
    // a safe kernel name.
    QString DeviceFolder(const QString &name) const;

    // One attribute of a disk or partition ("size", "removable",
    // "device/model", "loop/backing_file"), trimmed; empty when missing.
    QString Attribute(const QString &name, const QString &attribute) const;

    bool Exists(const QString &name) const { return !DeviceFolder(name).isEmpty(); }
    bool IsPartition(const QString &name) const;

    // The disk that holds a partition; the name itself for a disk; empty when
    // unknown.
    QString WholeDiskOf(const QString &name) const;

    QList<SysfsPartition> Partitions(const QString &disk) const;

    // Size in 512-byte units; 0 when unknown.
    quint64 Size512(const QString &name) const;

    // Logical block size of the disk that holds name (a partition has no
    // queue of its own, so a partition answers with its disk's); 0 when
    // unknown.
    quint32 LogicalBlockSize(const QString &name) const;

    // "major:minor" of the device node.
    QString DevNumber(const QString &name) const;

private:
    QString m_root;
};
