#pragma once

#include "ui_UpdateSettingsWdgt.h"
#include "update/UpdateContext.h"

#include <QPointer>
#include <QWidget>

class QCheckUpdate;

// The Update page of the preferences: automatic checks on or off, their
// interval, and "Check for updates now". It also holds the start-up
// schedule, evaluated once per program start.
class UpdatePreference : public QWidget, private Ui::UpdateSettingsWdgt
{
    Q_OBJECT

public:
    UpdatePreference(QWidget *parent, const UpdateContext &context);

    void WriteDefaultSettings();
    void LoadSettings();
    void SaveSettings();
    // The start-up check: runs RunScheduledUpdateCheck once per program start.
    void CheckUpdateAtStartup();
    // Starts a silent check when the stored interval says today is due;
    // returns it (null when none is due).
    QCheckUpdate *RunScheduledUpdateCheck();

    // The check of the last "Check for updates now".
    QPointer<QCheckUpdate> LastCheckDialog;

    static QString NoUpdatesText();
    static QString CheckFailedText();

public slots:
    void CheckUpdate();
    void OnCheckUpdateChange(int state);
    void OnNoUpdateAvailable();
    void OnCheckFailed();

private:
    QDate Today() const;

    UpdateContext m_context;
    bool m_startupCheckDone = false;
};
