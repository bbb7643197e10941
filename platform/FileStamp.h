#pragma once

#include <QDateTime>
#include <QtGlobal>

// A moment as file systems keep it: whole seconds since 1970-01-01 00:00 UTC
// (negative before) and the nanoseconds past them. Finer than QDateTime,
// which stops at milliseconds: NTFS keeps 100 ns.
struct FileStamp
{
    qint64 Seconds = 0;
    quint32 Nanoseconds = 0; // 0 to 999,999,999

    static FileStamp FromDateTime(const QDateTime &when)
    {
        const qint64 ms = when.toMSecsSinceEpoch();
        FileStamp s;
        s.Seconds = ms / 1000;
        qint64 rest = ms % 1000;
        if (rest < 0) {
            --s.Seconds;
            rest += 1000;
        }
        s.Nanoseconds = quint32(rest * 1000000);
        return s;
    }

    // To the millisecond, in UTC.
    QDateTime ToDateTime() const
    {
        return QDateTime::fromMSecsSinceEpoch(Seconds * 1000 + Nanoseconds / 1000000, Qt::UTC);
    }

    bool operator==(const FileStamp &o) const { return Seconds == o.Seconds && Nanoseconds == o.Nanoseconds; }
    bool operator!=(const FileStamp &o) const { return !(*this == o); }
};
