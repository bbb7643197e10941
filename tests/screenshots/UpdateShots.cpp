/*
 * Pictures the update windows by bringing each into a chosen state first: an offer made by hand, a
 * held or served response from the local server, or a changed context. Each test prepares the
 * server and the context before it constructs the window that receives them. The fixture is new
 * for each test, so a held response or altered context does not reach the next one.
 */
#include "Screenshot.h"
#include "UpdateNetTestEnv.h"

#include "widgets/Look.h"
#include "app/update/QDownloadApp.h"
#include "app/update/QMajorUpdate.h"
#include "app/update/QShowUpdate.h"
#include "app/update/UpdatePreference.h"

#include <gtest/gtest.h>

using namespace updatetest;

// Renders the update dialogs and the Update preferences as the program
// shows them (see TakeScreenshot).
namespace {

class UpdateShots : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Look::InstallApplicationLook(*qApp); }

    void Take(QWidget &window, const QString &name) { testsupport::TakeScreenshot(window, name); }

    // The same text serves as the version shown and as the raw line; fields not set here keep
    // their defaults.
    OfferedUpdate Offer(VersionRule::Offer kind, const QString &line)
    {
        OfferedUpdate offer;
        offer.Kind = kind;
        offer.VersionText = line;
        offer.RawLine = line;
        return offer;
    }

    UpdateNetEnv env;
};

TEST_F(UpdateShots, MinorOffer)
{
    QShowUpdate dialog(nullptr, Offer(VersionRule::Offer::Minor, QStringLiteral("12.0.1.0")), env.Context);
    Take(dialog, QStringLiteral("update-offer-minor"));
}

TEST_F(UpdateShots, MajorOffer)
{
    QMajorUpdate dialog(nullptr, Offer(VersionRule::Offer::Major, QStringLiteral("13.0.0.0")), env.Context);
    Take(dialog, QStringLiteral("update-offer-major"));
}

TEST_F(UpdateShots, DownloadInProgress)
{
    LocalUpdateServer::Response hold;
    // The held response keeps the real transfer from moving on, so the progress shown is the one
    // fed in by hand below.
    hold.Hold = true;
    env.Server.Set("DravineQuindlemarchPhotoforMac.manifest", hold);
    QDownloadApp dialog(nullptr, Offer(VersionRule::Offer::Minor, QStringLiteral("12.0.1.0")), env.Context);
    dialog.readResponseHeader();
    // 3.25 * 1048576 is 3407872 bytes of 10485760, so the picture shows a download at 32.5
    // percent.
    dialog.updateDataReadProgress(qint64(3.25 * 1048576), 10 * 1048576);
    Take(dialog, QStringLiteral("update-download-progress"));
}

TEST_F(UpdateShots, DownloadInstalled)
{
    env.ServeArchive(env.NewVersionZip("12.0.1.0"));
    QDownloadApp dialog(nullptr, Offer(VersionRule::Offer::Minor, QStringLiteral("12.0.1.0")), env.Context);
    ASSERT_TRUE(WaitUntil([&] { return dialog.Done(); }));
    // Done alone does not tell success from failure, so the result is checked before the picture
    // is taken.
    ASSERT_TRUE(dialog.Result().Succeeded());
    Take(dialog, QStringLiteral("update-download-installed"));
}

TEST_F(UpdateShots, DownloadRefusedForASystemInstallation)
{
    // Changed before the dialog is built, since the dialog is given the context in its
    // constructor.
    env.Context.ApplicationDir = QStringLiteral("/usr/bin");
    QDownloadApp dialog(nullptr, Offer(VersionRule::Offer::Minor, QStringLiteral("12.0.1.0")), env.Context);
    ASSERT_TRUE(WaitUntil([&] { return dialog.Done(); }));
    Take(dialog, QStringLiteral("update-download-failed"));
}

TEST_F(UpdateShots, UpdatePreferences)
{
    env.Context.UpdateLink.clear();
    UpdatePreference page(nullptr, env.Context);
    Take(page, QStringLiteral("update-preferences"));
}

} // namespace
