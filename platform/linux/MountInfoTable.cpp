/*
 * Turns mountinfo text into entries and answers lookups between device numbers and mount points.
 * The system table and text passed in by a caller take the same parsing path, and lines that do
 * not parse are dropped. A table is a snapshot: later mounts appear only in a newly read one.
 */
#include "platform/linux/MountInfoTable.h"

#include <QFile>

namespace {

// mountinfo writes blank, tab, newline and backslash as \ooo.
QString Unescape(const QString &field)
{
    QString out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        // Three characters must follow the backslash. For \040, octal 40 is 32, a blank. Anything
        // that is not a valid code from 1 to 255 is copied through unchanged.
        if (field.at(i) == QLatin1Char('\\') && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && code > 0 && code < 256) {
                out.append(QChar(code));
                i += 3;
                continue;
            }
        }
        out.append(field.at(i));
    }
    return out;
}

bool ReadLine(const QString &line, MountEntry *entry)
{
    // Splitting comes before unescaping, so a blank inside a path cannot break the field
    // positions.
    const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const int dash = fields.indexOf(QStringLiteral("-"));
    // A varying number of optional fields stands before the dash, so type and source are counted
    // from it. In "29 1 8:2 / / rw shared:1 - ext4 /dev/sda2 rw" the dash is at 7, the type at 8
    // and the source at 9.
    if (fields.size() < 7 || dash < 6 || dash + 2 >= fields.size())
        return false;
    entry->DevNumber = fields.at(2);
    entry->Root = Unescape(fields.at(3));
    entry->MountPoint = Unescape(fields.at(4));
    entry->FsType = fields.at(dash + 1);
    entry->Source = Unescape(fields.at(dash + 2));
    return true;
}

} // namespace

MountInfoTable MountInfoTable::ReadSystemTable()
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return MountInfoTable();
    return FromText(QString::fromUtf8(file.readAll()));
}

MountInfoTable MountInfoTable::FromText(const QString &text)
{
    MountInfoTable table;
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        MountEntry entry;
        if (ReadLine(line, &entry))
            table.m_entries.append(entry);
    }
    return table;
}

QString MountInfoTable::MountPointOf(const QString &devNumber) const
{
    QString any;
    for (const MountEntry &e : m_entries) {
        if (e.DevNumber != devNumber)
            continue;
        if (e.Root == QLatin1String("/"))
            return e.MountPoint;
        if (any.isEmpty())
            any = e.MountPoint;
    }
    return any;
}

QString MountInfoTable::DeviceMountedAt(const QString &mountPoint) const
{
    QString dev;
    for (const MountEntry &e : m_entries) {
        if (e.MountPoint == mountPoint)
            dev = e.DevNumber;
    }
    return dev;
}
