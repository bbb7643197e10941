/*
 * Drives the update dialogs against a local server: the manual or scheduled check, the offer it
 * leads to, and the download dialog behind the offer's button. A fixture test first sets what the
 * server answers, runs a check to its end, takes the dialog from Offer(), and where it installs,
 * clicks the button and waits until Download() is done. The watcher leaves modal dialogs open and
 * collects message box texts, so silent outcomes can be told from reported ones. Tests that
 * install also look at the program tree and the known version afterwards.
 */
#include "../ModalWatcher.h"
#include "UpdateNetTestEnv.h"

#include "app/update/QCheckUpdate.h"
#include "app/update/QDownloadApp.h"
#include "app/update/QMajorUpdate.h"
#include "app/update/QShowUpdate.h"
#include "app/update/UpdatePreference.h"
#include "app/update/UpdateStartupCheck.h"

#include <QComboBox>
#include <QKeyEvent>
#include <gtest/gtest.h>

using namespace updatetest;

namespace {

// Members are destroyed in reverse order, so the page goes first, while the watcher and the server
// environment still exist. Keep m_page last.
class UpdateDialogs : public ::testing::Test
{
protected:
    // The offers are modal too: they stay open for the test to drive.
    UpdateDialogs() { boxes.onDialog = [](QDialog *) {}; }

    // A manual check from a fresh Update page; returns the check once ended.
    QCheckUpdate *CheckNow()
    {
        // The assignment destroys the page of an earlier call, once the new one is built.
        m_page = std::make_unique<UpdatePreference>(nullptr, env.Context);
        m_page->CheckUpdate();
        QCheckUpdate *check = m_page->LastCheckDialog;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns
        // void.
        EXPECT_NE(check, nullptr);
        EXPECT_TRUE(WaitUntil([&] { return check->Ended(); }));
        // Ending hides the check's own dialog whatever the outcome: this runs for offers,
        // up-to-date answers and failures alike.
        EXPECT_FALSE(check->isVisible());
        return check;
    }

    UpdateNetEnv env;
    ModalWatcher boxes;
    std::unique_ptr<UpdatePreference> m_page;
};

TEST_F(UpdateDialogs, ANewerMinorVersionIsOfferedWithItsDetails)
{
    env.ServeVersion(" 12.0.1.0 \nFaster scans.\n");
    QCheckUpdate *check = CheckNow();
    // The cast gives null for another class, so the assertion below also proves which kind of
    // offer was opened.
    auto *offer = qobject_cast<QShowUpdate *>(check->Offer());
    ASSERT_NE(offer, nullptr);
    EXPECT_TRUE(offer->isVisible());
    EXPECT_TRUE(offer->isModal());
    EXPECT_EQ(offer->UpdateButton->text(), QStringLiteral("Update"));
    EXPECT_EQ(offer->textEdit->toPlainText(),
              QStringLiteral("New version details: \nUpdate: Vantrel Pelorix Dirud Orezidev  12.0.1.0 \n"));
    EXPECT_EQ(offer->Offer().VersionText, QStringLiteral("12.0.1.0"));
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST_F(UpdateDialogs, ANewerMajorVersionGetsTheMajorOffer)
{
    env.ServeVersion("13.0.0.0\n");
    QCheckUpdate *check = CheckNow();
    auto *offer = qobject_cast<QMajorUpdate *>(check->Offer());
    ASSERT_NE(offer, nullptr);
    EXPECT_TRUE(offer->isVisible());
    EXPECT_EQ(offer->UpdateButton->text(), QStringLiteral("Install"));
    EXPECT_TRUE(offer->textEdit->toPlainText().contains(QStringLiteral("13.0.0.0")));
    EXPECT_EQ(offer->Offer().InfoType, QStringLiteral("Major"));
}

TEST_F(UpdateDialogs, AManualCheckSaysUpToDateOnlyWhenItGotAnAnswer)
{
    env.ServeVersion("12.0.0.0\n");
    QCheckUpdate *check = CheckNow();
    EXPECT_EQ(check->Offer(), nullptr);
    // The box gets a wait of its own, since it may open after the check has ended.
    ASSERT_TRUE(WaitUntil([&] { return boxes.texts.size() == 1; }));
    EXPECT_EQ(boxes.texts[0], UpdatePreference::NoUpdatesText());

    // 404, then an answer that is no version text: "could not check".
    LocalUpdateServer::Response missing;
    missing.Status = 404;
    missing.Reason = "Not Found";
    LocalUpdateServer::Response portal;
    portal.Body = "<html>Sign in to the network</html>";
    for (const LocalUpdateServer::Response &answer : {missing, portal}) {
        // The reply is set by file name here, because these cases need a status or a body that is
        // no version line.
        env.Server.Set("DravineQuindlemarchPhotoforMac.txt", answer);
        // Emptied in each round, so that a size of 1 means the box of this check and not the one
        // before.
        boxes.texts.clear();
        CheckNow();
        ASSERT_TRUE(WaitUntil([&] { return boxes.texts.size() == 1; }));
        EXPECT_EQ(boxes.texts[0], UpdatePreference::CheckFailedText());
        EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral("Could not check")));
    }
}

