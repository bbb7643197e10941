/*
 * Turns the dates a scan recorded into UTC file stamps. ForEntry picks the source, capture text or
 * date words; the words go through the conversion of their file system, and local times through a
 * LocalClock. A date that cannot be converted travels as an empty optional down to ApplyToPath,
 * which then leaves the file alone.
 */
#include "recover/SavedFileDates.h"

#include "device/DateConversion.h"
#include "device/ExFatTimeExtra.h"
#include "device/LocalClock.h"
#include "formats/tagNTDIR.h"
#include "platform/DestinationFs.h"

namespace SavedFileDates {

namespace {

std::optional<FileStamp> Stamp(std::optional<qint64> seconds, quint32 nanoseconds = 0)
{
    if (!seconds)
        return std::nullopt;
    FileStamp s;
    s.Seconds = *seconds;
    s.Nanoseconds = nanoseconds;
    return s;
}

std::optional<FileStamp> FromFileTime(quint64 fileTime)
{
    // 100 ns units since 1601-01-01 UTC; 0 (and anything before 1970) is no
    // date. The first moment of 1970 itself is a date.
    constexpr quint64 unitsTo1970 = 116444736000000000ull;
    constexpr quint64 unitsPerSecond = 10000000ull;
    if (fileTime < unitsTo1970)
        return std::nullopt;
    const quint64 since1970 = fileTime - unitsTo1970;
    // The remainder is in 100 ns units: 12345678 units past 1970 give 1 second and 2345678 * 100 =
    // 234567800 ns.
    return Stamp(qint64(since1970 / unitsPerSecond), quint32(since1970 % unitsPerSecond) * 100);
}

std::optional<FileStamp> FromExFat(quint32 timestamp, quint32 timeWord, LocalClock &clock)
{
    DATETIMEREC d;
    ExFatTimestampToDate(&d, timestamp);
    const ExFatTimeExtra extra = ExFatTimeExtra::Unpack(timeWord);
    std::optional<qint64> seconds;
    if (extra.HasUtcOffset) {
        // With a recorded offset the machine's zone plays no part: 12:00 at +60 minutes is read as
        // 12:00 UTC, then 3600 seconds are taken off, giving 11:00 UTC.
        seconds = LocalClock::AsIfUtc(d);
        if (seconds)
            *seconds -= qint64(extra.UtcOffsetMinutes) * 60;
    } else {
        seconds = clock.ToUtc(d);
    }
    if (!seconds)
        return std::nullopt;
    // The 10 ms count runs up to 1.99 s past the timestamp's even second.
    *seconds += extra.TenMilliseconds / 100;
    // A count of 150 has added one whole second above and leaves 50 * 10000000 = 500000000 ns
    // here.
    return Stamp(seconds, (extra.TenMilliseconds % 100) * 10000000u);
}

} // namespace

std::optional<FileStamp> FromEntry(const tagNTDIR &record, DateWords words, LocalClock &clock)
{
    switch (words) {
    case DateWords::FileTime:
        // The upper half is widened before the shift, because a 32-bit value cannot be shifted by
        // 32.
        return FromFileTime((quint64(record.ModifiedDate) << 32) | record.ModifiedTime);
    case DateWords::ExFat:
        return FromExFat(record.ModifiedDate, record.ModifiedTime, clock);
    case DateWords::Dos:
        break;
    }
    DATETIMEREC d;
    DosDateTimeToDate(&d, record.ModifiedTime, record.ModifiedDate);
    return Stamp(clock.ToUtc(d));
}

std::optional<FileStamp> FromEntry(const tagNTDIR &record, DateWords words)
{
    return FromEntry(record, words, LocalClock::OfThisThread());
}

std::optional<FileStamp> FromText(const QByteArray &text, LocalClock &clock)
{
    if (text.isEmpty())
        return std::nullopt;
    DATETIMEREC d;
    DateStringToDate(&d, QString::fromLatin1(text));
    // Only the seconds are given up: 75 becomes 0, while the day, hour and minute stay.
    if (d.Second > 59)
        d.Second = 0;
    return Stamp(clock.ToUtc(d));
}

std::optional<FileStamp> FromText(const QByteArray &text)
{
    return FromText(text, LocalClock::OfThisThread());
}

std::optional<FileStamp> ForEntry(const tagNTDIR &record, DateWords words)
{
    return record.FoundBySignature ? FromText(record.DateText) : FromEntry(record, words);
}

void ApplyToPath(const QString &path, const std::optional<FileStamp> &when)
{
    if (!when)
        return;
    // The path is split into folder and name: "/a.jpg" gives the folder "/" and the name "a.jpg",
    // while a bare "a.jpg" has no folder to open and is left alone.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return;
    std::shared_ptr<DestinationFs> fs = CurrentDestinationFs();
    if (!fs)
        return;
    DestinationFs::Result r;
    const int folder = fs->OpenFolder(slash == 0 ? QStringLiteral("/") : path.left(slash), &r);
    if (folder < 0)
        return;
    fs->SetModifiedAt(folder, path.mid(slash + 1), *when);
    fs->Close(folder);
}

} // namespace SavedFileDates
