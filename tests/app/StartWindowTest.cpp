/*
 * Drives the start window and the windows it opens with synthetic events, button clicks and
 * triggered actions, then reads back widget state, opened URLs, message texts and stored settings.
 * Each test first makes a ShellTestEnv, whose fakes stand in for the desktop, system queries and
 * devices. GlobalApp, WindowRegistry and the header file loader are shared by the whole process,
 * so tests clear windows left from earlier ones and undo changes that could reach later ones.
 * Order matters throughout: factories, loaders and stores are set up before a MainWindow is built,
 * because its constructor already uses them.
 */
#include "ShellTestEnv.h"

#include "ModalWatcher.h"

#include "app/PhotoRecoveryWindow.h"
#include "app/ResumeRecoveryWindow.h"
#include "app/imaging/ImagingTaskWindow.h"
#include "app/settings/QPreferencesMainWindow.h"
#include "results/window/ScanResults.h"
#include "widgets/AboutDlg.h"
#include "widgets/CustomButton.h"
#include "app/MainWindow.h"
#include "app/ProgramStart.h"
#include "widgets/MyLabel.h"
#include "widgets/SharedGeometry.h"
#include "widgets/TaskWindow.h"
#include "widgets/WindowRegistry.h"

#include <QEnterEvent>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include "PhotoTestPaths.h"

using namespace shelltest;

namespace {

// Delivers a made-up enter or leave event straight to the widget, so no real pointer is needed.
// sendEvent handles it before returning and does not take ownership, which is why the event can
// live on the stack and the caller can check the result at once.
void Hover(QWidget *button, bool enter)
{
    if (enter) {
        QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(button, &event);
    } else {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(button, &event);
    }
}


} // namespace

TEST(StartWindow, HoverTextsFollowTheMouse)
{
    ShellTestEnv env;
    MainWindow window;
    const QString defaultText = QStringLiteral(
        "Click on 'Recover Photo, Audio & Video' button to start recovering your desired multimedia files from "
        "Hard Disk or any other storage device.");
    // The comparison is exact, so the two spaces in "media  has" have to match the window's text.
    const QString imagingText = QStringLiteral(
        "This method takes sector by sector image of the selected region. It is useful in case your media  has "
        "developed bad sectors. This image can be used later to recover data.");
    const QString resumeText = QStringLiteral(
        "Use this option to resume data recovery process. This option requires previously saved scan information "
        "or image of storage device.");
    EXPECT_EQ(window.DescLabel->text(), defaultText);
    struct Case { CustomButton *button; QString entered; };
    // The photo button's text equals the default one, so its row checks that hovering there leaves
    // the label unchanged, while the other two rows check a real change.
    const Case cases[] = {{window.CreateImageButton, imagingText},
                          {window.ResumeRecoveryButton, resumeText},
                          {window.RecoverPhotoButton, defaultText}};
    for (const Case &c : cases) {
        Hover(c.button, true);
        EXPECT_EQ(window.DescLabel->text(), c.entered);
        // Leaving has to bring the default back before the next button is entered, so each row
        // starts from the same text.
        Hover(c.button, false);
        EXPECT_EQ(window.DescLabel->text(), defaultText);
    }
}