TEST_F(UpdateDialogs, AScheduledCheckIsSilentUnlessItHasAnOffer)
{
    UpdatePreference page(nullptr, env.Context);  // first start: weekly from today
    // One answer says up to date and the other cannot be read as a version; a manual check would
    // open a box for both.
    for (const QByteArray &text : {QByteArray("12.0.0.0\n"), QByteArray("garbage")}) {
        env.ServeVersion(text);
        QCheckUpdate *check = UpdateStartupCheck::RunScheduled(&page, env.Context);
        ASSERT_NE(check, nullptr);
        EXPECT_FALSE(check->ManualUpdateCheck());
        ASSERT_TRUE(WaitUntil([&] { return check->Ended(); }));
        EXPECT_EQ(check->Offer(), nullptr);
    }
    // Lets a box that was queued late open before the list is checked; without this the test could
    // pass too early.
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.texts.isEmpty());
    // The third run on the same day still makes a check, so an earlier run does not use up the
    // day.
    env.ServeVersion("12.0.1.0\n");
    QCheckUpdate *check = UpdateStartupCheck::RunScheduled(&page, env.Context);
    ASSERT_TRUE(WaitUntil([&] { return check->Ended(); }));
    ASSERT_NE(check->Offer(), nullptr);
    EXPECT_TRUE(check->Offer()->isVisible());
}

TEST_F(UpdateDialogs, OffersAreLeftOnlyThroughTheirButtons)
{
    env.ServeVersion("12.0.1.0\n");
    QCheckUpdate *check = CheckNow();
    UpdateOfferDialog *offer = check->Offer();
    ASSERT_NE(offer, nullptr);
    // In a plain QDialog Escape rejects and Return presses the default button. Neither may close
    // the offer or start a download here.
    for (int key : {int(Qt::Key_Escape), int(Qt::Key_Return), int(Qt::Key_Space)}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(offer, &press);
    }
    // A false result means that the close event was refused, which covers the window's close
    // button too.
    EXPECT_FALSE(offer->close());
    EXPECT_TRUE(offer->isVisible());
    EXPECT_EQ(offer->Download(), nullptr);
    static_cast<QShowUpdate *>(offer)->CancelButton->click();
    EXPECT_FALSE(offer->isVisible());
    EXPECT_EQ(offer->Download(), nullptr);
    EXPECT_EQ(VersionRecord::KnownVersion(), VersionRule::BuiltInVersion());  // offered again next time
}

