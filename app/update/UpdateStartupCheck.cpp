/*
 * Runs the check of a program start: sets how to quit, has missing defaults written, and creates a
 * hidden QCheckUpdate only when the schedule says so.
 */
#include "app/update/UpdateStartupCheck.h"

#include "app/update/QCheckUpdate.h"
#include "app/update/UpdateHookup.h"
#include "update/UpdateSchedule.h"
#include "update/UpdateSettingsStore.h"

#include <QPointer>
#include <QWidget>

QCheckUpdate *UpdateStartupCheck::Run(QWidget *startWindow)
{
    // The QPointer turns null when the window is destroyed, and quitting then does nothing.
    UpdateHookup::SetQuitProgram([window = QPointer<QWidget>(startWindow)] {
        if (window)
            window->close();
    });
    return RunScheduled(startWindow, UpdateHookup::ProgramContext());
}

QCheckUpdate *UpdateStartupCheck::RunScheduled(QWidget *parent, const UpdateContext &context)
{
    const QDate today = context.Today ? context.Today() : QDate::currentDate();
    // Comes before Read, so that a first start already reads the defaults.
    UpdateSettingsStore::WriteDefaults(today);
    const UpdateSettingsStore::Options options = UpdateSettingsStore::Read();
    if (!UpdateSchedule::IsDue(options.Interval, options.Anchor, today))
        return nullptr;
    auto *check = new QCheckUpdate(parent, context, false);
    check->hide();
    return check;
}
