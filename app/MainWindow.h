#pragma once

#include "ui_MainDialog.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>

class CustomButton;
class MyLabel;
class QAction;
class QMenu;
class QPushButton;
class QToolBar;
class TaskWindow;

// The start window: the three task buttons, a description that follows the
// mouse, a tool bar with Preferences and Help, and the menus. Its
// construction also creates the drive window and takes the windows of the
// other tasks from the window registry.
class MainWindow : public QMainWindow, public Ui::MainDialog
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The description texts of the start page.
    static QString DefaultDescription();
    static QString ImagingDescription();
    static QString ResumeDescription();

    // The version record of the update check; written on the first start
    // only (when its store file does not exist yet).
    void WriteVersionRecord();
    static QString VersionStorePath();
    static QString VersionTypeText();

    // Fills g_ConsoleUser, g_UserFolderPrefix and g_DefaultBrowser.
    static void DetectDefaultBrowser();
    static QString QuerySystemVersion();

    // The support addresses of the product property list.
    static QString ReadKnowledgeBaseLink();
    static QString ReadEnquiryLink();
    static QString ReadSupportLink();
    static QString SupportMailUrl();

    // How every task reloads the header file (set by the program start;
    // nothing happens while none is set). The loader gives what to tell the
    // user when the table of file types could not be loaded, empty when it
    // was.
    static void SetHeaderFileLoader(std::function<QString()> loader);
    // Reloads the header file; what the loader said.
    static QString LoadHeaderFile();
    // Reloads the header file before a task; when the table of file types
    // could not be loaded, says so over parent and gives false.
    static bool LoadHeaderFileForTask(QWidget *parent);

    void SaveSharedGeometry();

    CustomButton *RecoverPhotoButton = nullptr;
    CustomButton *CreateImageButton = nullptr;
    CustomButton *ResumeRecoveryButton = nullptr;
    MyLabel *LogoLabel = nullptr;
    // The windows of the other two tasks, from the window registry; null
    // while this program has none (their buttons say so).
    QPointer<TaskWindow> CreateImageWin;
    QPointer<TaskWindow> ResumeRecoveryWin;
    QPushButton *HelpToolButton = nullptr;
    QPushButton *PreferencesToolButton = nullptr;
    QWidget *LeftSpacer = nullptr;
    QWidget *RightSpacer = nullptr;
    QToolBar *MainToolBar = nullptr;
    QAction *HelpTopicsAction = nullptr;
    QAction *AboutAction = nullptr;
    QAction *EmailSupportAction = nullptr;
    QAction *ViewSupportAction = nullptr;
    QAction *SubmitEnquiryAction = nullptr;
    QAction *KnowledgeBaseAction = nullptr;
    QAction *PreferencesAction = nullptr;
    QMenu *ApplicationMenu = nullptr;
    QMenu *HelpMenu = nullptr;

public slots:
    void UpdateWindowTitle();

private slots:
    void OnPreferences();
    void OpenMainHelp();
    void OpenHelp();
    void OnAbout();
    void OnThisPage();
    void OnStartScan();
    void OnCreateImageScan();
    void OnSavedScan();
    void OnDataRecoveryDesc();
    void OnCreateImageDesc();
    void OnResumeRecoveryDesc();
    void OnDataRecoveryLeaveDesc();
    void OnCreateImageLeaveDesc();
    void OnResumeRecoveryLeaveDesc();
    void OnEmailSupport();
    void OnViewSupport();
    void OnGenerateTicket();
    void OnKnowledgeBase();
    // Quit from the application menu: closes the window, which ends the program.
    void OnQuit();

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Hands Quit to every task window as it is shown (see OnQuit).
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateStartupObjects();
    void BuildToolBar();
    void BuildStartPage();
    void ConnectSignals();
    void CreateActionsAndMenus();
    void CentreOnScreen();
    QAction *MakeAction(const QString &text, void (MainWindow::*slot)());

    QAction *m_quitAction = nullptr;
};

// Results of the default-browser detection, read by other windows.
extern QString g_ConsoleUser;
extern QString g_UserFolderPrefix;
extern QString g_DefaultBrowser;