TEST_F(UpdateDialogs, UpdateDownloadsInstallsAndOkEndsTheProgramInOrder)
{
    int quits = 0;
    // Replaces the real quit, so the test process lives on and the calls can be counted. It is set
    // before CheckNow hands the context to the page.
    env.Context.QuitProgram = [&] { ++quits; };
    env.ServeVersion("12.0.1.0\n");
    // Must be served before the click below, which starts the download.
    env.ServeArchive(env.NewVersionZip("12.0.1.0"));
    auto *offer = static_cast<QShowUpdate *>(CheckNow()->Offer());
    ASSERT_NE(offer, nullptr);
    offer->UpdateButton->click();
    EXPECT_FALSE(offer->isVisible());
    QDownloadApp *download = offer->Download();
    ASSERT_NE(download, nullptr);
    EXPECT_TRUE(download->isVisible());
    ASSERT_TRUE(WaitUntil([&] { return download->Done(); }));
    ASSERT_TRUE(download->Result().Succeeded()) << qPrintable(QDownloadApp::FailureText(download->Result()));
    EXPECT_TRUE(download->OkButton->isVisible());
    EXPECT_TRUE(download->RestartLabel->isVisible());
    EXPECT_FALSE(download->CloseButton->isVisible());
    EXPECT_FALSE(download->ExeDownLoadProgressBar->isVisible());
    // The new program is already in the tree before OK is pressed; OK records the version and
    // quits.
    EXPECT_EQ(ReadFile(env.Tree + QStringLiteral("/bin/") + AppName()), QByteArray("program 12.0.1.0\n"));
    // Closing is refused after a successful installation, so OK is the way out and the steps
    // behind it are not skipped.
    EXPECT_FALSE(download->close());
    // Still the old version although the files are replaced: the record changes with the click on
    // OK.
    EXPECT_EQ(VersionRecord::KnownVersion(), VersionRule::BuiltInVersion());
    download->OkButton->click();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(VersionRecord::KnownVersion(), QStringLiteral("12.0.1.0"));
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST_F(UpdateDialogs, AFailedInstallationSaysWhyAndOffersClose)
{
    int quits = 0;
    env.Context.QuitProgram = [&] { ++quits; };
    env.ServeVersion("13.0.0.0\n");
    // A second signer with its own key. The manifest it signs fits the archive and the version, so
    // the signature alone is at fault and the result is BadSignature.
    TestSigner stranger;
    const QByteArray zip = env.NewVersionZip("13.0.0.0");
    env.ServeArchive(zip, stranger.Sign(ManifestOf(zip, "13.0.0.0")), "13.0.0.0");
    // Taken before the download, so that the comparison at the end shows that a refused update
    // left the program tree as it was.
    const QMap<QString, QByteArray> before = Snapshot(env.Tree);
    auto *offer = static_cast<QMajorUpdate *>(CheckNow()->Offer());
    ASSERT_NE(offer, nullptr);
    offer->UpdateButton->click();
    QDownloadApp *download = offer->Download();
    ASSERT_TRUE(WaitUntil([&] { return download->Done(); }));
    EXPECT_EQ(download->Result().Code, UpdateResult::Status::BadSignature);
    EXPECT_EQ(download->DownLoadProgressLabel->text(), QStringLiteral("Failed: not verified"));
    EXPECT_TRUE(download->InfoLabel->text().contains(QStringLiteral("signature")));
    EXPECT_TRUE(download->CloseButton->isVisible());
    EXPECT_FALSE(download->OkButton->isVisible());
    EXPECT_FALSE(download->RestartLabel->isVisible());
    download->CloseButton->click();
    EXPECT_FALSE(download->isVisible());
    // Close, unlike OK, neither quits the program nor records the version that was offered.
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(Snapshot(env.Tree), before);
    EXPECT_EQ(VersionRecord::KnownVersion(), VersionRule::BuiltInVersion());
}

// An older release served behind the newer version line is refused, and the
// dialog names the version that came.
TEST_F(UpdateDialogs, AnotherVersionThanOfferedIsRefusedAndNamed)
{
    env.ServeVersion("12.0.1.0\n");
    env.ServeArchive(env.NewVersionZip("12.0.0.5"), QByteArray(), "12.0.0.5");
    const QMap<QString, QByteArray> before = Snapshot(env.Tree);
    auto *offer = static_cast<QShowUpdate *>(CheckNow()->Offer());
    ASSERT_NE(offer, nullptr);
    offer->UpdateButton->click();
    QDownloadApp *download = offer->Download();
    ASSERT_TRUE(WaitUntil([&] { return download->Done(); }));
    EXPECT_EQ(download->Result().Code, UpdateResult::Status::WrongVersion);
    EXPECT_EQ(download->DownLoadProgressLabel->text(), QStringLiteral("Failed: wrong version"));
    EXPECT_TRUE(download->InfoLabel->text().contains(QStringLiteral("(12.0.0.5)"))) << qPrintable(download->InfoLabel->text());
    EXPECT_TRUE(download->CloseButton->isVisible());
    EXPECT_EQ(Snapshot(env.Tree), before);
}

TEST_F(UpdateDialogs, A404ForTheArchiveIsToldInTheDialogAndInABox)
{
    env.ServeVersion("12.0.1.0\n");
    // The manifest is served without its archive, so the download gets past the manifest and meets
    // the 404 at the archive. The zip is built just to compute that manifest.
    env.ServeManifest(ManifestOf(env.NewVersionZip()));
    auto *offer = static_cast<QShowUpdate *>(CheckNow()->Offer());
    ASSERT_NE(offer, nullptr);
    offer->UpdateButton->click();
    QDownloadApp *download = offer->Download();
    ASSERT_TRUE(WaitUntil([&] { return download->Done(); }));
    EXPECT_EQ(download->DownLoadProgressLabel->text(), QStringLiteral("Failed: Not Found"));
    // This failure is reported twice, on the dialog's label and in a message box, with the same
    // text.
    ASSERT_TRUE(WaitUntil([&] { return boxes.texts.size() == 1; }));
    EXPECT_EQ(boxes.texts[0], QStringLiteral("Failed: Not Found"));
}

TEST(DownloadTexts, ElapsedTimeAndTransferRate)
{
    // Sizes are shown in units of 1048576 bytes with two decimals: 3407872 bytes become 3.25 MB.
    EXPECT_EQ(QDownloadApp::ElapsedText(qint64(3.25 * 1048576), 10 * 1048576, 12),
              QStringLiteral("Time Elapsed: 12 sec (3.25 MB of  10.00 MB copied) "));
    // A total of zero, as before a size is known, still gives a full line.
    EXPECT_EQ(QDownloadApp::ElapsedText(0, 0, 0), QStringLiteral("Time Elapsed: 0 sec (0.00 MB of  0.00 MB copied) "));
    // An elapsed time of 0 gives no text, which also keeps the rate from being divided by zero.
    EXPECT_TRUE(QDownloadApp::RateText(5 * 1048576, 0).isEmpty());  // under a second
    EXPECT_TRUE(QDownloadApp::RateText(1048575, 3).isEmpty());      // under 1 MB
    // 5243880 bytes in 2 seconds are 2621940 a second, or about 2560.5 units of 1024 bytes, shown
    // as 2560.
    EXPECT_EQ(QDownloadApp::RateText(5 * 1048576 + 1000, 2), QStringLiteral("Transfer Rate: 2560 KB/sec "));
}

} // namespace
