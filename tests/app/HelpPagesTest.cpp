// The help of every window: each help button and menu entry opens a page the
// program ships (in the build tree's share folder, laid out as installed),
// and without a viewer a message says where the page is.

#include "ModalWatcher.h"
#include "ShellTestEnv.h"

#include "app/MainWindow.h"
#include "app/PhotoRecoveryWindow.h"
#include "app/ResumeRecoveryWindow.h"
#include "app/settings/QPreferencesMainWindow.h"
#include "results/window/ScanResults.h"
#include "widgets/HelpPages.h"
#include "widgets/WindowRegistry.h"

#include <QFileInfo>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <gtest/gtest.h>
#include "PhotoTestPaths.h"

using namespace shelltest;

namespace {

// Presses every button of the window whose tool tip is "Help".
void PressHelp(QWidget *window)
{
    // A fatal assertion returns only from this helper, so after a null window the calling test
    // goes on to its next step.
    ASSERT_NE(window, nullptr);
    int pressed = 0;
    for (QPushButton *b : window->findChildren<QPushButton *>())
        if (b->toolTip() == QLatin1String("Help")) {
            b->click();
            ++pressed;
        }
    // Without this count, a window whose button lost its tool tip would press nothing and still
    // pass.
    EXPECT_GE(pressed, 1) << window->metaObject()->className();
}

} // namespace

TEST(HelpPages, EveryPageAWindowOpensIsShipped)
{
    ShellTestEnv env;
    GlobalApp &app = GlobalApp::Instance();
    MainWindow start;
    PressHelp(&start);
    start.HelpTopicsAction->trigger();
    // Only `start` is built in this test, so the windows looked up from here on must already exist
    // by now; a null one fails the test.
    PressHelp(app.RecoveryWindow);
    PressHelp(WindowRegistry::Window(WindowSlot::CreateImage));
    PressHelp(WindowRegistry::Window(WindowSlot::ResumeRecovery));
    auto *preferences = qobject_cast<QPreferencesMainWindow *>(WindowRegistry::Window(WindowSlot::Preferences));
    ASSERT_NE(preferences, nullptr);
    // Preferences has a single Help button for several settings pages, so each page is selected
    // first and Help is pressed once for it.
    for (QToolButton *page : {preferences->PreviewPageButton, preferences->AddHeaderPageButton,
                              preferences->UpdatePageButton}) {
        page->click();
        preferences->HelpButton->click();
    }
    // The flag changes after the window is built, so Help has to go by its value at the click, not
    // at construction.
    for (const bool resumed : {false, true}) {
        ScanResults results;
        app.ResumeFromScanFile = resumed;
        results.HelpButton->click();
    }
    // The application object is a singleton, so a flag left set would carry over into later tests.
    app.ResumeFromScanFile = false;

    // A set, because order and repeated openings do not matter; the comparison below still fails
    // on a missing page and on an unexpected one.
    QSet<QString> pages;
    for (const QUrl &url : std::as_const(env.Urls.Opened)) {
        ASSERT_TRUE(url.isLocalFile()) << qPrintable(url.toString());
        const QString path = url.toLocalFile();
        EXPECT_TRUE(path.startsWith(QStringLiteral(PHOTO_BUILD_SHARE_DIR "/help/"))) << qPrintable(path);
        EXPECT_TRUE(QFileInfo(path).isFile()) << "not shipped: " << qPrintable(path);
        pages.insert(QFileInfo(path).fileName());
    }
    EXPECT_EQ(pages, QSet<QString>({"Main_User_Interface.htm", "Mac_Photo_Recovery.htm",
                                    "Recover_Photo,_Audio_&_Video.htm", "Create_Image.htm", "Resume_Recovery.htm",
                                    "General.htm", "Add_Header.htm", "Update.htm"}));
}

TEST(HelpPages, WithoutAViewerAMessageNamesThePage)
{
    ShellTestEnv env;
    // Makes opening a page report failure; the attempted address is still recorded in `Opened`.
    env.Urls.Result = false;
    ModalWatcher watcher;
    ResumeRecoveryWindow window;
    window.show();
    window.HelpButton->click();
    ASSERT_EQ(env.Urls.Opened.size(), 1);
    // Fatal, because the next line indexes the first text.
    ASSERT_EQ(watcher.texts.size(), 1);
    EXPECT_EQ(watcher.texts[0].toStdString(), "The help page cannot be shown.");
    EXPECT_TRUE(watcher.informative.value(0).endsWith(HelpPages::PathOf(QStringLiteral("Resume_Recovery.htm"))))
        << qPrintable(watcher.informative.value(0));
}
