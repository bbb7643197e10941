#pragma once

#include "app/imaging/ImagingLook.h"
#include "widgets/TaskWindow.h"

class GlobalApp;

// What the imaging source and progress windows share: the toolbar, the
// Preferences and Help buttons, going back, and the shared geometry record
// kept up to date while the window is shown. Escape does not close them.
class ImagingTaskWindow : public TaskWindow
{
    Q_OBJECT

public:
    ImagingTaskWindow(GlobalApp &app, const QString &objectName, QWidget *parent);
    ~ImagingTaskWindow() override;

    QPushButton *BackButton = nullptr, *RunButton = nullptr, *PreferencesButton = nullptr, *HelpButton = nullptr;

public slots:
    void OnPreferences();
    void OpenHelp();
    void OnBack();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    GlobalApp &m_app;
};
