/*
 * Builds one window per test, puts it in the state to be pictured and hands it to TakeScreenshot
 * through the fixture's Take. The application look is installed once for the suite, while
 * googletest makes a new fixture, and with it a new environment, for each test. The windows are
 * locals of the test body, so they are gone before the environment is destroyed.
 */
#include "Screenshot.h"
#include "ShellTestEnv.h"

#include "widgets/AboutDlg.h"
#include "app/EFSPasswordDlg.h"
#include "widgets/FileMask.h"
#include "app/HighSierraRecoveryModeInfo.h"
#include "widgets/Look.h"
#include "app/MainWindow.h"
#include "app/QLicenseAgreement.h"
#include "app/QWaitClass.h"

#include <QDir>
#include <QPixmap>
#include <gtest/gtest.h>

using namespace shelltest;

// Renders every window of the shell as the program shows it. With
// PHOTO_SCREENSHOT_DIR set the pictures are written there (docs/screenshots
// holds the ones in the repository).
namespace {

class Screenshots : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Look::InstallApplicationLook(*qApp); }

    void Take(QWidget &window, const QString &name) { testsupport::TakeScreenshot(window, name); }

    ShellTestEnv env;
};

} // namespace

TEST_F(Screenshots, StartupDialog)
{
    // Set before the window exists, so that anything its constructor starts already meets the new
    // delay.
    DeviceReloadThread::SetSettleDelay(5000);
    QWaitClass splash(nullptr);
    splash.show();
    // The movie is awaited because a picture taken earlier could lack it; on a time-out the
    // assertion leaves the test and no picture is taken.
    ASSERT_TRUE(WaitFor([&] { return splash.ProgressLabel->movie() != nullptr; }));
    Take(splash, QStringLiteral("startup-dialog"));
}

TEST_F(Screenshots, AgreementDialog)
{
    QLicenseAgreement dialog(nullptr);
    Take(dialog, QStringLiteral("agreement-dialog"));
}

TEST_F(Screenshots, StartWindow)
{
    MainWindow window;
    window.resize(850, 600);
    Take(window, QStringLiteral("start-window"));
}

TEST_F(Screenshots, AboutDialog)
{
    AboutDlg dialog(nullptr);
    Take(dialog, QStringLiteral("about-dialog"));
}

TEST_F(Screenshots, RecoveryModeDialog)
{
    HighSierraRecoveryModeInfo dialog(nullptr);
    Take(dialog, QStringLiteral("recovery-mode-dialog"));
}

TEST_F(Screenshots, BusyMask)
{
    FileMask mask;
    mask.StartMovie();
    mask.SearchLabel->setText(QStringLiteral("Building the file list..."));
    // The range comes before the value because QProgressBar ignores a value outside its current
    // range; 60 in 0 to 100 fills the bar to 60 percent.
    mask.progressBar->setRange(0, 100);
    mask.progressBar->setValue(60);
    Take(mask, QStringLiteral("busy-mask"));
}

TEST_F(Screenshots, PasswordDialog)
{
    EFSPasswordDlg dialog(nullptr);
    dialog.setWindowTitle(QStringLiteral("Unlock"));
    Take(dialog, QStringLiteral("password-dialog"));
}