TEST(StartWindow, PageMenusAndToolBar)
{
    ShellTestEnv env;
    MainWindow window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Vantrel Pelorix Dirud Orezidev"));
    EXPECT_EQ(window.minimumSize(), QSize(850, 600));
    EXPECT_EQ(window.RecoverPhotoButton->size(), QSize(570, 89));
    EXPECT_EQ(window.CreateImageButton->size(), QSize(273, 60));
    EXPECT_EQ(window.ResumeRecoveryButton->size(), QSize(273, 60));
    EXPECT_EQ(window.LogoLabel->size(), QSize(571, 200));
    EXPECT_EQ(window.PreferencesToolButton->toolTip(), QStringLiteral("Preferences"));
    EXPECT_EQ(window.HelpToolButton->toolTip(), QStringLiteral("Help"));
    EXPECT_EQ(window.MainToolBar->windowTitle(), QStringLiteral("Show ToolBar"));
    // By default a QMainWindow offers a context menu that can hide its tool bars; this policy
    // switches that off.
    EXPECT_EQ(window.contextMenuPolicy(), Qt::NoContextMenu);

    QStringList application;
    for (QAction *a : window.ApplicationMenu->actions())
        application << a->text();
    // The comparison covers order as well as text. The empty string is the entry without a text,
    // as a separator has, since actions() returns separators too.
    EXPECT_EQ(application, QStringList({QStringLiteral("&About"), QStringLiteral("&Preferences..."), QString(),
                                        QStringLiteral("&Quit")}));
    QStringList help;
    for (QAction *a : window.HelpMenu->actions())
        help << a->text();
    EXPECT_EQ(help, QStringList({QStringLiteral("&Help Topics..."), QStringLiteral("Email to Dravine Support"),
                                 QStringLiteral("View Support Section"), QStringLiteral("Submit Enquiry"),
                                 QStringLiteral("View Knowledgebase Articles")}));
    EXPECT_EQ(window.HelpMenu->title(), QStringLiteral("&Help"));
    EXPECT_EQ(window.menuBar()->actions().size(), 2);

    // The form's own help button and label are never on screen.
    window.show();
    // isVisible() is false for every child of a window that is not shown, so these checks mean
    // something only after show().
    EXPECT_FALSE(window.HelpButton->isVisible());
    EXPECT_FALSE(window.label->isVisible());
    EXPECT_TRUE(window.DescLabel->isVisible());

    // A press on the logo is heard by nobody, and nothing happens.
    int clicks = 0;
    QObject::connect(window.LogoLabel, &MyLabel::clicked, [&] { ++clicks; });
    // A right-button press with no release is enough: the label emits clicked once for it, so the
    // signal depends neither on the left button nor on a full click.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(window.LogoLabel, &press);
    EXPECT_EQ(clicks, 1);
}

// Links and help pages go to the desktop through the URL opener, with the
// addresses of the product list and help paths encoded as URLs.
TEST(StartWindow, LinksAndHelpPages)
{
    ShellTestEnv env;
    MainWindow window;
    // The opener records URLs in the order they are requested, so the indexes below follow these
    // six calls: index 0 is the knowledge base and index 5 the tool button's help page.
    window.KnowledgeBaseAction->trigger();
    window.SubmitEnquiryAction->trigger();
    window.ViewSupportAction->trigger();
    window.EmailSupportAction->trigger();
    window.HelpTopicsAction->trigger();
    window.HelpToolButton->click();
    // Stops the test here on a wrong count, because the lines below index the list directly.
    ASSERT_EQ(env.Urls.Opened.size(), 6);
    EXPECT_EQ(env.Urls.Opened[0], QUrl(QStringLiteral("https://www.dravine.example/support/knowledgebase/")));
    EXPECT_EQ(env.Urls.Opened[1], QUrl(QStringLiteral("https://www.dravine.example/support/enquiry/")));
    EXPECT_EQ(env.Urls.Opened[2], QUrl(QStringLiteral("https://www.dravine.example/support/photo-recovery/")));
    EXPECT_EQ(env.Urls.Opened[3], QUrl(QStringLiteral("mailto:support@dravine.example")));
    const QString share = QStringLiteral(PHOTO_BUILD_SHARE_DIR);
    // toLocalFile() decodes the URL again, so a share path with spaces or other encoded characters
    // still compares equal. The menu's help action and the tool button open different pages.
    EXPECT_EQ(env.Urls.Opened[4].toLocalFile(), share + QStringLiteral("/help/Mac_Photo_Recovery.htm"));
    EXPECT_EQ(env.Urls.Opened[5].toLocalFile(), share + QStringLiteral("/help/Main_User_Interface.htm"));
    for (const QUrl &url : env.Urls.Opened)
        EXPECT_TRUE(url.isValid()) << url.toString().toStdString();
    EXPECT_TRUE(QFile::exists(env.Urls.Opened[4].toLocalFile()));
}

