#include "device/FormatSizeText.h"

#include "device/VOLUMEINFO.h"

#include <QCoreApplication>

#include <cmath>

QString CutSizeNumber(double value, int significantDigits)
{
    QString text;
    if (value >= std::pow(10.0, significantDigits)) {
        // Too large for the digits without an exponent: whole number and two decimals.
        text = QString::number(value, 'f', 2);
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    } else {
        text = QStringLiteral("%1").arg(value, 0, 'g', significantDigits);
    }
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point >= 0 && text.size() > point + 3)
        text.truncate(point + 3);
    return text;
}

QString FormatSizeText(quint64 sectorCount, quint32 bytesPerSector)
{
    const unsigned __int128 bytes = static_cast<unsigned __int128>(sectorCount) * bytesPerSector;
    const unsigned __int128 tb = static_cast<unsigned __int128>(1) << 40;
    double value;
    const char *unit;
    if (bytes >= tb) {
        value = double(bytes) / double(tb);
        unit = " TB";
    } else if (bytes >= (1u << 30)) {
        value = double(bytes) / double(1u << 30);
        unit = " GB";
    } else if (bytes >= (1u << 20)) {
        value = double(bytes) / double(1u << 20);
        unit = " MB";
    } else {
        value = double(bytes) / 1024.0;
        unit = " KB";
    }
    const QString text = CutSizeNumber(value, 8) + QCoreApplication::translate("GlobalApp", unit);
    return QString::fromLatin1(text.toLatin1().left(VOLUMEINFO::SizeTextBytes - 1));
}
