/*
 * Runs the start window: it builds the toolbar, start page and menus, and hands the user over to
 * the recovery, imaging and resume windows. The constructor obtains those windows first, because
 * the signal connections need them. A task starts by hiding this window and showing the task's
 * window through SharedGeometry; the task window's OnGoBack signal brings this one back. The table
 * of file types comes from a loader set from outside, run at start-up and again when a task is
 * started. Closing this window ends the program through GlobalApp.
 */
#include "app/MainWindow.h"

#include "widgets/AboutDlg.h"
#include "widgets/AppResources.h"
#include "widgets/AppServices.h"
#include "widgets/CustomButton.h"
#include "app/DefaultBrowser.h"
#include "widgets/Look.h"
#include "widgets/MyLabel.h"
#include "app/QWaitClass.h"
#include "widgets/SharedGeometry.h"
#include "widgets/ShippedFiles.h"
#include "results/window/GlobalApp.h"
#include "platform/SystemInfo.h"
#include "platform/UrlOpener.h"
#include "update/VersionRecord.h"

#include "app/PhotoRecoveryWindow.h"
#include "app/update/UpdateStartupCheck.h"
#include "widgets/HelpPages.h"
#include "widgets/KeyboardAccess.h"
#include "widgets/TaskWindow.h"
#include "widgets/WindowRegistry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QToolBar>

// In this file these three are filled by DetectDefaultBrowser, which the constructor calls after
// CreateStartupObjects, so code that runs during that earlier step cannot count on them yet.
QString g_ConsoleUser;
QString g_UserFolderPrefix;
QString g_DefaultBrowser;