TEST(StartWindow, DefaultBrowserDetection)
{
    ShellTestEnv env;
    // The handler's identifier comes before the scheme it serves, so code reading these lines in
    // order meets the identifier before it can know that it belongs to https.
    env.System.HandlerLines = {QStringLiteral("    {"), QStringLiteral("        LSHandlerRoleAll = \"org.chromium.chrome2\";"),
                               QStringLiteral("        LSHandlerURLScheme = https;"), QStringLiteral("    },")};
    // The version follows a tab after its label; the query is expected to return just "12".
    env.System.VersionLines = {QStringLiteral("ProductVersion:\t12")};
    MainWindow::DetectDefaultBrowser();
    EXPECT_EQ(g_ConsoleUser, QStringLiteral("alice"));
    EXPECT_EQ(g_DefaultBrowser, QStringLiteral("Google Chrome"));
    // The trailing slash lets a relative path be appended directly.
    EXPECT_TRUE(g_UserFolderPrefix.endsWith(QLatin1Char('/')));
    EXPECT_EQ(MainWindow::QuerySystemVersion(), QStringLiteral("12"));
    // With no handler lines the second detection has to empty the global again; keeping "Google
    // Chrome" from the first run would be a stale answer.
    env.System.HandlerLines.clear();
    MainWindow::DetectDefaultBrowser();
    EXPECT_TRUE(g_DefaultBrowser.isEmpty());
}

// Preferences from the start, drive, imaging and resume windows shows the
// program's one preferences window, on its general page whatever page it
// was left on.
TEST(StartWindow, PreferencesOpenOnTheGeneralPageFromEveryTaskWindow)
{
    ShellTestEnv env;
    auto *preferences = qobject_cast<QPreferencesMainWindow *>(WindowRegistry::Window(WindowSlot::Preferences));
    ASSERT_NE(preferences, nullptr);
    MainWindow start;
    auto *imaging = qobject_cast<ImagingTaskWindow *>(WindowRegistry::Window(WindowSlot::CreateImage));
    auto *resume = qobject_cast<ResumeRecoveryWindow *>(WindowRegistry::Window(WindowSlot::ResumeRecovery));
    ASSERT_NE(imaging, nullptr);
    ASSERT_NE(resume, nullptr);
    ScanResults results;
    results.PreferencesButton->setEnabled(true); // as once a scan has ended
    // The element type is spelled out because the braces hold pointers to different classes, from
    // which the loop could not deduce a common one.
    for (QWidget *window : std::initializer_list<QWidget *>{&start, GlobalApp::Instance().RecoveryWindow, imaging,
                                                             resume, &results}) {
        const char *name = window->metaObject()->className();
        QPushButton *button = nullptr;
        // The windows are handled alike by looking for the tool tip instead of a member name. If
        // several buttons carried it, the last one found would be used.
        for (QPushButton *b : window->findChildren<QPushButton *>())
            if (b->toolTip() == QLatin1String("Preferences"))
                button = b;
        ASSERT_NE(button, nullptr) << name;
        // Each round starts hidden and on another page, so the click has to both show the window
        // and switch the page. Without this, later rounds would pass on what the first one left
        // behind.
        preferences->ShowAddHeaderPage();
        preferences->hide();
        button->click();
        EXPECT_TRUE(preferences->isVisible()) << name;
        EXPECT_TRUE(preferences->PreviewPageButton->isChecked()) << name;
    }
    // The registry's window outlives this test, so it is put out of sight again.
    preferences->hide();
}

