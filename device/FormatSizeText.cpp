#include "device/FormatSizeText.h"

#include "device/VOLUMEINFO.h"

#include <QCoreApplication>

QString CutSizeNumber(double value, int significantDigits)
{
    QString text = value >= 10000.0 ? QString::number(value, 'f', 2)
                                    : QStringLiteral("%1").arg(value, 0, 'g', significantDigits);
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