namespace {

// The loader is a function-local static, made on the first call, so it can be set or read whatever
// the order in which globals of other files are initialised. It starts empty, and the returned
// reference lets SetHeaderFileLoader replace it.
std::function<QString()> &HeaderFileLoader()
{
    static std::function<QString()> loader;
    return loader;
}

// Leaving out the disabled image leaves out its rule as well. The three main paths go in through
// one arg() call, so a percent sign inside a path is not taken for another place marker.
QString BorderImages(const QString &normal, const QString &hover, const QString &pressed,
                     const QString &disabled = QString())
{
    QString sheet = QStringLiteral("QPushButton{border-image: url(%1)}"
                                   "QPushButton:hover { border-image: url(%2)}"
                                   "QPushButton:pressed { border-image: url(%3);}")
                        .arg(normal, hover, pressed);
    if (!disabled.isEmpty())
        sheet += QStringLiteral("QPushButton:disabled { border-image: url(%1);}").arg(disabled);
    return sheet;
}

// The image name selects three resources by suffix: "CreateImage" gives img_CreateImage.png,
// img_CreateImageHover.png and img_CreateImagePressed.png, and all three must exist under that
// naming. The button has no parent yet; the page's layout gives it one.
CustomButton *MakeTaskButton(int width, int height, const QString &image)
{
    auto *button = new CustomButton(nullptr);
    button->setFixedSize(width, height);
    button->setCursor(Qt::PointingHandCursor);
    const QString base = QStringLiteral(":/images/Resources/img_%1").arg(image);
    button->setStyleSheet(BorderImages(base + QStringLiteral(".png"), base + QStringLiteral("Hover.png"),
                                       base + QStringLiteral("Pressed.png")));
    return button;
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    AppResources::Ensure();
    setupUi(this);
    Look::AdoptFormFonts(this);
    Look::SetColourRoles(this, {QPalette::Base, QPalette::Window}, QColor(250, 250, 250));
    // The order of these steps matters: ConnectSignals needs the task windows obtained here as
    // well as the buttons made by BuildToolBar and BuildStartPage, so it has to follow all three.
    CreateStartupObjects();
    BuildToolBar();
    BuildStartPage();
    ConnectSignals();
    DetectDefaultBrowser();
    CreateActionsAndMenus();
    // The default context menu of a QMainWindow lists its toolbars and would let the user hide the
    // one with Preferences and Help.
    setContextMenuPolicy(Qt::NoContextMenu);
    // An existing record is left as it is, so the initial one is written just on a start that
    // finds none.
    if (!VersionRecord::Exists())
        WriteVersionRecord();
    CentreOnScreen();
    UpdateWindowTitle();
    // Changing the window flags hides a widget that is already shown, so this belongs in the
    // constructor, before anyone shows the window.
    setWindowFlags(Qt::Dialog | Qt::WindowMinimizeButtonHint);
    KeyboardAccess::Enable(this);
}

MainWindow::~MainWindow() = default;

void MainWindow::CreateStartupObjects()
{
    GlobalApp &app = GlobalApp::Instance();
    // The readers of file systems are made per scan by the session
    // (VolumeScannerRegistry); the windows of later tasks come from the
    // window registry and are missing while nothing registered them.
    app.RecoveryWindow = new PhotoRecoveryWindow(nullptr);
    app.RecoveryWindow->setVisible(false);
    CreateImageWin = WindowRegistry::Window(WindowSlot::CreateImage);
    ResumeRecoveryWin = WindowRegistry::Window(WindowSlot::ResumeRecovery);
    TaskWindow *preferences = WindowRegistry::Window(WindowSlot::Preferences);
    TaskWindow *advanced = WindowRegistry::Window(WindowSlot::AdvancedSettings);
    // The returned problem text is dropped on purpose of continuing: a table that fails to load
    // does not keep the program from starting, and LoadHeaderFileForTask loads it again and
    // reports the problem when a task is chosen.
    LoadHeaderFile();
    if (advanced)
        advanced->hide();
    if (preferences)
        preferences->hide();
    UpdateStartupCheck::Run(this);

    // Disk changes reach the drive-selection and imaging windows through
    // the start-up dialog, even while those windows are hidden.
    if (g_WaitDialog != nullptr) {
        connect(g_WaitDialog, &QWaitClass::WidgetDisable, app.RecoveryWindow, &PhotoRecoveryWindow::OnWidgetDisable);
        connect(g_WaitDialog, &QWaitClass::IntimateToRefreshDrives, app.RecoveryWindow,
                &PhotoRecoveryWindow::OnLoadingDrive);
        if (CreateImageWin) {
            connect(g_WaitDialog, &QWaitClass::WidgetDisable, CreateImageWin, &TaskWindow::OnWidgetDisable);
            connect(g_WaitDialog, &QWaitClass::IntimateToRefreshDrives, CreateImageWin, &TaskWindow::OnLoadingDrive);
        }
    }
}

void MainWindow::BuildToolBar()
{
    MainToolBar = addToolBar(tr("Show ToolBar"));
    MainToolBar->setObjectName(QStringLiteral("MainToolBar"));
    setUnifiedTitleAndToolBarOnMac(true);
    MainToolBar->setIconSize(QSize(43, 25));
    MainToolBar->setMovable(false);
    MainToolBar->setFloatable(false);

    // The two expanding spacers share the free width equally, which keeps the container with the
    // buttons in the middle of the bar. Their height is fixed at 0, so they add nothing to the
    // bar's height.
    LeftSpacer = new QWidget(nullptr);
    LeftSpacer->setFixedHeight(0);
    LeftSpacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    RightSpacer = new QWidget(nullptr);
    RightSpacer->setFixedHeight(0);
    RightSpacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    PreferencesToolButton = new QPushButton(this);
    PreferencesToolButton->setFixedSize(43, 25);
    PreferencesToolButton->setToolTip(tr("Preferences"));
    PreferencesToolButton->setStyleSheet(BorderImages(
        QStringLiteral(":/images/Resources/img_MainSettings.png"),
        QStringLiteral(":/images/Resources/img_MainSettings.png"),
        QStringLiteral(":/images/Resources/img_MainSettingsPressed.png"),
        QStringLiteral(":/images/Resources/img_MainSettingsDisable.png")));
    HelpToolButton = new QPushButton(this);
    HelpToolButton->setFixedSize(43, 25);
    HelpToolButton->setToolTip(tr("Help"));
    HelpToolButton->setStyleSheet(BorderImages(QStringLiteral(":/images/Resources/img_Help.png"),
                                               QStringLiteral(":/images/Resources/img_Help.png"),
                                               QStringLiteral(":/images/Resources/img_Help.png"),
                                               QStringLiteral(":/images/Resources/img_HelpDisable.png")));

    auto *container = new QLabel(nullptr);
    container->setFixedHeight(25);
    // Two buttons of 43 pixels and the gap of 10 make 96. This must change together with the
    // button sizes and the spacing of the box, or the buttons no longer fit.
    container->setFixedWidth(43 + 10 + 43);
    auto *box = new QHBoxLayout(container);
    box->setSpacing(10);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(PreferencesToolButton);
    box->addWidget(HelpToolButton);

    MainToolBar->addWidget(LeftSpacer);
    MainToolBar->addWidget(container);
    MainToolBar->addWidget(RightSpacer);
}

void MainWindow::BuildStartPage()
{
    auto *page = new QWidget(nullptr);
    Look::SetColourRoles(page, {QPalette::WindowText}, QColor(150, 150, 150));

    RecoverPhotoButton = MakeTaskButton(570, 89, QStringLiteral("RecoverData"));
    RecoverPhotoButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    CreateImageButton = MakeTaskButton(273, 60, QStringLiteral("CreateImage"));
    ResumeRecoveryButton = MakeTaskButton(273, 60, QStringLiteral("ResumeRecovery"));

    LogoLabel = new MyLabel(QString(), nullptr);
    LogoLabel->setFixedSize(571, 200);
    LogoLabel->setPixmap(QPixmap(QStringLiteral(":/images/Resources/img_TopLogo.png")));
    LogoLabel->setAlignment(Qt::AlignCenter);

    QFont descFont(QStringLiteral("Lucida Grande"));
    descFont.setPixelSize(13);
    DescLabel->setFont(descFont);
    Look::SetColourRoles(DescLabel, {QPalette::WindowText, QPalette::ButtonText}, QColor(10, 10, 10));
    DescLabel->setText(DefaultDescription());

    auto *content = new QGridLayout;
    content->setContentsMargins(0, 0, 0, 0);
    // Columns 0 and 5 hold no widget and take the spare width, so the columns between them stay
    // together in the middle when the window grows.
    content->setColumnStretch(0, 1);
    content->setColumnStretch(5, 1);
    // These widths are lower limits. The fixed buttons of 273 pixels push columns 1 and 3 beyond
    // 263, so the row needs at least 273 + 25 + 273 = 571 pixels before spacing, which matches the
    // width of the logo above it.
    content->setColumnMinimumWidth(1, 263);
    content->setColumnMinimumWidth(2, 25);
    content->setColumnMinimumWidth(3, 263);
    content->addWidget(LogoLabel, 1, 1, 1, 3, Qt::AlignCenter);
    content->setRowMinimumHeight(1, 200);
    content->addWidget(FirstLine, 2, 1, 1, 3);
    content->setRowMinimumHeight(2, 20);
    content->addWidget(RecoverPhotoButton, 3, 1, 1, 3, Qt::AlignHCenter);
    content->setRowMinimumHeight(3, 100);
    content->addWidget(CreateImageButton, 4, 1, Qt::AlignHCenter);
    content->addWidget(ResumeRecoveryButton, 4, 3, Qt::AlignHCenter);
    content->setRowMinimumHeight(4, 76);
    content->addWidget(SecondLine, 5, 1, 1, 3);
    content->setRowMinimumHeight(5, 20);
    content->setRowMinimumHeight(6, 10);
    auto *descGrid = new QGridLayout;
    descGrid->setContentsMargins(0, 0, 0, 0);
    descGrid->setSpacing(0);
    descGrid->setColumnMinimumWidth(0, 5);
    descGrid->setColumnStretch(0, 0);
    descGrid->addWidget(DescLabel, 0, 1, Qt::AlignHCenter);
    content->addLayout(descGrid, 7, 1, 1, 3, Qt::AlignTop);

    auto *row = new QGridLayout;
    row->setContentsMargins(0, 0, 0, 0);
    auto *leftFill = new QLabel;
    leftFill->setScaledContents(true);
    auto *rightFill = new QLabel;
    rightFill->setScaledContents(true);
    row->addWidget(leftFill, 0, 0);
    row->addLayout(content, 0, 1);
    row->addWidget(rightFill, 0, 2);
    row->setColumnStretch(0, 1);
    row->setColumnStretch(2, 1);

    // The layout is installed on the page before the row is added to it, so the widgets held by
    // the nested layouts become children of the page at that moment. This is also how the buttons
    // and the logo, made without a parent, get an owner.
    auto *outer = new QGridLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addLayout(row, 0, 0);
    // QMainWindow deletes a central widget that was set earlier. FirstLine, SecondLine and
    // DescLabel are not made in this method, so they must have been moved onto the page by the
    // layouts before this call, or they could go with their old parent.
    setCentralWidget(page);
}

void MainWindow::ConnectSignals()
{
    connect(PreferencesToolButton, &QPushButton::clicked, this, &MainWindow::OnPreferences);
    connect(GlobalApp::Instance().RecoveryWindow, &PhotoRecoveryWindow::OnGoBack, this, &MainWindow::OnThisPage);
    // A task window that nothing registered is null and is left out here. Its button is still
    // connected below, and the slot then shows the not-available message.
    for (TaskWindow *task : {CreateImageWin.data(), ResumeRecoveryWin.data()})
        if (task)
            connect(task, &TaskWindow::OnGoBack, this, &MainWindow::OnThisPage);
    connect(RecoverPhotoButton, &QPushButton::clicked, this, &MainWindow::OnStartScan);
    connect(CreateImageButton, &QPushButton::clicked, this, &MainWindow::OnCreateImageScan);
    connect(ResumeRecoveryButton, &QPushButton::clicked, this, &MainWindow::OnSavedScan);
    // Hovering changes nothing but the text of DescLabel: entering a button shows the description
    // of its task, and leaving it puts the default description back.
    connect(RecoverPhotoButton, &CustomButton::MouseEnter, this, &MainWindow::OnDataRecoveryDesc);
    connect(CreateImageButton, &CustomButton::MouseEnter, this, &MainWindow::OnCreateImageDesc);
    connect(ResumeRecoveryButton, &CustomButton::MouseEnter, this, &MainWindow::OnResumeRecoveryDesc);
    connect(RecoverPhotoButton, &CustomButton::MouseLeave, this, &MainWindow::OnDataRecoveryLeaveDesc);
    connect(CreateImageButton, &CustomButton::MouseLeave, this, &MainWindow::OnCreateImageLeaveDesc);
    connect(ResumeRecoveryButton, &CustomButton::MouseLeave, this, &MainWindow::OnResumeRecoveryLeaveDesc);
    connect(HelpToolButton, &QPushButton::clicked, this, &MainWindow::OpenHelp);
}

// The action is a child of this window and is freed with it. The slot takes no argument, so the
// checked flag that triggered() carries is dropped by the connection.
QAction *MainWindow::MakeAction(const QString &text, void (MainWindow::*slot)())
{
    auto *action = new QAction(text, this);
    connect(action, &QAction::triggered, this, slot);
    return action;
}

void MainWindow::CreateActionsAndMenus()
{
    PreferencesAction = MakeAction(tr("&Preferences..."), &MainWindow::OnPreferences);
    HelpTopicsAction = MakeAction(tr("&Help Topics..."), &MainWindow::OpenMainHelp);
    AboutAction = MakeAction(tr("&About"), &MainWindow::OnAbout);
    AboutAction->setMenuRole(QAction::AboutRole);
    EmailSupportAction = MakeAction(tr("Email to Dravine Support"), &MainWindow::OnEmailSupport);
    ViewSupportAction = MakeAction(tr("View Support Section"), &MainWindow::OnViewSupport);
    SubmitEnquiryAction = MakeAction(tr("Submit Enquiry"), &MainWindow::OnGenerateTicket);
    KnowledgeBaseAction = MakeAction(tr("View Knowledgebase Articles"), &MainWindow::OnKnowledgeBase);

    // No desktop here gathers About and Preferences into an application
    // menu, so the window's own menu bar carries them under the product name.
    QMenuBar *bar = menuBar();
    ApplicationMenu = bar->addMenu(tr("Vantrel Pelorix"));
    ApplicationMenu->addAction(AboutAction);
    ApplicationMenu->addAction(PreferencesAction);
    // The application menu of a desktop that gathers one would offer Quit by
    // itself; here the menu carries it. It closes the window, which ends the
    // program in order.
    ApplicationMenu->addSeparator();
    QAction *quit = MakeAction(tr("&Quit"), &MainWindow::OnQuit);
    quit->setObjectName(QStringLiteral("QuitAction"));
    quit->setShortcut(QKeySequence::Quit);
    // With the application context the shortcut works whichever window of the program is active;
    // the default context would tie it to the windows that carry the action being active
    // themselves.
    quit->setShortcutContext(Qt::ApplicationShortcut);
    quit->setMenuRole(QAction::QuitRole);
    ApplicationMenu->addAction(quit);
    // Kept for eventFilter, which adds this same action to task windows as they are shown. It is
    // set before the filter is installed, and the filter also tests it for null.
    m_quitAction = quit;
    // A shortcut lives only while a widget that carries its action is shown;
    // the menu bar hides with this window, so each task window carries Quit
    // too, from the moment it is shown.
    qApp->installEventFilter(this);
    HelpMenu = bar->addMenu(tr("&Help"));
    HelpMenu->addAction(HelpTopicsAction);
    HelpMenu->addAction(EmailSupportAction);
    HelpMenu->addAction(ViewSupportAction);
    HelpMenu->addAction(SubmitEnquiryAction);
    HelpMenu->addAction(KnowledgeBaseAction);
}

void MainWindow::CentreOnScreen()
{
    Look::CentreOnScreen(this, 50);
}

void MainWindow::UpdateWindowTitle()
{
    setWindowTitle(GlobalApp::Instance().WindowTitles[0]);
}

// --- Descriptions ---

QString MainWindow::DefaultDescription()
{
    return tr("Click on 'Recover Photo, Audio & Video' button to start recovering your desired multimedia files "
              "from Hard Disk or any other storage device.");
}

QString MainWindow::ImagingDescription()
{
    return tr("This method takes sector by sector image of the selected region. It is useful in case your media  "
              "has developed bad sectors. This image can be used later to recover data.");
}

QString MainWindow::ResumeDescription()
{
    return tr("Use this option to resume data recovery process. This option requires previously saved scan "
              "information or image of storage device.");
}

void MainWindow::OnDataRecoveryDesc()
{
    DescLabel->setText(DefaultDescription());
}

void MainWindow::OnCreateImageDesc()
{
    DescLabel->setText(ImagingDescription());
}

void MainWindow::OnResumeRecoveryDesc()
{
    DescLabel->setText(ResumeDescription());
}

void MainWindow::OnDataRecoveryLeaveDesc()
{
    DescLabel->setText(DefaultDescription());
}

void MainWindow::OnCreateImageLeaveDesc()
{
    DescLabel->setText(DefaultDescription());
}

void MainWindow::OnResumeRecoveryLeaveDesc()
{
    DescLabel->setText(DefaultDescription());
}

// --- Navigation ---

void MainWindow::SetHeaderFileLoader(std::function<QString()> loader)
{
    HeaderFileLoader() = std::move(loader);
}

// The result is a problem text, and an empty one means success. Without a loader the result is
// empty too, so callers cannot tell that case from a table that was loaded.
QString MainWindow::LoadHeaderFile()
{
    return HeaderFileLoader() ? HeaderFileLoader()() : QString();
}

// Loads the table afresh and shows any problem in a modal box over parent. The caller decides what
// false means: OnStartScan and OnSavedScan stay on the start page, while OnCreateImageScan goes
// on.
bool MainWindow::LoadHeaderFileForTask(QWidget *parent)
{
    const QString problem = LoadHeaderFile();
    if (problem.isEmpty())
        return true;
    QMessageBox box(QMessageBox::Critical, QString(), tr("\nUnable to open the table of file types"),
                    QMessageBox::Ok, parent);
    box.setInformativeText(problem + QStringLiteral("\n\n")
                           + tr("No scan can find files without it. Please install Vantrel Pelorix Dirud "
                                "Orezidev again."));
    box.exec();
    return false;
}

void MainWindow::OnStartScan()
{
    GlobalApp &app = GlobalApp::Instance();
    if (app.RecoveryWindow == nullptr)
        return;
    // Without the file types every scan would end in "No Data Found !".
    if (!LoadHeaderFileForTask(this))
        return;
    // Everything that can refuse the task comes before this line. Once this window is hidden the
    // task window has to be shown, or the user is left with no window at all.
    hide();
    // The flag lives in the shared GlobalApp, so a value left by an earlier imaging run is cleared
    // before the recovery window is used.
    app.OpenedAfterImaging = false;
    app.RecoveryWindow->UpdateWindowTitle();
    SharedGeometry::ShowWith(*app.RecoveryWindow, *this);
    // The page is loaded after the window is shown, so the window is already on screen while this
    // runs.
    app.RecoveryWindow->LoadDrivePage();
}

void MainWindow::OnCreateImageScan()
{
    // Tested before the table is loaded, so a user without this task gets one message and not two.
    if (CreateImageWin == nullptr) {
        WindowRegistry::ShowNotAvailable(WindowSlot::CreateImage, this);
        return;
    }
    // Imaging needs no file types: it goes on after saying that a scan of
    // the image would find nothing.
    LoadHeaderFileForTask(this);
    hide();
    SharedGeometry::ShowWith(*CreateImageWin, *this);
    CreateImageWin->ResetPage();
}

void MainWindow::OnSavedScan()
{
    if (ResumeRecoveryWin == nullptr) {
        WindowRegistry::ShowNotAvailable(WindowSlot::ResumeRecovery, this);
        return;
    }
    if (!LoadHeaderFileForTask(this))
        return;
    hide();
    // The page is reset while the window is still hidden, so the state of an earlier visit does
    // not appear first.
    ResumeRecoveryWin->ResetPage();
    SharedGeometry::ShowWith(*ResumeRecoveryWin, *this);
}

// Answers OnGoBack of the connected task windows. It sets the title again and shows this window,
// but does not itself hide the window that is being left.
void MainWindow::OnThisPage()
{
    UpdateWindowTitle();
    SharedGeometry::ShowWith(*this, *this);
}

void MainWindow::OnPreferences()
{
    const GlobalApp &app = GlobalApp::Instance();
    // While a worker, a preview or the filling of the results is under way the request is dropped
    // without a message, so settings cannot be opened in the middle of that work; the user has to
    // ask again afterwards.
    if (app.WorkerBusy || app.PreviewRunning || app.ResultsViewFilling)
        return;
    WindowRegistry::ShowFirstPage(WindowSlot::Preferences, this);
}

void MainWindow::OnAbout()
{
    auto *about = new AboutDlg(this);
    about->exec();
}

// --- Shared geometry and closing ---

void MainWindow::SaveSharedGeometry()
{
    SharedGeometry::Save(*this);
}

// Moves and resizes both store the geometry, so that a window shown next through SharedGeometry
// can take over the latest values.
void MainWindow::moveEvent(QMoveEvent *)
{
    SaveSharedGeometry();
}

void MainWindow::resizeEvent(QResizeEvent *)
{
    SaveSharedGeometry();
}

// Quit (Ctrl+Q) works from every window of the program: the task window in
// front is closed, so a running scan or save is asked about there first, and
// its close ends the program; from the start window, or over a small window
// of its own (preferences, advanced settings), the start window closes.
static bool IsTaskWindow(const QWidget *w)
{
    // inherits() compares class names in the meta-object and accepts subclasses too. The compiler
    // does not check these strings: when one of the classes is renamed, its string must follow, or
    // Quit no longer finds that window.
    return w->inherits("PhotoRecoveryWindow") || w->inherits("ResumeRecoveryWindow")
           || w->inherits("ImagingTaskWindow") || w->inherits("ScanResults");
}

void MainWindow::OnQuit()
{
    const auto isTaskWindow = IsTaskWindow;
    QWidget *front = nullptr;
    // An active task window is taken at once. An active dialog or preferences window fails the
    // test and leaves front null, which starts the search below.
    if (QWidget *active = QApplication::activeWindow(); active && active != this && isTaskWindow(active))
        front = active;
    // The first visible task window found is kept, since front is then set and the test fails for
    // the rest. With a preferences window active over visible scan results, the results window is
    // closed; with no task window visible, front stays null and the start window closes.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (!front && w != this && w->isVisible() && isTaskWindow(w))
            front = w;
    (front ? front : this)->close();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The filter is installed on the application, so events of other objects pass through it as
    // well. The cheap type test comes first, and isWidgetType() is what makes the cast below
    // valid. No event is held back here; the base class gives the result.
    if (event->type() == QEvent::Show && watched->isWidgetType() && m_quitAction) {
        auto *w = static_cast<QWidget *>(watched);
        // A window that is shown again already has the action and is left alone. This window is
        // excluded because its menu carries the action.
        if (w->isWindow() && w != this && IsTaskWindow(w) && !w->actions().contains(m_quitAction))
            w->addAction(m_quitAction);
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The close is accepted without a question, so anything that must be asked about running work
    // has to be settled in the task window before this window is closed.
    event->accept();
    GlobalApp::Instance().CleanUpAndQuit();
}

// --- Version record ---

QString MainWindow::VersionStorePath()
{
    return VersionRecord::StorePath();
}

QString MainWindow::VersionTypeText()
{
    // The text passes through tr(), so what is handed to the version record depends on the
    // translation in use when the record is first written.
    return tr("Major");
}

void MainWindow::WriteVersionRecord()
{
    VersionRecord::WriteInitial(VersionTypeText());
}

// --- Default browser, links and help ---

void MainWindow::DetectDefaultBrowser()
{
    SystemInfo &system = AppServices::System();
    g_ConsoleUser = system.ConsoleUser();
    // The folder that holds the users' home folders ("/" for root's /root).
    const QString home = QDir::homePath();
    // A home of /home/user gives /home, and the slash added below makes it /home/. For /root the
    // result is already /, and the test keeps it from becoming //. Readers can therefore put a
    // user name straight after the prefix.
    QString prefix = QFileInfo(home).absolutePath();
    if (!prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    g_UserFolderPrefix = prefix;
    g_DefaultBrowser = DefaultBrowser::FromHandlerLines(system.BrowserHandlerLines());
    if (g_ConsoleUser != QLatin1String("root") && !g_DefaultBrowser.isEmpty()) {
        const QString version = QuerySystemVersion();
        const QString bundle = QStringLiteral("/Applications/") + g_DefaultBrowser + QStringLiteral(".app");
        // The bare name is replaced by a bundle path only when the version text contains 10.6 and
        // that folder exists: "Safari" then becomes "/Applications/Safari.app". In other cases the
        // value stays as FromHandlerLines returned it, so users of g_DefaultBrowser must cope with
        // a name, a path or an empty string.
        if (version.contains(QLatin1String("10.6")) && QFileInfo(bundle).isDir())
            g_DefaultBrowser = bundle;
    }
}

QString MainWindow::QuerySystemVersion()
{
    return DefaultBrowser::VersionFromLines(AppServices::System().SystemVersionLines());
}

QString MainWindow::ReadKnowledgeBaseLink()
{
    return ShippedFiles::ProductText(QStringLiteral("KBLink"));
}

QString MainWindow::ReadEnquiryLink()
{
    return ShippedFiles::ProductText(QStringLiteral("SubmitEnquiryLink"));
}

QString MainWindow::ReadSupportLink()
{
    return ShippedFiles::ProductText(QStringLiteral("ViewSupportLink"));
}

QString MainWindow::SupportMailUrl()
{
    // The text is joined to the scheme as it stands, without escaping, so the shipped entry has to
    // be a bare mail address.
    return QStringLiteral("mailto:") + ShippedFiles::ProductText(QStringLiteral("EmailToSupport"));
}

void MainWindow::OnKnowledgeBase()
{
    // The link is looked up at the click and not stored in the window; the enquiry and support
    // entries work the same way with their own keys.
    AppServices::Urls().Open(QUrl(ReadKnowledgeBaseLink()));
}

void MainWindow::OnGenerateTicket()
{
    AppServices::Urls().Open(QUrl(ReadEnquiryLink()));
}

void MainWindow::OnViewSupport()
{
    AppServices::Urls().Open(QUrl(ReadSupportLink()));
}

void MainWindow::OnEmailSupport()
{
    AppServices::Urls().Open(QUrl(SupportMailUrl()));
}

// Serves the toolbar button, while the topics entry of the Help menu goes to OpenMainHelp and
// opens a different page.
void MainWindow::OpenHelp()
{
    HelpPages::Open(QStringLiteral("Main_User_Interface.htm"), this);
}

void MainWindow::OpenMainHelp()
{
    HelpPages::Open(QStringLiteral("Mac_Photo_Recovery.htm"), this);
}