// Preferences open over the window whose button opened them, whole on the
// screen even where that window stands partly off it.
TEST(StartWindow, PreferencesOpenOverTheWindowThatOpenedThem)
{
    ShellTestEnv env;
    auto *preferences = qobject_cast<QPreferencesMainWindow *>(WindowRegistry::Window(WindowSlot::Preferences));
    ASSERT_NE(preferences, nullptr);
    MainWindow start;
    ScanResults results;
    results.PreferencesButton->setEnabled(true);
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    for (QMainWindow *opener : std::initializer_list<QMainWindow *>{&start, &results}) {
        QPushButton *button = nullptr;
        for (QPushButton *b : opener->findChildren<QPushButton *>())
            if (b->toolTip() == QLatin1String("Preferences"))
                button = b;
        ASSERT_NE(button, nullptr);
        opener->resize(700, 500);
        // The first place leaves the opener near the top left corner. The second puts its top left
        // corner 150 pixels left of and 100 above the bottom right corner of the screen area, so
        // at 700 x 500 about 550 pixels hang off to the right and 400 below.
        for (const QPoint at : {room.topLeft() + QPoint(20, 30), room.bottomRight() - QPoint(150, 100)}) {
            SCOPED_TRACE(std::string(opener->metaObject()->className()) + " at " + std::to_string(at.x()) + ","
                         + std::to_string(at.y()));
            opener->move(at);
            opener->show();
            // Hiding and parking the window near the bottom edge makes sure that the place checked
            // below comes from this click and not from the round before.
            preferences->hide();
            preferences->move(room.left(), room.bottom() - 40); // where a window manager put it before
            button->click();
            ASSERT_TRUE(preferences->isVisible());
            const QRect placed = preferences->frameGeometry();
            EXPECT_TRUE(room.contains(placed));
            const QRect over = opener->frameGeometry();
            EXPECT_TRUE(placed.intersects(over));
            // Works out the expected place on its own: a rectangle of the same size centred on the
            // opener. In a 1920 x 1080 area at (0, 0) the second opener stands at (1769, 979), and
            // its centre, frame aside, is about (2118, 1228). That is outside the area, so the
            // centred rectangle cannot fit and the window must end flush with the bottom right
            // corner instead.
            QRect centred(QPoint(0, 0), placed.size());
            centred.moveCenter(over.center());
            if (room.contains(centred))
                EXPECT_EQ(placed, centred);
            else
                EXPECT_EQ(placed.bottomRight(), room.bottomRight()); // the opener hangs off at the bottom right
        }
        opener->hide();
    }
    preferences->hide();
}

// Without a registered window a task button says the task is not
// available, and the start window stays.
TEST(StartWindow, TaskButtonsWithoutARegisteredWindowSayNotAvailable)
{
    ShellTestEnv env;
    for (WindowSlot slot : {WindowSlot::CreateImage, WindowSlot::ResumeRecovery, WindowSlot::Preferences}) {
        // The factory goes first, so that the next line can get back a window that already exists
        // but not a newly made one. Deleting a null pointer does nothing, so an empty slot is
        // fine.
        WindowRegistry::Register(slot, nullptr);
        delete WindowRegistry::Window(slot); // one made by an earlier test
    }
    // Built after the slots are cleared, so it finds no task windows to hold on to.
    MainWindow window;
    window.show();
    // Has to exist before the first click to collect the text of every box, in the order the boxes
    // appear.
    ModalWatcher watcher;
    window.CreateImageButton->click();
    EXPECT_TRUE(window.isVisible());
    window.ResumeRecoveryButton->click();
    EXPECT_TRUE(window.isVisible());
    window.PreferencesToolButton->click();
    EXPECT_EQ(watcher.texts, QStringList({WindowRegistry::NotAvailableText(WindowSlot::CreateImage),
                                          WindowRegistry::NotAvailableText(WindowSlot::ResumeRecovery),
                                          WindowRegistry::NotAvailableText(WindowSlot::Preferences)}));
    for (const QString &text : std::as_const(watcher.texts))
        EXPECT_TRUE(text.contains(QStringLiteral("not available"))) << text.toStdString();

    // While the flag is set, both ways to the preferences are ignored without a message: the count
    // stays at the three texts collected above.
    GlobalApp::Instance().WorkerBusy = true;
    window.PreferencesToolButton->click(); // ignored while a worker runs
    window.PreferencesAction->trigger();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(watcher.texts.size(), 3);
    // GlobalApp is a singleton, so a flag left set would block the buttons in later tests.
    GlobalApp::Instance().WorkerBusy = false;
}

