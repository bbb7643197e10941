/*
 * Decodes stored numbers byte by byte and builds the texts by which found files are named. The
 * functions keep no state; results go back by value, into the caller's infoText or into the
 * record. The capture date takes the longest path: its bytes are stripped to digits, parsed,
 * printed in a fixed layout and parsed again by Qt as a check before they are shown.
 */
#include "formats/ParserHelpers.h"

#include "device/DateConversion.h"
#include "formats/tagNTDIR.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <cstring>

namespace {
constexpr int kMaxText = 32;
}

quint32 ParserHelpers::ReadUInt32(const void *p, bool bigEndian)
{
    if (!p)
        return 0;
    const uchar *b = static_cast<const uchar *>(p);
    // Each byte is widened before the shift, as a promoted int would overflow for a top byte of
    // 0x80 or more. The bytes 12 34 56 78 read as 0x12345678 or 0x78563412.
    return bigEndian ? quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3]
                     : quint32(b[3]) << 24 | quint32(b[2]) << 16 | quint32(b[1]) << 8 | b[0];
}

int ParserHelpers::ReadInt16(const void *p, bool bigEndian)
{
    if (!p)
        return 0;
    const uchar *b = static_cast<const uchar *>(p);
    const quint16 v = bigEndian ? quint16(b[0] << 8 | b[1]) : quint16(b[1] << 8 | b[0]);
    return int(qint16(v));
}

quint64 ParserHelpers::TiffValueBytes(quint16 type)
{
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
    }
}

bool ParserHelpers::IsJpegOpeningMarker(quint8 m)
{
    return (m >= 0xE0 && m <= 0xEF && m != 0xE1) || m == 0xFE;
}

QString ParserHelpers::FormatDuration(quint32 seconds)
{
    if (seconds == 0)
        return QString();
    // 3725 seconds give 01:02:05. Hours are not wrapped into days, so 360000 gives 100:00:00.
    const quint32 h = seconds / 3600, m = (seconds % 3600) / 60, s = seconds % 60;
    return QStringLiteral("%1:%2:%3")
        .arg(h, 2, 10, QLatin1Char('0'))
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'));
}

int ParserHelpers::GetTextLength(const char *text, int available)
{
    // One stands for the terminating zero alone, so a caller that subtracts it gets an empty text.
    if (!text)
        return 1;
    const int n = qMin(available, kMaxText);
    for (int i = 0; i < n; ++i) {
        if (text[i] == 0)
            return i + 1;
    }
    // Without a zero the terminator is still counted: 10 bytes give 11, but 32 give 32.
    return qMin(n + 1, kMaxText);
}

QByteArray ParserHelpers::TextUpToZero(const QByteArray &bytes)
{
    const int zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}

void ParserHelpers::SetCaptureDateText(QString &infoText, tagNTDIR *record, const QByteArray &storedDate)
{
    infoText.clear();
    AppendCaptureDateText(infoText, record, storedDate);
}

void ParserHelpers::AppendCaptureDateText(QString &infoText, tagNTDIR *record, const QByteArray &storedDate)
{
    // The digits of the stored date, without its separators: at most 31 of
    // the first 32 bytes, up to the terminating zero.
    const int room = GetTextLength(storedDate.constData(), int(storedDate.size())) - 1;
    QByteArray digits;
    for (int i = 0; i < storedDate.size() && i < kMaxText && storedDate[i] != 0; ++i) {
        const char ch = storedDate[i];
        if (ch == ' ' || ch == '-' || ch == ':')
            continue;
        if (digits.size() >= room)
            break;
        digits.append(ch);
    }
    if (record)
        record->SetDateText(digits);

    DATETIMEREC d;
    DateStringToDate(&d, QString::fromLatin1(digits));
    const QString printed = QString::asprintf("%.2d%.2d%d %.2d%.2d%.2d", int(d.Month), int(d.Day), int(d.Year),
                                              int(d.Hour), int(d.Minute), int(d.Second));
    // A stored 2008:05:17 14:30:00, once parsed, prints as 05172008 143000 and is shown as (May
    // 17, 2008 02-30 PM).
    const QDate date = QDate::fromString(printed.left(8), QStringLiteral("MMddyyyy"));
    const QTime time = QTime::fromString(printed.mid(9), QStringLiteral("hhmmss"));
    QString shown;
    // Two-digit fields, a four-digit year and the space make 15 characters; a year of another
    // length would shift the cuts above.
    if (printed.size() == 15 && printed[8] == QLatin1Char(' ') && date.isValid() && time.isValid())
        shown = QLocale::c().toString(QDateTime(date, time, Qt::UTC), QStringLiteral("MMM dd, yyyy hh:mm AP"));
    infoText += QLatin1Char('(') + shown + QLatin1Char(')');
    // Runs over the whole text, so colons in what stood there before are replaced too.
    infoText.replace(QLatin1Char(':'), QLatin1Char('-'));
}

void ParserHelpers::AppendDimensionText(QString &infoText, int width, int height)
{
    infoText += QStringLiteral("(%1x%2)").arg(width).arg(height);
}


void ParserHelpers::DropPreviewsPast(tagNTDIR *record, quint64 maxEnd)
{
    // With maxEnd 1000, 100 bytes at 900 stay and 101 are cleared; offset and length go together,
    // so no half range is left.
    if (!RangeFits(record->Preview1Offset, record->Preview1Length, maxEnd)) {
        record->Preview1Offset = 0;
        record->Preview1Length = 0;
    }
    if (!RangeFits(record->Preview2Offset, record->Preview2Length, maxEnd)) {
        record->Preview2Offset = 0;
        record->Preview2Length = 0;
    }
}
