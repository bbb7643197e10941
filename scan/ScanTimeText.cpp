/*
 * Splits a count of seconds into hours, minutes and seconds and joins the non-zero parts with
 * translated unit names and a closing word.
 */
#include "scan/ScanTimeText.h"

#include <QCoreApplication>

QString ScanTimeText::Format(quint64 seconds, const QString &word)
{
    auto tr = [](const char *text) { return QCoreApplication::translate("ScanTimeText", text); };
    QString text;
    // Hours are not capped by a day: 90061 seconds give h = 25, m = 1, s = 1.
    const quint64 h = seconds / 3600, m = (seconds % 3600) / 60, s = seconds % 60;
    if (h)
        text += QString::number(h) + QLatin1Char(' ') + tr("hours") + QLatin1Char(' ');
    if (m)
        text += QString::number(m) + QLatin1Char(' ') + tr("minutes") + QLatin1Char(' ');
    if (s)
        text += QString::number(s) + QLatin1Char(' ') + tr("seconds") + QLatin1Char(' ');
    if (!text.isEmpty())
        text += word;
    return text;
}