namespace {

// A later task's window as it plugs in: registered for its button.
class FakeTaskWindow : public TaskWindow
{
public:
    using TaskWindow::TaskWindow;
    // Counts the calls, so a test can tell one reset per opening from none or from two.
    void ResetPage() override { ++Resets; }
    int Resets = 0;
};

} // namespace

// A registered window opens in the start window's place, is put on its
// first page, and its way back shows the start window again.
TEST(StartWindow, ARegisteredTaskWindowOpensInPlaceAndComesBack)
{
    ShellTestEnv env;
    // Registering a factory does not replace a window that the slot already has, hence the check
    // that follows.
    WindowRegistry::Register(WindowSlot::CreateImage, [](QWidget *parent) { return new FakeTaskWindow(parent); });
    // A window of the place made by an earlier test gives way to the fake.
    if (!dynamic_cast<FakeTaskWindow *>(WindowRegistry::Window(WindowSlot::CreateImage)))
        delete WindowRegistry::Window(WindowSlot::CreateImage);
    {
        MainWindow window;
        // FakeTaskWindow has no Q_OBJECT macro, so qobject_cast cannot be used to recognise it;
        // dynamic_cast can.
        auto *task = dynamic_cast<FakeTaskWindow *>(WindowRegistry::Window(WindowSlot::CreateImage));
        ASSERT_NE(task, nullptr);
        EXPECT_EQ(window.CreateImageWin.data(), task);
        window.show();
        window.move(60, 40);
        // Lets the pending move be handled before the click, so that the place handed to the task
        // window is the new one.
        QApplication::processEvents();
        window.CreateImageButton->click();
        EXPECT_FALSE(window.isVisible());
        EXPECT_TRUE(task->isVisible());
        EXPECT_EQ(task->pos(), window.pos());
        // Exactly one reset: opening puts the window on its first page, and does so once.
        EXPECT_EQ(task->Resets, 1);
        // The test emits the signal itself, in place of a back button, which the fake does not
        // have.
        emit task->OnGoBack();
        EXPECT_TRUE(window.isVisible());
        // Deleted here so that later tests do not find the fake in the slot; withdrawing the
        // factory below keeps new fakes from being made.
        delete task;
    }
    WindowRegistry::Register(WindowSlot::CreateImage, nullptr);
}

