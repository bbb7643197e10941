/*
 * Builds the small dialogs and the start window over fake services and checks their texts, flags,
 * places, keys and results. Each test that opens a window creates its ShellTestEnv first, so that
 * the fakes are in place when the window reads them and outlive it. Links and buttons are checked
 * through the list of addresses in env.Urls, so no browser starts. Events and clicks are delivered
 * directly; where exec() blocks, a timer queued beforehand supplies them.
 */
#include "ShellTestEnv.h"
#include "widgets/ShippedFiles.h"

#include "widgets/AboutDlg.h"
#include "app/EFSPasswordDlg.h"
#include "widgets/FileMask.h"
#include "app/HighSierraRecoveryModeInfo.h"
#include "app/MainWindow.h"
#include "app/QLicenseAgreement.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QMovie>
#include <QTextDocumentFragment>
#include <QTimer>
#include <gtest/gtest.h>
#include "PhotoTestPaths.h"

using namespace shelltest;

TEST(AboutDialog, ShowsProductSystemSupportAndCopyright)
{
    ShellTestEnv env;
    AboutDlg about(nullptr);
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));
    // Equal minimum and maximum sizes keep the user from resizing the dialog.
    EXPECT_EQ(about.minimumSize(), QSize(526, 335));
    EXPECT_EQ(about.maximumSize(), QSize(526, 335));
    EXPECT_TRUE(about.isModal());
    EXPECT_FALSE(about.windowFlags() & Qt::WindowCloseButtonHint);
    // The product name comes from WindowTitles[0], which the environment fills; the dialog adds
    // the version.
    EXPECT_TRUE(about.label_18->text().contains(QStringLiteral("Vantrel Pelorix Dirud Orezidev 8.0")));
    EXPECT_TRUE(about.label_21->text().contains(QStringLiteral("Vantrel Pelorix Dirud Orezidev ")));
    EXPECT_TRUE(about.label_17->text().contains(QStringLiteral("8.0.0.0")));
    EXPECT_TRUE(about.label_19->text().contains(QStringLiteral("Licensed to")));
    EXPECT_TRUE(about.label_22->text().contains(QStringLiteral("O. S.")));
    EXPECT_EQ(about.LicenseButton->text(), QStringLiteral("View User License"));
    EXPECT_EQ(about.CloseButton->text(), QStringLiteral("Close"));
    // The user label shows the host name, not the user "alice" that the environment also sets.
    EXPECT_EQ(about.UserLabel->text(), QStringLiteral("studio-pc"));
    EXPECT_EQ(about.OSLabel->text(), QStringLiteral("Debian GNU/Linux"));
    EXPECT_EQ(about.VersionLabel->text(), QStringLiteral("12"));
    EXPECT_EQ(about.CopyrightLabel->text(), QStringLiteral("\u00a9 2026 Dravine Software Ltd. All rights reserved."));
    EXPECT_FALSE(about.SupportLabel->isHidden());
    EXPECT_EQ(about.SupportLabel->text(),
              QStringLiteral("<a href=\"https://www.dravine.example/support/\">Get Support</a>"));

    // The signal is emitted by hand, in place of a mouse click on the link. Together with the
    // licence button it must open exactly two addresses, in this order.
    emit about.SupportLabel->linkActivated(QStringLiteral("https://www.dravine.example/support/"));
    about.LicenseButton->click();
    // An assertion that stops the test, because the next lines index into the list.
    ASSERT_EQ(env.Urls.Opened.size(), 2);
    EXPECT_EQ(env.Urls.Opened[0], QUrl(QStringLiteral("https://www.dravine.example/support/")));
    EXPECT_EQ(env.Urls.Opened[1].toLocalFile(), QStringLiteral(PHOTO_BUILD_SHARE_DIR "/Eula.pdf"));
    EXPECT_TRUE(QFile::exists(env.Urls.Opened[1].toLocalFile()));
}

TEST(AboutDialog, WithoutAProductListOrSystemFacts)
{
    ShellTestEnv env;
    // The facts are cleared and the list path changed before the dialog is built, since it fills
    // its labels while being constructed.
    env.System.HostName.clear();
    env.System.Name.clear();
    env.System.Version.clear();
    ShippedFiles::SetProductPlistPath(env.SettingsDir.filePath(QStringLiteral("none.plist")));
    AboutDlg about(nullptr);
    EXPECT_TRUE(about.SupportLabel->isHidden());
    EXPECT_TRUE(about.CopyrightLabel->text().contains(QStringLiteral("Dravine")));
    EXPECT_TRUE(about.VersionLabel->text().isEmpty());
    // The label may hold markup even with no name in it, so only its visible text is compared.
    EXPECT_TRUE(QTextDocumentFragment::fromHtml(about.UserLabel->text()).toPlainText().isEmpty());
}

