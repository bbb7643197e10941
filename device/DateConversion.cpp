/*
 * Turns stored timestamps and capture-date texts into calendar dates. The DOS, exFAT and file time
 * conversions and DateStringToDate fill a caller's record and leave at once when it is null; exFAT
 * only splits its value and hands the halves to the DOS rules. DateStringToCFDate recognises its
 * formats by length and dot position, completes two-digit years through WithCentury, then lets Qt
 * check the date.
 */
#include "device/DateConversion.h"

#include <QLocale>

#include <cstring>

void DosDateTimeToDate(DATETIMEREC *record, quint32 dosTime, quint32 dosDate)
{
    if (!record)
        return;
    const quint32 date = dosDate & 0xFFFF;
    const quint32 time = dosTime & 0xFFFF;
    // Day is bits 0 to 4, month bits 5 to 8, year the rest: 0x5A21 gives day 1, month 1, year 1980
    // + 45 = 2025.
    record->Day = quint16(date & 0x1F);
    quint32 month = (date >> 5) & 0x0F;
    record->Month = quint16((month >= 1 && month <= 12) ? month : 12);
    const quint32 year = 1980 + (date >> 9);
    record->Year = quint16(year >= 10000 ? 0 : year);
    const quint32 hour = time >> 11;
    record->Hour = quint16(hour > 23 ? 0 : hour);
    const quint32 minute = (time >> 5) & 0x3F;
    record->Minute = quint16(minute > 59 ? 0 : minute);
    // Seconds are stored in steps of two, so stored values 30 and 31 come out as 60 and 62 and
    // become 0.
    const quint32 second = 2 * (time & 0x1F);
    record->Second = quint16(second > 59 ? 0 : second);
}

void ExFatTimestampToDate(DATETIMEREC *record, quint32 timestamp)
{
    DosDateTimeToDate(record, timestamp & 0xFFFF, timestamp >> 16);
}

namespace {

// Truncates towards zero to an unsigned 32-bit number, negatives raised to 0.
quint32 Whole(float v)
{
    // Written as a negated test so that NaN also gives 0.
    if (!(v > 0.0f))
        return 0;
    // Converting a float beyond the 32-bit range is undefined in C++, so large values are capped
    // first.
    if (v >= 4294967295.0f)
        return 0xFFFFFFFFu;
    return quint32(v);
}

} // namespace

void FileTimeToDate(DATETIMEREC *record, quint32 ignored, quint32 highWord)
{
    Q_UNUSED(ignored);
    if (!record)
        return;
    // Julian-day arithmetic in single precision, step by step: the day
    // boundaries that the stored dates were made with depend on it.
    const float z = float(highWord) / 201.16632f - 1524.5f + 2307338.0f + 0.5f;
    const quint32 alpha = Whole((z - 1867216.25f) / 36524.25f);
    const float b = z + 1.0f + float(alpha) - float(alpha / 4) + 1524.0f;
    const quint32 c = Whole((b - 122.1f) / 365.25f);
    const quint32 d = Whole(float(c) * 365.25f);
    const float bRest = b - float(d);
    const quint32 e = Whole(bRest / 30.6001f);
    // Here e runs from 4 for March to 15 for February, so January and February belong to the year
    // count c of the year before. A highWord of 0 gives c = 6316 and e = 14, hence month 1 of
    // 1601.
    const quint32 month = e < 14 ? e - 1 : e - 13;
    const quint32 year = (month == 1 || month == 2) ? c - 4715 : c - 4716;
    quint16 day = quint16(Whole(bRest - float(Whole(float(e) * 30.6001f))));
    if (day <= 28)
        ++day;
    record->Year = quint16(year);
    record->Month = quint16(month);
    record->Day = day;
    record->Hour = 0;
    record->Minute = 0;
    record->Second = 0;
}

namespace {

// Two-digit years fall in the window from 80 years back to 20 years ahead of
// today, as a date formatter takes them.
QString WithCentury(const QString &twoDigitYearText)
{
    // If this year is 2025, "45" stays 2045 and "46" becomes 1946. The second branch matters late
    // in a century: in 2085, "05" becomes 2105. Text that is not a number is still rejected by the
    // caller's digit check.
    const int yy = twoDigitYearText.left(2).toInt();
    const int thisYear = QDate::currentDate().year();
    int year = (thisYear / 100) * 100 + yy;
    if (year > thisYear + 20)
        year -= 100;
    else if (year <= thisYear - 80)
        year += 100;
    return QString::number(year / 100) + twoDigitYearText;
}

} // namespace

std::optional<QDateTime> DateStringToCFDate(const QByteArray &text)
{
    QString value = QString::fromLatin1(text);
    QString digits;
    QString format;
    if (value.size() == 15 && value.at(12) == QLatin1Char('.')) {
        digits = QString(value).remove(12, 1);
        format = QStringLiteral("yyyyMMddHHmmss");
    } else if (value.size() == 12) {
        digits = value;
        format = QStringLiteral("yyyyMMddHHmm");
    } else if (value.size() == 13 && value.at(10) == QLatin1Char('.')) {
        digits = WithCentury(QString(value).remove(10, 1));
        format = QStringLiteral("yyyyMMddHHmmss");
    } else if (value.size() == 10) {
        digits = WithCentury(value);
        format = QStringLiteral("yyyyMMddHHmm");
    }
    if (!format.isEmpty()) {
        bool numeric = true;
        for (QChar ch : digits)
            numeric = numeric && ch.isDigit();
        const QDateTime parsed = numeric ? QLocale::c().toDateTime(digits, format) : QDateTime();
        // A date that cannot exist, such as month 13, falls through and ends as no date.
        if (parsed.isValid())
            return parsed; // local time
    }
    if (value.compare(QLatin1String("-now"), Qt::CaseInsensitive) == 0)
        return QDateTime::currentDateTime();
    return std::nullopt;
}

std::optional<QDateTime> DateStringToCFDate(const char *text)
{
    if (!text)
        return std::nullopt;
    return DateStringToCFDate(QByteArray(text, qsizetype(std::strlen(text))));
}

void DateStringToDate(DATETIMEREC *record, const QString &text)
{
    if (!record)
        return;
    // mid() past the end gives an empty string, which fails to convert, so "20250102" fills the
    // date and leaves the time at 0.
    auto part = [&text](int from, int length) -> quint16 {
        bool ok = false;
        const uint v = text.mid(from, length).toUInt(&ok, 10);
        return ok ? quint16(v) : 0;
    };
    record->Year = part(0, 4);
    record->Month = part(4, 2);
    record->Day = part(6, 2);
    record->Hour = part(8, 2);
    record->Minute = part(10, 2);
    record->Second = part(12, 2);
}
