// The program by keyboard alone: Tab reaches the controls of the start, drive
// and imaging windows, Return and Space press a focused button, the arrow
// keys choose a disk as a click does, and Quit (Ctrl+Q) is a shortcut of the
// whole program that leaves through the window in front.

#include "ModalWatcher.h"
#include "ShellTestEnv.h"
#include "UserInput.h"

#include "app/MainWindow.h"
#include "app/PhotoRecoveryWindow.h"
#include "app/imaging/CreateImageWindow.h"
#include "results/window/ScanResults.h"
#include "widgets/CustomButton.h"

#include <QAction>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace shelltest;
using testsupport::PressKey;

// The key press as the window system delivers it, through the program's
// shortcut map (Qt's own test keyboard goes the same way).
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject *o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString &text, bool autorep, ushort count);

namespace {

bool TakesTab(const QWidget *w)
{
    return (w->focusPolicy() & Qt::TabFocus) != 0;
}

VolumeRef AddDisk(const QString &name, const QString &path)
{
    VOLUMEINFO r;
    r.MediaKind = MediaKindCode::BlockStorage;
    r.SetDisplayName(name);
    r.SetDevicePath(path);
    r.SizeBytes = 1 << 30;
    r.SectorSize = 512;
    r.SizeText = QStringLiteral("1 GB");
    return g_DeviceList.Append(r);
}

} // namespace

TEST(KeyboardUse, TheStartWindowsButtonsTakeTabReturnAndSpace)
{
    ShellTestEnv env;
    MainWindow window;
    window.show();
    for (QPushButton *b : {static_cast<QPushButton *>(window.RecoverPhotoButton),
                           static_cast<QPushButton *>(window.CreateImageButton),
                           static_cast<QPushButton *>(window.ResumeRecoveryButton), window.PreferencesToolButton,
                           window.HelpToolButton})
        EXPECT_TRUE(TakesTab(b)) << qPrintable(b->toolTip());
    // The focused task button shows its description, as the mouse over it does.
    window.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return window.isActiveWindow(); }));
    window.CreateImageButton->setFocus();
    const QString described = window.DescLabel->text();
    window.ResumeRecoveryButton->setFocus();
    EXPECT_NE(window.DescLabel->text(), described);

    int clicks = 0;
    QObject::connect(window.HelpToolButton, &QPushButton::clicked, [&clicks] { ++clicks; });
    window.HelpToolButton->setFocus();
    PressKey(window.HelpToolButton, Qt::Key_Return);
    PressKey(window.HelpToolButton, Qt::Key_Space);
    EXPECT_EQ(clicks, 2);
}

TEST(KeyboardUse, TheArrowKeysChooseADiskInTheDriveAndImagingLists)
{
    ShellTestEnv env;
    g_DeviceList.Clear(true);
    const VolumeRef first = AddDisk(QStringLiteral("First Disk"), QStringLiteral("/dev/sdx"));
    const VolumeRef second = AddDisk(QStringLiteral("Second Disk"), QStringLiteral("/dev/sdy"));
    GlobalApp &app = GlobalApp::Instance();
    {
        CreateImageWindow imaging(app);
        imaging.show();
        imaging.ResetPage();
        QTreeWidget *list = imaging.DriveTreeWidget;
        EXPECT_TRUE(TakesTab(list));
        EXPECT_TRUE(TakesTab(imaging.ContinueButton));
        list->setFocus();
        list->setCurrentItem(list->topLevelItem(0));
        PressKey(list, Qt::Key_Down);
        EXPECT_EQ(imaging.Current(), second);
        EXPECT_TRUE(imaging.ContinueButton->isEnabled());
        PressKey(list, Qt::Key_Up);
        EXPECT_EQ(imaging.Current(), first);
    }
    {
        PhotoRecoveryWindow drives;
        drives.show();
        drives.LoadDrivePage();
        QTreeWidget *list = drives.DriveTreeWidget;
        EXPECT_TRUE(TakesTab(list));
        EXPECT_TRUE(TakesTab(drives.ScanNowButton));
        list->setFocus();
        list->setCurrentItem(list->topLevelItem(0));
        PressKey(list, Qt::Key_Down);
        EXPECT_EQ(drives.SelectedDrive, second);
    }
    app.RecoveryWindow = nullptr;
    g_DeviceList.Clear(true);
}

// Quit from the results window closes that window, which asks what it asks
// on a close and then ends the program.
TEST(KeyboardUse, QuitWorksFromTheResultsWindow)
{
    ShellTestEnv env;
    MainWindow start;
    QAction *quit = start.findChild<QAction *>(QStringLiteral("QuitAction"));
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->shortcutContext(), Qt::ApplicationShortcut);
    int cleanUps = 0;
    GlobalApp::Instance().AddQuitHook([&] { ++cleanUps; });
    ScanResults results;
    results.show();
    ModalWatcher watcher;
    quit->trigger();
    EXPECT_EQ(cleanUps, 1);
    EXPECT_FALSE(results.isVisible());
}

// Ctrl+Q pressed in a task window, while the start window (the owner of the
// menu that carries Quit) is hidden behind it, as it is whenever a task
// window is in front: the program leaves through that window.
TEST(KeyboardUse, CtrlQFromATaskWindowQuitsWhileTheStartWindowIsHidden)
{
    ShellTestEnv env;
    MainWindow start;
    start.show();
    start.hide();
    // The test platform binds no key to the standard Quit; desktops bind Ctrl+Q.
    QAction *quit = start.findChild<QAction *>(QStringLiteral("QuitAction"));
    ASSERT_NE(quit, nullptr);
    if (quit->shortcut().isEmpty())
        quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    int cleanUps = 0;
    GlobalApp::Instance().AddQuitHook([&] { ++cleanUps; });
    ModalWatcher watcher;
    PhotoRecoveryWindow drives;
    drives.show();
    drives.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return drives.isActiveWindow(); }));
    const bool taken = qt_sendShortcutOverrideEvent(drives.DriveTreeWidget, 0, Qt::Key_Q, Qt::ControlModifier,
                                                    QStringLiteral("q"), false, 1);
    EXPECT_TRUE(taken);
    EXPECT_EQ(cleanUps, 1);
    EXPECT_FALSE(drives.isVisible());
    GlobalApp::Instance().RecoveryWindow = nullptr;
}