// Without a usable table of file types every scan would end in "No Data
// Found !": the tasks that scan say why and the start window stays; imaging
// needs no file types and goes on after saying so.
TEST(StartWindow, TasksSayWhenTheTableOfFileTypesIsMissing)
{
    ShellTestEnv env;
    env.Devices.Publish();
    for (WindowSlot slot : {WindowSlot::CreateImage, WindowSlot::ResumeRecovery}) {
        WindowRegistry::Register(slot, [](QWidget *parent) { return new FakeTaskWindow(parent); });
        if (!dynamic_cast<FakeTaskWindow *>(WindowRegistry::Window(slot)))
            delete WindowRegistry::Window(slot);
    }
    QTemporaryDir dir;
    GlobalApp &app = GlobalApp::Instance();
    const QString keptPath = app.HeaderFilePath;
    // A name inside a fresh temporary directory where no such file is created, so loading it has
    // to fail.
    const QString missing = dir.filePath(QStringLiteral("HeaderFile.cfg"));
    app.HeaderFilePath = missing;
    // Set before the window is built, because the constructor already loads the table, and the
    // real loader is what this test is about.
    MainWindow::SetHeaderFileLoader(&ProgramStart::LoadFileTypes);
    {
        MainWindow window; // the start loads quietly
        PhotoRecoveryWindow *drives = app.RecoveryWindow;
        auto *imaging = dynamic_cast<FakeTaskWindow *>(WindowRegistry::Window(WindowSlot::CreateImage));
        auto *resume = dynamic_cast<FakeTaskWindow *>(WindowRegistry::Window(WindowSlot::ResumeRecovery));
        ASSERT_NE(drives, nullptr);
        ASSERT_NE(imaging, nullptr);
        ASSERT_NE(resume, nullptr);
        window.show();
        // Starts after the window is built, so the count below covers the messages from the
        // clicks.
        ModalWatcher watcher;
        window.RecoverPhotoButton->click();
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(drives->isVisible());
        window.ResumeRecoveryButton->click();
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(resume->isVisible());
        // The refused task was not merely left hidden: its page was not prepared either.
        EXPECT_EQ(resume->Resets, 0);
        window.CreateImageButton->click();
        EXPECT_TRUE(imaging->isVisible());
        // One message for each of the three clicks, including the imaging one that went on to open
        // its window.
        EXPECT_EQ(watcher.texts.size(), 3);
        // The two lists run in parallel: entry i of each belongs to the same box. The main text
        // names the problem and the informative text the path that was tried.
        for (int i = 0; i < watcher.informative.size(); ++i) {
            EXPECT_TRUE(watcher.texts[i].contains(QStringLiteral("table of file types")));
            EXPECT_TRUE(watcher.informative[i].contains(missing)) << qPrintable(watcher.informative[i]);
        }
        emit imaging->OnGoBack();

        // With the shipped table the scan task opens the drive window.
        app.HeaderFilePath = QStringLiteral(PHOTO_BUILD_SHARE_DIR "/HeaderFile.cfg");
        // The table is tried again at the click, so the same window recovers once the path is
        // good, with no restart. The message count stays at 3, and the list of checked headers now
        // has entries.
        window.RecoverPhotoButton->click();
        EXPECT_TRUE(drives->isVisible());
        EXPECT_EQ(watcher.texts.size(), 3);
        EXPECT_GT(app.CheckedHeaderList.size(), 100);
        delete imaging;
        delete resume;
        delete drives;
        // RecoveryWindow is a plain pointer that does not notice the deletion, so it is cleared by
        // hand to keep later code from using a dead window.
        app.RecoveryWindow = nullptr;
    }
    // Puts the process-wide loader, path and factories back, since the following tests run in the
    // same process.
    MainWindow::SetHeaderFileLoader(nullptr);
    app.HeaderFilePath = keptPath;
    WindowRegistry::Register(WindowSlot::CreateImage, nullptr);
    WindowRegistry::Register(WindowSlot::ResumeRecovery, nullptr);
}

// Quit in the application menu (and its shortcut) ends the program the same
// orderly way as closing the window: through the global clean-up.
TEST(StartWindow, QuitClosesTheWindowThroughTheCleanUp)
{
    ShellTestEnv env;
    MainWindow window;
    window.show();
    // Looks the action up by its object name, so renaming the object breaks this test even if the
    // menu still works.
    QAction *quit = window.findChild<QAction *>(QStringLiteral("QuitAction"));
    ASSERT_NE(quit, nullptr);
    EXPECT_TRUE(window.ApplicationMenu->actions().contains(quit));
    EXPECT_EQ(quit->shortcut(), QKeySequence(QKeySequence::Quit));
    int cleanUps = 0;
    // The hook captures a local counter by reference, so it is only valid while this test runs.
    GlobalApp::Instance().AddQuitHook([&] { ++cleanUps; });
    quit->trigger();
    // Exactly one run: the clean-up is neither skipped nor repeated when quitting also closes the
    // window.
    EXPECT_EQ(cleanUps, 1);
    EXPECT_FALSE(window.isVisible());
}