TEST(AboutDialog, SupportAnchorEscapesItsValues)
{
    // The quotes around 2 become &quot; so that they cannot end the href attribute, and the tags
    // in the text are shown as characters instead of being applied.
    EXPECT_EQ(AboutDlg::SupportAnchor(QStringLiteral("https://x.example/?a=1&b=\"2\""), QStringLiteral("<b>Us</b>")),
              QStringLiteral("<a href=\"https://x.example/?a=1&amp;b=&quot;2&quot;\">&lt;b&gt;Us&lt;/b&gt;</a>"));
    EXPECT_EQ(AboutDlg::SupportAnchor(QStringLiteral("https://x.example/"), QString()),
              QStringLiteral("<a href=\"https://x.example/\"></a>"));
}

TEST(BusyMask, MovieDisablesOkAndStopClears)
{
    ShellTestEnv env;
    FileMask mask;
    EXPECT_TRUE(mask.windowFlags() & Qt::SplashScreen);
    EXPECT_EQ(mask.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(mask.progressBar->value(), 24);
    EXPECT_FALSE(mask.progressBar->isTextVisible());
    EXPECT_EQ(mask.OkButton->text(), QStringLiteral("OK"));

    mask.StopMovie(); // before any start: only clears and enables
    EXPECT_TRUE(mask.OkButton->isEnabled());

    // Gives the label a text, so that the check after StopMovie can show that it was cleared.
    mask.SearchLabel->setText(QStringLiteral("Building list..."));
    mask.StartMovie();
    QMovie *first = mask.MovieLabel->movie();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->state(), QMovie::Running);
    EXPECT_FALSE(mask.OkButton->isEnabled());
    // Starting again without a stop puts a new movie on the label. The old pointer is only
    // compared from here on, not followed.
    mask.StartMovie();
    EXPECT_NE(mask.MovieLabel->movie(), first);

    // One stop is enough after two starts: the starts are not counted.
    mask.StopMovie();
    EXPECT_TRUE(mask.OkButton->isEnabled());
    EXPECT_TRUE(mask.SearchLabel->text().isEmpty());
    EXPECT_EQ(mask.MovieLabel->movie(), nullptr);
}

TEST(RecoveryModeDialog, TextsMailAndKeys)
{
    ShellTestEnv env;
    HighSierraRecoveryModeInfo dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Steps to recover data on macOS High Sierra"));
    EXPECT_EQ(dialog.minimumSize(), QSize(900, 573));
    EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(dialog.SupportLinkButton->text(), QStringLiteral("support@dravine.example"));
    // The step texts are HTML, so they are compared as the reader sees them, with tags removed and
    // entities such as &amp; resolved.
    auto plain = [](const QString &html) { return QTextDocumentFragment::fromHtml(html).toPlainText(); };
    EXPECT_TRUE(plain(dialog.Step1Desc->text()).contains(QStringLiteral(
        "Click on 'Restart' and immediately press & hold down 'Command + R' keys. Release the keys when Mac boots "
        "into Recovery Mode.")));
    EXPECT_TRUE(plain(dialog.Step2Desc->text()).contains(
        QStringLiteral("Click on 'Utilities' and from the drop-down list, select 'Terminal'.")));
    EXPECT_TRUE(plain(dialog.Step3Desc->text()).contains(
        QStringLiteral("Type 'csrutil disable' and press 'Return' key. Restart your Mac.")));
    EXPECT_EQ(dialog.InfoLabelText->text(),
              QStringLiteral("Follow the steps to prepare your system to perform data recovery on 'macOS High Sierra "
                             "10.13' start up drive. "));
    EXPECT_EQ(plain(dialog.InfoLabelText_2->text()),
              QStringLiteral("Please use your Phone to take picture of the steps shown above."));

    dialog.SupportLinkButton->click();
    ASSERT_EQ(env.Urls.Opened.size(), 1);
    EXPECT_EQ(env.Urls.Opened[0], QUrl(QStringLiteral("mailto:support@dravine.example")));

    // Escape and Return do not close it; OK does.
    int finished = 0;
    QObject::connect(&dialog, &QDialog::finished, [&] { ++finished; });
    // Shown with show() and not exec(), so the test keeps control and can check between the keys
    // that the dialog is still open.
    dialog.show();
    // A stock QDialog rejects on Escape and presses its default button on Return, so the dialog
    // has to intercept both keys.
    for (int key : {Qt::Key_Escape, Qt::Key_Return}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &press);
    }
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(dialog.isVisible());
    dialog.OkButton->click();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// Cancel and Unlock both end the dialog with Accepted, so a caller must look at
