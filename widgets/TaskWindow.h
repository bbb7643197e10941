#pragma once

#include <QMainWindow>

// A window the start window or the results window opens through the window
// registry (WindowRegistry): Create Image, Resume Recovery, Preferences,
// Advanced Settings. The opener shows it where it stands itself, asks it to
// prepare its first page, and comes back when it signals OnGoBack().
class TaskWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit TaskWindow(QWidget *parent = nullptr);
    ~TaskWindow() override;

    // Puts the window on its first page before it is shown (the start of a
    // task, the general page of the preferences).
    virtual void ResetPage();

signals:
    // The user leaves the window for the one that opened it.
    void OnGoBack();

public slots:
    // Disk changes, relayed by the start-up dialog while the window may be
    // hidden: the list of disks is about to change, then reload it.
    virtual void OnWidgetDisable();
    virtual void OnLoadingDrive();
};
