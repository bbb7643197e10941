// The date a saved file gets, built from the fields its file system keeps:
// FAT to its 2-second step in local time, exFAT to 10 ms with or without its
// UTC offset, NTFS to 100 ns, capture texts to the second. Read in Berlin, so
// local time differs from UTC (by one hour in winter, two in summer).

#include "recover/SavedFileDates.h"

#include "device/DateConversion.h"
#include "device/ExFatTimeExtra.h"
#include "device/LocalClock.h"
#include "formats/tagNTDIR.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

using Words = SavedFileDates::DateWords;

// Packs a FAT date: day in bits 0 to 4, month in bits 5 to 8, years since 1980 from bit 9 up. 11
// May 2019 gives 39 << 9 | 5 << 5 | 11 = 0x4EAB. The fields aren't checked, which lets the cases
// below pack day 0 and 30 February.
quint32 DosDate(int y, int m, int d)
{
    return quint32(((y - 1980) << 9) | (m << 5) | d);
}

// The seconds field counts 2-second steps, so 10 stands for 20 s and 29 for 58 s. Its five bits
// can also hold 30, an impossible 60 s.
quint32 DosTime(int h, int m, int secondsField)
{
    return quint32((h << 11) | (m << 5) | secondsField);
}

// The date goes in the upper 16 bits and the time in the lower 16, each packed as FAT does.
quint32 ExFatStamp(int y, int mo, int d, int h, int mi, int secondsField)
{
    return (DosDate(y, mo, d) << 16) | DosTime(h, mi, secondsField);
}

// Wrapped in an optional so an expected date and "no date" (nullopt) compare the same way. The
// first second of 1970 is a real stamp of 0 s, not a missing one.
std::optional<FileStamp> Utc(int y, int mo, int d, int h, int mi, int s, quint32 ns = 0)
{
    FileStamp stamp;
    stamp.Seconds = QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toSecsSinceEpoch();
    stamp.Nanoseconds = ns;
    return stamp;
}

// 100 ns units from 1 January 1601, where FILETIME starts, to 1 January 1970.
constexpr quint64 UnitsTo1970 = 116444736000000000ull;

// The second argument is the part below a second in 100 ns units: 1234567 comes back as 123456700
// ns.
quint64 FileTime(qint64 unixSeconds, quint32 units)
{
    return UnitsTo1970 + quint64(unixSeconds) * 10000000ull + units;
}

// What the two words hold depends on the kind: date and time for Dos, timestamp and packed extras
// for ExFat, upper and lower 32 bits of one 64-bit value for FileTime.
struct EntryCase
{
    const char *what;
    Words words;
    quint32 dateWord;
    quint32 timeWord;
    std::optional<FileStamp> expected;
};

} // namespace

// How a failed expectation shows a date.
static void PrintTo(const FileStamp &s, std::ostream *os)
{
    *os << s.Seconds << " s + " << s.Nanoseconds << " ns";
}

