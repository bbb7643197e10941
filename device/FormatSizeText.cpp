/*
 * Scales a byte count to the largest unit it reaches, writes the number with limited significant
 * digits, cuts it as text and appends the translated unit. Volume sizes, find sizes and scan
 * totals share these steps, and differ in their digit count and in whether terabytes are allowed.
 */
#include "device/FormatSizeText.h"

#include "device/VOLUMEINFO.h"

#include <QCoreApplication>

namespace {

struct Scaled
{
    double Value;
    const char *Unit;
};

Scaled Scale(unsigned __int128 bytes, bool terabytes)
{
    const auto unit = [](int shift) { return static_cast<unsigned __int128>(1) << shift; };
    if (terabytes && bytes >= unit(40))
        return {double(bytes) / double(unit(40)), " TB"};
    if (bytes >= unit(30))
        return {double(bytes) / double(unit(30)), " GB"};
    if (bytes >= unit(20))
        return {double(bytes) / double(unit(20)), " MB"};
    return {double(bytes) / double(unit(10)), " KB"};
}

QString Tr(const char *text)
{
    return QCoreApplication::translate("SizeText", text);
}

} // namespace

QString CutSizeNumber(double value, int significantDigits)
{
    QString text = QString::number(value, 'g', significantDigits);
    // With four digits, 20000 comes out as "2e+04"; it is rewritten as "20000.000000", and the
    // loop and the point check strip that to "20000".
    if (text.contains(QLatin1Char('e'))) {
        // More whole digits than significant ones (or rounded up to them):
        // the whole number, with decimals to be cut below.
        text = QString::number(value, 'f', 6);
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    // Keeps the point and two decimals; a shorter text such as "1.5" is left unpadded.
    if (point >= 0 && text.size() > point + 3)
        text.truncate(point + 3);
    return text;
}

QString SizeText(quint64 bytes, int significantDigits)
{
    const Scaled s = Scale(bytes, false);
    return CutSizeNumber(s.Value, significantDigits) + Tr(s.Unit);
}

QString TotalFoundText(quint64 bytes, quint64 files, quint64 folders)
{
    return Tr("Total ") + SizeText(bytes, 4) + Tr(" in ") + QString::number(files) + Tr(" File(s)") + Tr(" in ")
        + QString::number(folders) + Tr(" Folder(s)");
}

QString FormatSizeText(quint64 sectorCount, quint32 bytesPerSector)
{
    // Widened before multiplying, because a 64-bit count times a 32-bit sector size can overflow
    // 64 bits.
    const Scaled s = Scale(static_cast<unsigned __int128>(sectorCount) * bytesPerSector, true);
    const QString text = CutSizeNumber(s.Value, 8) + Tr(s.Unit);
    return QString::fromLatin1(text.toLatin1().left(VOLUMEINFO::SizeTextBytes - 1));
}
