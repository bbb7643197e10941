// A saved scan of a disk without a serial number (a loop device) resumes
// while that disk is attached, where it was or under another device name
// (a card reader that hands out a new node after a pull); the resume window
// asks for the media whenever it is not, and says what did not match.

#include "JourneySteps.h"

#include "tests/support/Fixtures.h"

#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace journey;

namespace {

const char kConnectText[] = "Please make sure to connect the media whose scan information is being used for recovery.";

} // namespace

TEST(SerialLessResume, ResumesWhereTheDiskIsAndAsksForItElsewhere)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString mbr = fixturePath(QStringLiteral("mbr_disk.img"));
    const QString gpt = fixturePath(QStringLiteral("gpt_disk.img"));
    Rig rig;
    rig.AttachLoopDisk(QStringLiteral("loop7"), mbr, QStringLiteral("Loop Disk"));
    ASSERT_TRUE(rig.StartProgram());

    // The scan of the NTFS volume of the loop disk, saved on the way back.
    const QString saved = dir.filePath(QStringLiteral("ntfs scan.info"));
    ScanResults::SetScanInfoPathChooser([saved](QWidget *) { return saved; });
    rig.Modal.Rule(QStringLiteral("Save Scan Information?"), QStringLiteral("Yes"));
    PhotoRecoveryWindow *drive = OpenDriveWindow(rig);
    ASSERT_NE(drive, nullptr);
    ASSERT_TRUE(ScanRow(rig, QStringLiteral("Drive 2")));
    // The volume's files (and what its sweep found besides).
    const QStringList files = FoundPaths();
    ASSERT_TRUE(HoldsAll(files, ManifestFiles(QStringLiteral("mbr_disk_p2.tsv"))))
        << qPrintable(files.join(QLatin1Char('|')));
    ASSERT_TRUE(BackFromResults(rig, drive));
    ASSERT_EQ(rig.Modal.Count(QStringLiteral("Scan information saved successfully!")), 1);
    drive->OnBack();
    ASSERT_TRUE(WaitFor([&] { return rig.Start()->isVisible(); }));

    const struct
    {
        const char *what;
        QString device; // where the loop disk is attached now; empty: nowhere
        QString file;   // what it serves
        bool resumes;
        QString said;   // what the box says did not match
    } cases[] = {
        {"attached as it was", QStringLiteral("loop7"), mbr, true, QString()},
        {"attached to another loop device", QStringLiteral("loop9"), mbr, true, QString()},
        {"another disk at its place", QStringLiteral("loop7"), gpt, false, QStringLiteral("Nearest connected: ")},
        {"not attached", QString(), QString(), false, QStringLiteral("No volume of such a disk is connected.")},
        {"attached as it was again", QStringLiteral("loop7"), mbr, true, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &name : {QStringLiteral("loop7"), QStringLiteral("loop9")})
            rig.DetachLoopDisk(name);
        if (!c.device.isEmpty())
            rig.AttachLoopDisk(c.device, c.file, QStringLiteral("Loop Disk"));
        const int warnings = rig.Modal.Count(QLatin1String(kConnectText));

        ResumeRecoveryWindow *resume = OpenResumeWindow(rig);
        ASSERT_NE(resume, nullptr);
        ASSERT_EQ(resume->SavedScanTree->topLevelItemCount(), 1);
        emit resume->SavedScanTree->itemClicked(resume->SavedScanTree->topLevelItem(0), 0);
        ASSERT_TRUE(resume->ContinueButton->isEnabled());
        resume->ContinueButton->click();
        ASSERT_TRUE(WaitFor([&] {
            ScanResults *r = rig.Results();
            const bool loaded = r && r->isVisible() && r->ResultsFrame->isVisible() && !GlobalApp::Instance().WorkerBusy;
            return loaded || rig.Modal.Count(QLatin1String(kConnectText)) > warnings;
        }, 60000));
        TakeInWorkEnd();
        if (c.resumes) {
            EXPECT_EQ(rig.Modal.Count(QLatin1String(kConnectText)), warnings);
            EXPECT_EQ(FoundPaths(), files);
            const VolumeRef source = GlobalApp::Instance().Session().Volume();
            ASSERT_TRUE(source);
            EXPECT_EQ(source->DevicePath, QStringLiteral("/dev/") + c.device);
            ASSERT_TRUE(BackFromResults(rig, resume));
        } else {
            ASSERT_EQ(rig.Modal.Count(QLatin1String(kConnectText)), warnings + 1);
            EXPECT_TRUE(rig.Modal.Texts.last().contains(QStringLiteral("Drive/Media or Image Name : Drive 2\n\n"
                                                                       "Looked for: a volume of ")))
                << qPrintable(rig.Modal.Texts.last());
            EXPECT_TRUE(rig.Modal.Texts.last().contains(c.said)) << qPrintable(rig.Modal.Texts.last());
            EXPECT_TRUE(resume->isVisible());
            EXPECT_TRUE(rig.Results() == nullptr || !rig.Results()->isVisible());
        }
        resume->BackButton->click();
        ASSERT_TRUE(WaitFor([&] { return rig.Start()->isVisible(); }));
    }
}
