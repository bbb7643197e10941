// Every results window starts as after a fresh start, whatever the window
// before it left behind: a raw scan, or a file-system scan left in File
// Types mode.

#include "JourneySteps.h"

#include "tests/support/Fixtures.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace journey;

// Each case makes two scans from the same drive window: the row from the table, then Drive 1,
// whose results window is checked against fixed expectations. One rig serves all cases, so a later
// case also starts with whatever the earlier ones left.
TEST(ResultsWindowState, AFileSystemScanListsItsFilesWhateverTheWindowBeforeLeft)
{
    Rig rig;
    rig.AttachLoopDisk(QStringLiteral("loop7"), fixturePath(QStringLiteral("gpt_disk.img")),
                       QStringLiteral("Card Reader"));
    rig.AttachLoopDisk(QStringLiteral("loop8"), fixturePath(QStringLiteral("mbr_disk.img")),
                       QStringLiteral("Loop Disk"));
    ASSERT_TRUE(rig.StartProgram());
    rig.Modal.Rule(QStringLiteral("Save Scan Information?"), QStringLiteral("No"));
    PhotoRecoveryWindow *drive = OpenDriveWindow(rig);
    ASSERT_NE(drive, nullptr);
    // The exact file list of the first MBR partition. It is compared for equality, so a path left
    // over from the previous scan fails the test just as a missing one does.
    const QStringList fatFiles = ManifestFiles(QStringLiteral("mbr_disk_p1.tsv"));

    const struct
    {
        const char *before;
        QString row;       // what is scanned first
        bool fileTypes;    // and left in File Types mode
    } cases[] = {
        {"a raw scan of a whole disk", QStringLiteral("Card Reader Media"), false},
        {"an NTFS scan left in File Types mode", QStringLiteral("Drive 2"), true},
        {"a FAT scan left in File Types mode", QStringLiteral("Drive 1"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before);
        ASSERT_TRUE(ScanRow(rig, c.row));
        ASSERT_TRUE(rig.Results()->isVisible()) << qPrintable(rig.Modal.Texts.join(QLatin1Char('\n')));
        if (c.fileTypes) {
            rig.Results()->FileListButton->click();
            // Mode 2 alone is not enough to go on: the Back button must be enabled again too,
            // since leaving the window is the next step.
            ASSERT_TRUE(WaitFor([&] {
                return rig.Results()->ViewState().LeftTreeMode == 2 && rig.Results()->BackButton->isEnabled();
            }));
        }
        ASSERT_TRUE(BackFromResults(rig, drive));

        ASSERT_TRUE(ScanRow(rig, QStringLiteral("Drive 1")));
        ScanResults *results = rig.Results();
        // A fatal assertion would end the whole test here. Recording the failure and continuing
        // lets the other cases run, and clearing the texts keeps this case's messages out of the
        // next report.
        if (!results->isVisible()) {
            ADD_FAILURE() << "back in the drive window: " << qPrintable(rig.Modal.Texts.join(QLatin1Char('\n')));
            rig.Modal.Texts.clear();
            continue;
        }
        EXPECT_EQ(FoundPaths(), fatFiles);
        EXPECT_EQ(LeftNames(results).value(0), QStringLiteral("Drive 1"));
        EXPECT_TRUE(LeftNames(results).contains(QStringLiteral("DCIM")));
        // The folder tree, as after a fresh start; the other list modes offered.
        EXPECT_EQ(results->ViewState().LeftTreeMode.load(), 1);
        EXPECT_TRUE(results->NormalListButton->isChecked());
        EXPECT_FALSE(results->FileListButton->isChecked());
        EXPECT_TRUE(results->FileListButton->isEnabled());
        EXPECT_TRUE(results->FilteredListButton->isEnabled());
        EXPECT_EQ(results->ViewState().MarkedTextFileList, QString());
        // The next case scans from the drive window again, so this results window has to be left
        // first.
        ASSERT_TRUE(BackFromResults(rig, drive));
    }
}
