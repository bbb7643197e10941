/*
 * Keeps the update options in the user's settings. Each call opens its own QSettings object, which
 * writes pending changes back when it is destroyed at the end of the call. The anchor comes from
 * UpdateSchedule, so that its IsDue can read it later.
 */
#include "update/UpdateSettingsStore.h"

#include "update/UpdateSchedule.h"

#include <QSettings>

#include <memory>

namespace {

const char *const kInterval = "UpdateInterval";
const char *const kCheck = "CheckForUpdate";
const char *const kAnchor = "LastUpdateCheck";

std::unique_ptr<QSettings> OpenStore()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("vantrel"),
                                       QStringLiteral("KWUZPreferences"));
}

} // namespace

void UpdateSettingsStore::WriteDefaults(const QDate &today)
{
    const auto owned = OpenStore();
    QSettings &store = *owned;
    // Presence is tested, not content: Save stores an empty interval when checks are switched off,
    // and testing for empty text would switch them on again here.
    if (store.contains(QLatin1String(kInterval)))
        return;
    store.setValue(QLatin1String(kInterval), UpdateSchedule::Weekly());
    store.setValue(QLatin1String(kCheck), true);
    // The same number AnchorFor gives for Weekly, so a check is due on the very day the defaults
    // are written.
    store.setValue(QLatin1String(kAnchor), QString::number(today.dayOfWeek()));
}

UpdateSettingsStore::Options UpdateSettingsStore::Read()
{
    const auto owned = OpenStore();
    QSettings &store = *owned;
    Options options;
    options.CheckForUpdate = store.value(QLatin1String(kCheck), false).toBool();
    options.Interval = store.value(QLatin1String(kInterval)).toString();
    options.Anchor = store.value(QLatin1String(kAnchor)).toString();
    return options;
}

void UpdateSettingsStore::Save(bool checkForUpdate, const QString &interval, const QDate &today)
{
    const auto owned = OpenStore();
    QSettings &store = *owned;
    if (!checkForUpdate) {
        store.setValue(QLatin1String(kInterval), QString());
        store.setValue(QLatin1String(kCheck), false);
        return;
    }
    store.setValue(QLatin1String(kInterval), interval);
    store.setValue(QLatin1String(kCheck), true);
    const QString anchor = UpdateSchedule::AnchorFor(interval, today);
    // An unknown interval has no anchor, so the one already stored stays.
    if (!anchor.isEmpty())
        store.setValue(QLatin1String(kAnchor), anchor);
}