// UnlockButton->isChecked() to tell them apart. Escape is the one way here that gives Rejected.
TEST(PasswordDialog, CancelAcceptsWithUnlockUnchecked)
{
    ShellTestEnv env;
    EFSPasswordDlg dialog(nullptr);
    EXPECT_EQ(dialog.PasswordLineEdit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.minimumSize(), QSize(443, 131));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    // Queued before exec(), which does not return until the dialog closes. With the dialog as
    // context the timer is dropped if the dialog goes first.
    QTimer::singleShot(10, &dialog, [&] { dialog.CancelButton->click(); });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_FALSE(dialog.UnlockButton->isChecked());

    EFSPasswordDlg unlock(nullptr);
    QTimer::singleShot(10, &unlock, [&] {
        unlock.PasswordLineEdit->setText(QStringLiteral("secret"));
        // The click both checks the button and closes the dialog; the password stays readable in
        // the field afterwards.
        unlock.UnlockButton->click();
    });
    EXPECT_EQ(unlock.exec(), QDialog::Accepted);
    EXPECT_TRUE(unlock.UnlockButton->isChecked());
    EXPECT_EQ(unlock.PasswordLineEdit->text(), QStringLiteral("secret"));

    EFSPasswordDlg escaped(nullptr);
    // Unlike the recovery dialog, this one lets Escape through.
    QTimer::singleShot(10, &escaped, [&] {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&escaped, &escape);
    });
    EXPECT_EQ(escaped.exec(), QDialog::Rejected);
}

// A window manager draws a frame only for a window that asks for a title: the
// dialogs that are ended by their own buttons keep their title bar but offer
// no close, minimise or maximise button.
TEST(SmallDialogs, TitledWithoutWindowButtons)
{
    ShellTestEnv env;
    AboutDlg about(nullptr);
    EFSPasswordDlg password(nullptr);
    HighSierraRecoveryModeInfo recovery(nullptr);
    QLicenseAgreement agreement(nullptr);
    // The element type is spelled out because the four pointers have different classes and no
    // common type would be deduced.
    for (QDialog *dialog : std::initializer_list<QDialog *>{&about, &password, &recovery, &agreement}) {
        const Qt::WindowFlags flags = dialog->windowFlags();
        EXPECT_TRUE(flags & Qt::WindowTitleHint) << dialog->objectName().toStdString();
        EXPECT_TRUE(flags & Qt::CustomizeWindowHint) << dialog->objectName().toStdString();
        // WindowMinMaxButtonsHint combines two flags, so a single remaining button is enough to
        // fail the check.
        EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint))
            << dialog->objectName().toStdString();
    }
}

// The start window opens 50 pixels above the middle of the screen, the
// recovery-mode steps 25 pixels above it.
TEST(SmallDialogs, PlacedAboveTheMiddleOfTheScreen)
{
    ShellTestEnv env;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The test shows neither window, so their constructors must already have placed them.
    MainWindow start;
    HighSierraRecoveryModeInfo recovery(nullptr);
    struct Case { QWidget *window; int raisedBy; };
    for (const Case &c : {Case{&start, 50}, Case{&recovery, 25}}) {
        // For a window of 900 by 573 on a screen of 1920 by 1080, x is 1020 / 2 = 510 and y is 507
        // / 2 = 253, less 25, so 228. The division drops the half pixel, so the window code has to
        // round the same way.
        EXPECT_EQ(c.window->pos(), QPoint((screen.width() - c.window->width()) / 2,
                                          (screen.height() - c.window->height()) / 2 - c.raisedBy))
            << c.window->metaObject()->className();
    }
}

// While busy the mask cannot be dismissed but can still be dragged, with the
// left button only.
TEST(BusyMask, DraggedWhileBusyWithTheLeftButtonOnly)
{
    ShellTestEnv env;
    FileMask mask;
    mask.StartMovie();
    mask.move(100, 100);
    mask.show();
    // Read back after showing, because a window manager may put the mask somewhere other than 100,
    // 100.
    const QPoint origin = mask.frameGeometry().topLeft();
    // The local position stays at 10, 10 in each event, so only the global position carries the
    // movement. As in real Qt events, a move has no button of its own, and the held one is in the
    // button set.
    auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPoint global) {
        QMouseEvent event(type, QPointF(10, 10), QPointF(global), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&mask, &event);
    };
    // The same path as the left-button drag below, but the mask must not move.
    send(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, origin + QPoint(10, 10));
    send(QEvent::MouseMove, Qt::NoButton, Qt::RightButton, origin + QPoint(40, 70));
    EXPECT_EQ(mask.frameGeometry().topLeft(), origin);
    // Pressed 10, 10 inside the corner and moved to 40, 70, the mask follows by the difference of
    // 30, 60 and does not jump its corner to the pointer.
    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, origin + QPoint(10, 10));
    send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, origin + QPoint(40, 70));
    EXPECT_EQ(mask.frameGeometry().topLeft(), origin + QPoint(30, 60));
    EXPECT_FALSE(mask.OkButton->isEnabled());
    mask.StopMovie();
}