TEST(StartWindow, EachAboutRequestMakesANewDialog)
{
    ShellTestEnv env;
    MainWindow window;
    window.show();
    QList<AboutDlg *> seen;
    // The timer is armed before the action is triggered because the trigger returns only after the
    // dialog closes. The dialog's own event loop runs the timer, which finds the dialog and closes
    // it; armed afterwards, it would come too late and the test would hang.
    auto closeWhenShown = [&] {
        QTimer::singleShot(20, [&] {
            if (auto *about = FindTopLevel<AboutDlg>()) {
                seen << about;
                about->CloseButton->click();
            }
        });
    };
    closeWhenShown();
    window.AboutAction->trigger();
    closeWhenShown();
    window.AboutAction->trigger();
    ASSERT_EQ(seen.size(), 2);
    // Both dialogs are still children of the window, so the two addresses belong to live objects
    // and a difference proves that the second was newly made.
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_EQ(window.findChildren<AboutDlg *>().size(), 2);
}

TEST(VersionRecord, WrittenOnceWhenTheStoreIsMissing)
{
    ShellTestEnv env;
    const QString path = MainWindow::VersionStorePath();
    // Confirms that the store lies in the test's own settings directory before anything is written
    // to it.
    EXPECT_TRUE(path.startsWith(env.SettingsDir.path()));
    EXPECT_FALSE(QFile::exists(path));
    {
        // Building the window is what writes the record. The inner scope ends its life before the
        // store is read.
        MainWindow window;
    }
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("apple"),
                    QStringLiteral("DravineQuindlemarchPhotoforMac.db"));
    // Compares the whole key list, so an extra key fails the test as surely as a missing one.
    EXPECT_EQ(store.allKeys(), QStringList({QStringLiteral("VInfoType"), QStringLiteral("VNo")}));
    EXPECT_EQ(store.value(QStringLiteral("VInfoType")).toString(), QStringLiteral("Major"));
    EXPECT_EQ(store.value(QStringLiteral("VNo")).toString(), QStringLiteral("12.0.0.0"));
}

TEST(VersionRecord, AnExistingStoreIsLeftAlone)
{
    ShellTestEnv env;
    {
        // The scope matters: QSettings writes its changes out when destroyed, so the file exists
        // before the window looks for it.
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("apple"),
                        QStringLiteral("DravineQuindlemarchPhotoforMac.db"));
        // A key that a fresh record does not contain. If it is still alone afterwards, the window
        // added nothing to the existing store.
        store.setValue(QStringLiteral("VUpdate"), QStringLiteral("later"));
    }
    {
        MainWindow window;
    }
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("apple"),
                    QStringLiteral("DravineQuindlemarchPhotoforMac.db"));
    EXPECT_EQ(store.allKeys(), QStringList({QStringLiteral("VUpdate")}));
}

TEST(SharedGeometry, ATaskWindowOpensOverTheOneItReplaces)
{
    ShellTestEnv env;
    QMainWindow start;
    start.resize(900, 650);
    start.move(40, 30);
    QMainWindow task;
    task.resize(300, 200);
    // With nothing stored, the second window supplies the place: the task grows from 300 x 200 to
    // 900 x 650 and moves to (40, 30).
    SharedGeometry::ShowWith(task, start); // empty store: the start window's place
    EXPECT_EQ(task.size(), QSize(900, 650));
    EXPECT_EQ(task.pos(), QPoint(40, 30));

    task.move(120, 80);
    task.resize(1000, 700);
    // Saved explicitly, because a plain QMainWindow does not store its place when it moves.
    SharedGeometry::Save(task);
    task.hide();
    // The same window is passed twice, so a result other than its own old place can come only from
    // the store: it moves from (40, 30) to (120, 80).
    SharedGeometry::ShowWith(start, start);
    EXPECT_EQ(start.pos(), QPoint(120, 80));
    EXPECT_EQ(start.size(), QSize(1000, 700));

    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vantrel"),
                    QStringLiteral("VantrelPelorixPhotoRecoveryGeometrySettings"));
    store.beginGroup(QStringLiteral("mainwindow"));
    EXPECT_EQ(store.childKeys().size(), 5);
    EXPECT_FALSE(store.value(QStringLiteral("maximized")).toBool());
}

