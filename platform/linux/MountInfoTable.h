#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One mount of /proc/self/mountinfo.
struct MountEntry
{
    QString DevNumber;  // "major:minor"
    QString Root;       // the mounted folder inside the file system
    QString MountPoint; // escapes decoded
    QString FsType;
    QString Source;
};

// The mount table of this process, read from /proc/self/mountinfo (or from
// text given by a test).
class MountInfoTable
{
public:
    static MountInfoTable ReadSystemTable();
    static MountInfoTable FromText(const QString &text);

    // The first mount of the device whose root is the file system's own root;
    // otherwise the first mount of it at all; empty when it is not mounted.
    QString MountPointOf(const QString &devNumber) const;

    // The device mounted at `mountPoint` (last mount wins, as the kernel
    // shows the top one last); empty when none.
    QString DeviceMountedAt(const QString &mountPoint) const;

    const QList<MountEntry> &Entries() const { return m_entries; }

private:
    QList<MountEntry> m_entries;
};
