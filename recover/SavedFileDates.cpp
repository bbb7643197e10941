#include "recover/SavedFileDates.h"

#include "device/DateConversion.h"
#include "platform/DestinationFs.h"
#include "formats/tagNTDIR.h"

namespace SavedFileDates {

namespace {

// "yyyyMMddHHmm": the text the date parser takes; seconds are not carried.
QByteArray DateText(const DATETIMEREC &d)
{
    return QStringLiteral("%1%2%3%4%5")
        .arg(d.Year)
        .arg(d.Month, 2, 10, QLatin1Char('0'))
        .arg(d.Day, 2, 10, QLatin1Char('0'))
        .arg(d.Hour, 2, 10, QLatin1Char('0'))
        .arg(d.Minute, 2, 10, QLatin1Char('0'))
        .toLatin1();
}

} // namespace

std::optional<QDateTime> FromEntry(const tagNTDIR &record, DateWords words)
{
    DATETIMEREC d;
    switch (words) {
    case DateWords::FileTime: {
        // 100 ns units since 1601-01-01 UTC; 0 (and anything before 1970) is no date.
        constexpr quint64 unitsTo1970 = 116444736000000000ull;
        const quint64 fileTime = (quint64(record.ModifiedDate) << 32) | record.ModifiedTime;
        if (fileTime <= unitsTo1970)
            return std::nullopt;
        return QDateTime::fromSecsSinceEpoch(qint64((fileTime - unitsTo1970) / 10000000ull), Qt::UTC);
    }
    case DateWords::ExFat:
        ExFatTimestampToDate(&d, record.ModifiedDate);
        break;
    case DateWords::Dos:
        DosDateTimeToDate(&d, record.ModifiedTime, record.ModifiedDate);
        break;
    }
    return DateStringToCFDate(DateText(d));
}

std::optional<QDateTime> FromText(const QByteArray &text)
{
    if (text.isEmpty())
        return std::nullopt;
    DATETIMEREC d;
    DateStringToDate(&d, QString::fromLatin1(text));
    return DateStringToCFDate(DateText(d));
}

void ApplyToPath(const QString &path, const std::optional<QDateTime> &when)
{
    if (!when || !when->isValid())
        return;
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
