/*
 * Turns byte counts into the texts of the results views. Scale picks the unit and divides,
 * CutNumber writes the number, and the unit is translated and appended.
 */
#include "results/views/SizeTexts.h"

#include <QCoreApplication>

namespace {

struct Scaled
{
    double Value;
    const char *Unit;
};

// A count equal to a unit already uses it: 1,073,741,824 is 1 GB, one byte less is counted in MB.
Scaled Scale(qint64 bytes)
{
    if (bytes >= (qint64(1) << 30))
        return {double(bytes) / double(qint64(1) << 30), " GB"};
    if (bytes >= (qint64(1) << 20))
        return {double(bytes) / double(qint64(1) << 20), " MB"};
    return {double(bytes) / double(qint64(1) << 10), " KB"};
}

QString Unit(const char *unit)
{
    return QCoreApplication::translate("ScanResults", unit);
}

} // namespace

namespace SizeTexts {

QString CutNumber(double value, int significantDigits)
{
    QString text = QStringLiteral("%1").arg(value, 0, 'g', significantDigits);
    if (text.contains(QLatin1Char('e'))) {
        // Past the digits 'g' switches to an exponent: write the rounded
        // value out in full instead.
        text = QString::number(text.toDouble(), 'f', 0);
    }
    // Cut, not rounded: 976.5625 becomes 976.56. A shorter text such as 976.6 or 1 stays as it is,
    // with no zeros added.
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point >= 0 && text.size() > point + 3)
        text.truncate(point + 3);
    return text;
}

QString GetSizeText(qint64 bytes)
{
    const Scaled s = Scale(bytes);
    return CutNumber(s.Value, 8) + Unit(s.Unit);
}

QString GetVolumeSizeText(qint64 bytes)
{
    return GetSizeText(bytes);
}

QString GetTotalFoundText(qint64 bytes, int files, int folders)
{
    const Scaled s = Scale(bytes);
    QString text = QCoreApplication::translate("QObject", "Total ");
    // Rounding to four digits comes before the cut: 1,048,575 bytes give "1024 KB" here, but
    // "1023.99 KB" in GetSizeText.
    text += CutNumber(s.Value, 4) + QCoreApplication::translate("QObject", s.Unit);
    text += QCoreApplication::translate("QObject", " in ") + QString::number(files)
            + QCoreApplication::translate("QObject", " File(s)");
    text += QCoreApplication::translate("QObject", " in ") + QString::number(folders)
            + QCoreApplication::translate("QObject", " Folder(s)");
    return text;
}

} // namespace SizeTexts
