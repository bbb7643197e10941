/*
 * Decides from an interval and a stored anchor whether a check falls on a given day, and makes the
 * anchor for a save. IsDue reads back the numbers AnchorFor writes: saved on a Wednesday, Weekly
 * stores 3 and is due each Wednesday.
 */
#include "update/UpdateSchedule.h"

QString UpdateSchedule::Daily()
{
    return QStringLiteral("Daily");
}

QString UpdateSchedule::Weekly()
{
    return QStringLiteral("Weekly");
}

QString UpdateSchedule::Monthly()
{
    return QStringLiteral("Monthly");
}

bool UpdateSchedule::IsDue(const QString &interval, const QString &anchor, const QDate &today)
{
    if (interval == Daily())
        return true;
    // A stored anchor that is no number reads as 0 and matches no day.
    const int day = anchor.toInt();
    if (interval == Weekly())
        return day == today.dayOfWeek();
    if (interval == Monthly())
        return day == today.day();
    return false;
}

QString UpdateSchedule::AnchorFor(const QString &interval, const QDate &today)
{
    if (interval == Weekly())
        return QString::number(today.dayOfWeek());
    if (interval == Monthly())
        return QString::number(today.day());
    // Not a number, but IsDue answers for Daily before it reads the anchor.
    if (interval == Daily())
        return Daily();
    return QString();
}