TEST(SavedFileDates, EntryDatesAreBuiltFromTheirFields)
{
    // 1557569421 is 11 May 2019, 10:10:21 UTC.
    const quint64 ntfs = FileTime(1557569421, 1234567);
    // One second before 1970, the nearest whole second that must give no date.
    const quint64 before1970 = UnitsTo1970 - 10000000ull;
    // In the exFAT offset byte 0x80 marks it valid and the low seven bits are signed quarter
    // hours: 0xEC holds 0x6C, 108 - 128 = -20 quarters or UTC-5, so 5:10 local is 10:10 UTC. The
    // 10 ms count adds to the even second: 20 s and 199 make 21.99 s.
    const EntryCase cases[] = {
        // FAT: local time, seconds in 2-second steps.
        {"FAT summer time", Words::Dos, DosDate(2019, 5, 11), DosTime(10, 10, 10), Utc(2019, 5, 11, 8, 10, 20)},
        {"FAT winter time", Words::Dos, DosDate(2019, 1, 11), DosTime(10, 10, 10), Utc(2019, 1, 11, 9, 10, 20)},
        {"FAT odd second kept as the even one before", Words::Dos, DosDate(2019, 5, 11), DosTime(10, 10, 29),
         Utc(2019, 5, 11, 8, 10, 58)},
        {"FAT seconds field 30 (60 s) counts as 0", Words::Dos, DosDate(2019, 5, 11), DosTime(10, 10, 30),
         Utc(2019, 5, 11, 8, 10, 0)},
        {"FAT leap day", Words::Dos, DosDate(2020, 2, 29), DosTime(23, 59, 29), Utc(2020, 2, 29, 22, 59, 58)},
        {"FAT zero words", Words::Dos, 0, 0, std::nullopt},
        {"FAT day 0", Words::Dos, DosDate(2019, 5, 0), DosTime(10, 10, 10), std::nullopt},
        {"FAT 30 February", Words::Dos, DosDate(2019, 2, 30), DosTime(10, 10, 10), std::nullopt},
        // exFAT: the timestamp, its 10 ms count and its UTC offset.
        {"exFAT without offset is local time", Words::ExFat, ExFatStamp(2019, 5, 11, 10, 10, 10), 0,
         Utc(2019, 5, 11, 8, 10, 20)},
        {"exFAT 10 ms count of 199", Words::ExFat, ExFatStamp(2019, 5, 11, 10, 10, 10),
         ExFatTimeExtra::Pack(199, 0), Utc(2019, 5, 11, 8, 10, 21, 990000000)},
        {"exFAT odd second as exfat-fuse writes it, UTC-5", Words::ExFat, ExFatStamp(2019, 5, 11, 5, 10, 10),
         ExFatTimeExtra::Pack(100, 0xEC), Utc(2019, 5, 11, 10, 10, 21)},
        {"exFAT UTC+5:45", Words::ExFat, ExFatStamp(2019, 5, 11, 10, 10, 10), ExFatTimeExtra::Pack(7, 0x80 | 23),
         Utc(2019, 5, 11, 4, 25, 20, 70000000)},
        {"exFAT UTC+0 in winter", Words::ExFat, ExFatStamp(2019, 1, 11, 10, 10, 10), ExFatTimeExtra::Pack(0, 0x80),
         Utc(2019, 1, 11, 10, 10, 20)},
        {"exFAT UTC-16 across midnight", Words::ExFat, ExFatStamp(2019, 12, 31, 23, 0, 0),
         ExFatTimeExtra::Pack(0, 0xC0), Utc(2020, 1, 1, 15, 0, 0)},
        {"exFAT offset without its valid bit is local time", Words::ExFat, ExFatStamp(2019, 5, 11, 10, 10, 10),
         ExFatTimeExtra::Pack(0, 0x6C), Utc(2019, 5, 11, 8, 10, 20)},
        {"exFAT 10 ms count above 199 is left out", Words::ExFat, ExFatStamp(2019, 5, 11, 10, 10, 10),
         ExFatTimeExtra::Pack(250, 0x80), Utc(2019, 5, 11, 10, 10, 20)},
        {"exFAT zero timestamp", Words::ExFat, 0, ExFatTimeExtra::Pack(0, 0x80), std::nullopt},
        // NTFS: a FILETIME in UTC, to 100 ns.
        {"NTFS to 100 ns", Words::FileTime, quint32(ntfs >> 32), quint32(ntfs), Utc(2019, 5, 11, 10, 10, 21, 123456700)},
        {"NTFS zero", Words::FileTime, 0, 0, std::nullopt},
        {"NTFS first moment of 1970", Words::FileTime, quint32(UnitsTo1970 >> 32), quint32(UnitsTo1970),
         Utc(1970, 1, 1, 0, 0, 0)},
        {"NTFS before 1970", Words::FileTime, quint32(before1970 >> 32), quint32(before1970), std::nullopt},
    };
    // A named zone keeps the expected values independent of the zone of the machine running the
    // test.
    LocalClock berlin(QTimeZone("Europe/Berlin"));
    for (const EntryCase &c : cases) {
        tagNTDIR r;
        r.ModifiedDate = c.dateWord;
        r.ModifiedTime = c.timeWord;
        EXPECT_EQ(SavedFileDates::FromEntry(r, c.words, berlin), c.expected) << c.what;
    }
}

// A text carries no offset, so 10:10:21 in May becomes 8:10:21 UTC. Twelve digits mean second 0. A
// second of 75 also gives 0 instead of rolling into the next minute, while a month of 15 discards
// the whole date.
TEST(SavedFileDates, CaptureTextsGiveLocalTimeToTheSecond)
{
    struct TextCase
    {
        const char *text;
        std::optional<FileStamp> expected;
    };
    const TextCase cases[] = {
        {"20190511101021", Utc(2019, 5, 11, 8, 10, 21)},
        {"201905111010", Utc(2019, 5, 11, 8, 10, 0)},
        {"20190511101075", Utc(2019, 5, 11, 8, 10, 0)}, // an impossible second is left out
        {"20191511101021", std::nullopt},
        {"Canon EOS", std::nullopt},
        {"", std::nullopt},
    };
    LocalClock berlin(QTimeZone("Europe/Berlin"));
    for (const TextCase &c : cases)
        EXPECT_EQ(SavedFileDates::FromText(QByteArray(c.text), berlin), c.expected) << c.text;
}
