#pragma once

#include "ui_UpdateSettingsWdgt.h"
#include "update/UpdateContext.h"

#include <QPointer>
#include <QWidget>

class QCheckUpdate;

// The Update page of the preferences: automatic checks on or off, their
// interval, and "Check for updates now". The Preferences window embeds it
// from the window registry (WindowSlot::UpdatePreferences); the page stores
// itself when the window that holds it is hidden (closed or "Close"), and
// SaveSettings is a slot for a window that stores its pages itself. The
// start-up schedule is UpdateStartupCheck's.
class UpdatePreference : public QWidget, private Ui::UpdateSettingsWdgt
{
    Q_OBJECT

public:
    UpdatePreference(QWidget *parent, const UpdateContext &context);

    void WriteDefaultSettings();
    void LoadSettings();

    // The check of the last "Check for updates now".
    QPointer<QCheckUpdate> LastCheckDialog;

    static QString NoUpdatesText();
    static QString CheckFailedText();

public slots:
    void SaveSettings();
    void CheckUpdate();
    void OnCheckUpdateChange(int state);
    void OnNoUpdateAvailable();
    void OnCheckFailed();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    QDate Today() const;

    UpdateContext m_context;
};
