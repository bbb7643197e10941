#pragma once

#include <QDate>
#include <QString>

// The update options in the user's settings (organisation "vantrel",
// application "KWUZPreferences", whatever product type was read at start):
// "UpdateInterval", "CheckForUpdate" and "LastUpdateCheck".
class UpdateSettingsStore
{
public:
    struct Options
    {
        bool CheckForUpdate = false;  // absent reads as false
        QString Interval;             // "UpdateInterval"; empty while checks are off
        QString Anchor;               // "LastUpdateCheck"
    };

    // Writes "Weekly", true and today's weekday when the store holds no
    // "UpdateInterval" at all; an existing entry, empty or not, is kept.
    static void WriteDefaults(const QDate &today);
    static Options Read();
    // With checks on: the interval, true and the anchor of the interval for
    // today (see UpdateSchedule::AnchorFor; none for an unknown text). With
    // checks off: an empty interval and false; the anchor stays.
    static void Save(bool checkForUpdate, const QString &interval, const QDate &today);
};
