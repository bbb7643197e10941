#pragma once

#include <QDate>
#include <QString>

#include <functional>

// Today's date as the program sees it; tests hand in a fixed one.
using UpdateClock = std::function<QDate()>;

// When the start-up update check runs. The interval is the text stored under
// "UpdateInterval" ("Daily", "Weekly" or "Monthly"; anything else, the empty
// text of switched-off checks included, never runs); the anchor is the text
// stored under "LastUpdateCheck" when the settings were last saved.
class UpdateSchedule
{
public:
    static QString Daily();
    static QString Weekly();
    static QString Monthly();

    // True when a check is due today: every day for "Daily", on the anchor's
    // weekday (1 Monday to 7 Sunday) for "Weekly", on the anchor's day of the
    // month for "Monthly" (so a month without that day has no check).
    static bool IsDue(const QString &interval, const QString &anchor, const QDate &today);

    // The anchor a save on the given day writes for the interval: the weekday
    // number, the day of the month, or "Daily"; empty when none is written.
    static QString AnchorFor(const QString &interval, const QDate &today);
};