TEST(SharedGeometry, AMaximisedWindowKeepsTheLastNormalPlace)
{
    ShellTestEnv env;
    QMainWindow window;
    window.move(60, 70);
    window.resize(880, 620);
    // Stores a normal place first, so the second save has something to preserve.
    SharedGeometry::Save(window);
    window.showMaximized();
    // Without a truly maximised window the checks below would prove nothing.
    ASSERT_TRUE(window.isMaximized());
    // This save sets the flag but leaves the stored place alone: it stays at (60, 70) and 880 x
    // 620, ready for when the window is no longer maximised.
    SharedGeometry::Save(window);
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vantrel"),
                    QStringLiteral("VantrelPelorixPhotoRecoveryGeometrySettings"));
    store.beginGroup(QStringLiteral("mainwindow"));
    EXPECT_TRUE(store.value(QStringLiteral("maximized")).toBool());
    EXPECT_EQ(store.value(QStringLiteral("pos")).toPoint(), QPoint(60, 70));
    EXPECT_EQ(store.value(QStringLiteral("size")).toSize(), QSize(880, 620));
}

TEST(StartWindow, MovingTheStartWindowStoresItsPlace)
{
    ShellTestEnv env;
    MainWindow window;
    window.show();
    window.move(210, 140);
    // Nothing here calls Save; the window stores its place while handling its own move event,
    // which this line lets through.
    QApplication::processEvents();
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vantrel"),
                    QStringLiteral("VantrelPelorixPhotoRecoveryGeometrySettings"));
    store.beginGroup(QStringLiteral("mainwindow"));
    // Compared with the window's actual place rather than (210, 140), because a window manager may
    // adjust a requested move.
    EXPECT_EQ(store.value(QStringLiteral("pos")).toPoint(), window.pos());
    EXPECT_EQ(store.value(QStringLiteral("size")).toSize(), window.size());
}

// "Recover Photo, Audio & Video" puts the drive window where the start window
// was; going back brings the start window to the drive window's last place.
TEST(StartWindow, RecoveryTaskOpensTheDriveWindowInPlaceAndComesBack)
{
    ShellTestEnv env;
    env.Devices.Publish();
    MainWindow window;
    // Building the start window has already made the drive window, still hidden, and put it in
    // GlobalApp.
    PhotoRecoveryWindow *drives = GlobalApp::Instance().RecoveryWindow;
    ASSERT_NE(drives, nullptr);
    EXPECT_FALSE(drives->isVisible());
    window.show();
    window.move(70, 50);
    QApplication::processEvents();
    window.RecoverPhotoButton->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(drives->isVisible());
    EXPECT_EQ(drives->pos(), window.pos());
    EXPECT_EQ(drives->size(), window.size());

    drives->move(150, 90);
    // The drive window's move has to be handled before going back, since its last place is what
    // the start window takes over.
    QApplication::processEvents();
    drives->OnBack();
    EXPECT_FALSE(drives->isVisible());
    EXPECT_TRUE(window.isVisible());
    // The start window was left at (70, 50), so (150, 90) can only have come from the drive
    // window.
    EXPECT_EQ(window.pos(), QPoint(150, 90));
    // Deletes the drive window and clears the shared pointer, so that a later test does not reach
    // a destroyed window through GlobalApp.
    delete drives;
    GlobalApp::Instance().RecoveryWindow = nullptr;
}
