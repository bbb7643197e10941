// The results window's own rules: reset, scan start by file system, stop
// query, progress texts, destination checks, saving dialog states.

#include "WindowTestSupport.h"
#include "widgets/ShippedFiles.h"

#include "Fixtures.h"

#include "device/DriveInsertEjectInfo.h"
#include "platform/fake/FakeUrlOpener.h"
#include "results/window/GlobalApp.h"
#include "widgets/AppServices.h"
#include "platform/fake/FakeDestinationFs.h"
#include "results/model/EntryIds.h"
#include "results/model/ResultModel.h"
#include "results/model/TREEITEM.h"
#include "results/views/KindIcons.h"
#include "results/views/ResultsViews.h"
#include "recover/QSavingFilesThread.h"
#include "results/window/QSavingProgress.h"
#include "results/window/ScanResults.h"
#include "results/window/ScanResultsLink.h"
#include "results/window/ViewClasses.h"
#include "fs/exfat/QExFatThread.h"
#include "fs/fat/QFileSysThread.h"
#include "fs/ntfs/QNTFSThread.h"
#include "scan/ScanSession.h"
#include "scan/VolumeScanner.h"
#include "scan/VolumeScannerRegistry.h"

#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

#include <sys/sysmacros.h>
#include "PhotoTestPaths.h"

using namespace windowtest;

namespace {

// Gives a case its own results window over a fake destination layer, and puts back the state that
// is shared by the whole process: GlobalApp, its session's volume, the installed layer and the
// destination chooser. A case that changes other shared state, such as a registered reader or the
// URL opener, has to restore it itself.
class WindowFixture : public ::testing::Test
{
protected:
    // Owned through a pointer so that a case can destroy the window midway and build another;
    // TearDown's reset() works on whichever window is left, or on none.
    std::unique_ptr<ScanResults> window;
    // Shared with the installed layer, so a case can go on adding places and changing the free
    // bytes after the window has been made.
    std::shared_ptr<FakeDestinationFs> dest = std::make_shared<FakeDestinationFs>();
    // Read while the fixture is constructed, which is before SetUp installs the fake. Read any
    // later, it would hold the fake itself, and TearDown would leave that in place for the
    // following tests.
    const std::shared_ptr<DestinationFs> installedFs = CurrentDestinationFs();

    // Clears the shared state and installs the fake layer before the window exists, so the
    // constructor and ResetScanView already work against both. The order matters: a worker still
    // running from an earlier case could change the state again after the reset, so the wait comes
    // first.
    void SetUp() override
    {
        // The cases of a shard share the process: a save an earlier case
        // started ends before this one looks at the busy flag, and the volume
        // an earlier case scanned is not this one's.
        EXPECT_TRUE(WaitFor([] { return !GlobalApp::Instance().WorkerBusy; }, 30000));
        GlobalApp::Instance().ResetRunState();
        GlobalApp::Instance().Session().SetVolume(nullptr);
        SetDestinationFs(dest);
        window = std::make_unique<ScanResults>();
        // Leaves the window in its scan layout with ScanRunning raised, which the case about held
        // back disk notices relies on.
        window->ResetScanView();
    }
    // Destroys the window first, while the fake layer is still installed, so nothing it does on
    // its way out meets the machine's own layer. The flags are reset last, after whatever the
    // window's end may have changed.
    void TearDown() override
    {
        window.reset();
        GlobalApp::Instance().Session().SetVolume(nullptr);
        SetDestinationFs(installedFs); // the machine's layer for the tests that follow
        // The chooser is a static setting that outlives the window, and a case may have set a
        // lambda that refers to its own local variables. Left in place, it would refer to
        // variables that are gone.
        ScanResults::SetDestinationChooser(nullptr);
        GlobalApp::Instance().ResetRunState();
    }

    // The window of a FAT scan whose model holds these entries (folders of no
    // size, files of 1000 bytes), once its left tree shows the volume.
    struct Entry
    {
        // The id is what the children of a folder give as their parent; entries at the top give
        // EntryIds::FatRoot. The lists in these cases name a folder before what lies in it, and
        // they are added in that order.
        qint64 id;
        qint64 parent;
        bool folder;
        const char *name;
    };
    // Returns nothing because a fatal ASSERT can stand only in a void function. Such a failure
    // leaves this helper but not the case that called it, so callers check HasFatalFailure()
    // before they use the tree.
    void ShowFatScanOf(std::initializer_list<Entry> entries)
    {
        window->SetScanVolume(Volume(FsClassCode::Fat, 1, QStringLiteral("/dev/null")));
        // SetUp's reset ran with no volume; this one runs with the volume just set.
        window->ResetScanView();
        ResultModel &model = *window->Model;
        // The root goes in before the entries that name it as their parent.
        model.CreateRootEntry(ResultModel::FsFat);
        for (const Entry &e : entries) {
            tagNTDIR r;
            r.Id = e.id;
            r.ParentId = e.parent;
            r.Flags = e.folder ? EntryFlags::Folder : EntryFlags::File;
            r.Size = e.folder ? 0 : 1000;
            QString text = QString::fromLatin1(e.name);
            model.AddEntryToTree(&r, text, ResultModel::FsFat, ResultModel::KindDirectory);
        }
        // The tree is not taken to be filled when AddEntryToTree returns, so this waits for its
        // single top item, the volume.
        ASSERT_TRUE(WaitFor([&] { return window->LeftTree->topLevelItemCount() == 1; }));
    }

    // Makes a volume record whose parent number decides its kind: 0 gives a whole disk
    // (BlockStorage), another number a volume inside a disk (None). StartSector and SectorCount
    // are not set here; a case that places a volume by its sectors sets them, and one that scans
    // an image changes MediaKind too.
    static VolumeRef Volume(FsClassCode fs, quint32 parent, const QString &path)
    {
        auto v = std::make_shared<VOLUMEINFO>();
        v->FsClass = fs;
        v->ParentNumber = parent;
        v->MediaKind = parent ? MediaKindCode::None : MediaKindCode::BlockStorage;
        v->SetDevicePath(path);
        v->SetDisplayName(QStringLiteral("CARD"));
        v->SizeText = QStringLiteral("1.87 GB");
        v->FsTag = QStringLiteral("FAT32");
        v->SectorSize = 512;
        return v;
    }
};

// A place known by its device, disk and start, with a sector count of 0. The case on stacked
// devices needs lengths as well and calls Place itself.
DestinationFs::Location At(quint64 device, quint64 disk, quint64 start, bool block)
{
    return FakeDestinationFs::Place(device, disk, start, 0, block);
}

} // namespace

TEST_F(WindowFixture, ResetGivesTheScanLayout)
{
    GlobalApp &app = GlobalApp::Instance();
    // Both values differ from what the reset must give (77 against 0, tree mode 2 against 1), so
    // the checks below can't pass on values that were right beforehand.
    window->Views->Totals().NormalMarkedBytes = 77;
    window->ViewState().LeftTreeMode = 2;
    window->ResetScanView();
    EXPECT_EQ(window->Views->Totals().NormalMarkedBytes, 0u);
    EXPECT_EQ(window->ViewState().LeftTreeMode.load(), 1);
    EXPECT_TRUE(window->ViewState().DetailsViewActive);
    EXPECT_TRUE(app.ScanRunning);
    EXPECT_EQ(window->ViewState().ThumbnailWidth.load(), 62);
    // Asked relative to the window because this case does not show it: isVisible() would be false
    // for both frames and tell nothing about the layout.
    EXPECT_FALSE(window->ResultsFrame->isVisibleTo(window.get()));
    EXPECT_TRUE(window->ScanFrame->isVisibleTo(window.get()));
    for (QPushButton *b : {window->NormalListButton, window->FileListButton, window->FilteredListButton}) {
        EXPECT_FALSE(b->isEnabled());
        EXPECT_FALSE(b->isChecked());
    }
}

TEST_F(WindowFixture, AScanWhoseReaderIsNotRegisteredIsReportedAsNotAvailableAndGoesBack)
{
    ModalResponder responder;
    int wentBack = 0;
    QObject::connect(window.get(), &ScanResults::OnGoBack, [&] { ++wentBack; });
    // A worker an earlier test made would still be the session's.
    GlobalApp::Instance().Session().ReleaseWorkers();
    // A null factory takes the NTFS reader out of the registry. The session's workers are released
    // first, since one made earlier could still serve the scan without asking the registry.
    VolumeScannerRegistry::Register(FsClassCode::Ntfs, nullptr);
    // The NTFS reader is back for the tests that follow.
    const std::shared_ptr<void> restore(nullptr, [](void *) {
        // Runs as the deleter of a shared_ptr that holds null. Unlike a unique_ptr, a shared_ptr
        // calls its deleter for a null pointer too, so the reader is registered again on leaving
        // the case, also when an ASSERT below returns early.
        VolumeScannerRegistry::Register(FsClassCode::Ntfs,
                                        [](ScanSession &session) { return std::make_unique<QNTFSThread>(session); });
    });
    window->SetScanVolume(Volume(FsClassCode::Ntfs, 1, QStringLiteral("/dev/null")));
    window->StartScanOnVolume(0, qint64(1) << 33);
    // The way back is awaited rather than expected at once, and wentBack must be exactly 1 for the
    // wait to end well.
    ASSERT_TRUE(WaitFor([&] { return wentBack == 1; }));
    ASSERT_EQ(responder.Texts.size(), 1);
    EXPECT_TRUE(responder.Texts.first().contains(QStringLiteral("not available"))) << responder.Texts.first().toStdString();
    // A missing reader must not be reported with the wording of an aborted scan.
    EXPECT_FALSE(responder.Texts.first().contains(QStringLiteral("aborted")));
    EXPECT_TRUE(window->ListModeBar->isVisibleTo(window.get()));
    EXPECT_FALSE(GlobalApp::Instance().ScanRunning);
}

TEST_F(WindowFixture, StartWithoutAVolumeDoesNothing)
{
    window->StartScanOnVolume(0, 100);
    // Lets calls that were queued by the start run before the checks; without it a window or
    // worker that comes up late would go unnoticed.
    QApplication::processEvents();
    EXPECT_FALSE(GlobalApp::Instance().WorkerBusy);
    EXPECT_TRUE(window->isHidden());
}

TEST_F(WindowFixture, StopQueryYesStopsAndHidesTheScanControls)
{
    // isVisible() is true only when the window itself is shown, so the checks on the button and
    // the bar need this.
    window->show();
    {
        // Lives in its own block so that the responder answering No is gone before the one
        // answering Yes is made.
        ModalResponder no(QMessageBox::No);
        window->CancelScanButton->click();
        EXPECT_FALSE(GlobalApp::Instance().AbortRequested);
        EXPECT_TRUE(window->CancelScanButton->isVisible());
    }
    ModalResponder yes(QMessageBox::Yes);
    window->CancelScanButton->click();
    EXPECT_TRUE(GlobalApp::Instance().AbortRequested);
    // The flag that marks the question as open must be down again after the answer, apart from the
    // stop request that the answer raises.
    EXPECT_FALSE(GlobalApp::Instance().StopQueryOpen);
    EXPECT_FALSE(window->CancelScanButton->isVisible());
    EXPECT_FALSE(window->ScanProgressBar->isVisible());
}

TEST_F(WindowFixture, ProgressTextsLineUpTheirValues)
{
    window->show();
    window->SetMaxProgress(2000);
    window->SetSectorReadAndFileFolder(QStringLiteral("Reading Sector: "), QStringLiteral("100 of 2000"), 5,
                                       QStringLiteral("00:00:01"), QStringLiteral("00:00:09"));
    // The padding is checked as literal text, since it does not follow from the label's length in
    // characters: here 16 characters and 21 spaces, for "Progress:" 9 characters and 32 spaces.
    EXPECT_EQ(window->ScanStatusLine->text(), QStringLiteral("Reading Sector: ") + QString(21, QLatin1Char(' '))
                                                  + QStringLiteral("100 of 2000"));
    EXPECT_EQ(window->ScanProgressBar->value(), 5);
    EXPECT_TRUE(window->ScanProgressLine->text().startsWith(QStringLiteral("Progress:") + QString(32, QLatin1Char(' '))));
    EXPECT_EQ(window->TimeRemainingLine->text(),
              QStringLiteral("Estimated Time Remaining:    00:00:09"));
    // An empty text hides the line instead of leaving a blank one, and the next text has to bring
    // it back.
    window->OnSetFolderFound(QString());
    EXPECT_FALSE(window->ItemsFoundLine->isVisible());
    window->OnSetFolderFound(QStringLiteral("Total 1 KB in 1 File(s) in 1 Folder(s)"));
    EXPECT_TRUE(window->ItemsFoundLine->isVisible());
    // Counts beyond an int are scaled, not wrapped.
    window->SetMaxProgress(ulong(1) << 40);
    window->OnProgressValueForSearching(ulong(1) << 39);
    // Compared with the bar's own maximum, so the scale may change freely as long as the
    // proportion holds: 2^39 of 2^40 is one half. Cut down to 32 bits, both numbers would be 0.
    EXPECT_EQ(window->ScanProgressBar->value(), window->ScanProgressBar->maximum() / 2);
}

// The time lines say something from the start of a scan: before the worker
// can tell a time (its first second) the elapsed line shows the time the
// scan has run once there is a second to show, and the remaining line says
// the estimate is being made; the worker's own texts are shown as they are.
TEST(ScanPaneTimes, ShowTheScansTimeAndCalculatingUntilTheWorkerTellsItsOwn)
{
    // The first two fields are what the worker has told, empty for nothing yet, and scanMs is the
    // time by the scan's clock. At 900 ms there is no full second, so nothing is shown; 3725000 ms
    // is 3725 s, that is 3600 + 120 + 5, giving 1 hours 2 minutes 5 seconds. A negative time shows
    // no elapsed text. In the last two rows the worker's 2 seconds win over the clock's 9.
    const struct {
        const char *elapsed;
        const char *remaining;
        qint64 scanMs;
        const char *shownElapsed;
        const char *shownRemaining;
    } cases[] = {
        {"", "", 900, "", "Calculating..."},
        {"", "", 1500, "1 seconds elapsed", "Calculating..."},
        {"", "", 3725000, "1 hours 2 minutes 5 seconds elapsed", "Calculating..."},
        {"", "", -1, "", "Calculating..."},
        {"2 seconds elapsed", "", 9000, "2 seconds elapsed", "Calculating..."},
        {"2 seconds elapsed", "18 seconds left", 9000, "2 seconds elapsed", "18 seconds left"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scanMs);
        // TimesShown is static and gets what it needs as arguments, so these cases need neither a
        // window nor the fixture.
        const ScanResults::ShownTimes shown = ScanResults::TimesShown(
            QString::fromUtf8(c.elapsed), QString::fromUtf8(c.remaining), c.scanMs);
        EXPECT_EQ(shown.Elapsed.toStdString(), c.shownElapsed);
        EXPECT_EQ(shown.Remaining.toStdString(), c.shownRemaining);
    }
}

TEST_F(WindowFixture, TheTimeLinesOfAScanStartingSayTheEstimateIsBeingMade)
{
    window->show();
    window->OnInitialSettings();
    window->SetMaxProgress(2000);
    window->SetSectorReadAndFileFolder(QStringLiteral("Reading Sector: "), QStringLiteral("0 of 2000"), 0,
                                       QString(), QString());
    EXPECT_EQ(window->TimeRemainingLine->text().toStdString(), "Estimated Time Remaining:    Calculating...");
    // Just the label is checked: on a slow machine a second may already have passed, and then the
    // line shows a time after it.
    EXPECT_TRUE(window->TimeElapsedLine->text().startsWith(QStringLiteral("Time Elapsed:")));
    // From here on the worker has told both times, so its texts replace the pane's own
    // "Calculating..." and elapsed time.
    window->OnProcessInfo(QStringLiteral("Reading Cluster 2 of 9"), QStringLiteral("3 seconds elapsed"),
                          QStringLiteral("10 seconds left"));
    EXPECT_EQ(window->TimeElapsedLine->text().toStdString(),
              "Time Elapsed:" + std::string(25, ' ') + "3 seconds elapsed");
    EXPECT_EQ(window->TimeRemainingLine->text().toStdString(), "Estimated Time Remaining:    10 seconds left");
}

// A worker that says nothing for a while (its read of an unreadable sector 0
// waits on the disk) holds the time elapsed still no longer: it goes on by
// the pane's clock.
TEST_F(WindowFixture, TheTimeElapsedGoesOnWhileTheWorkerIsSilent)
{
    window->show();
    window->OnInitialSettings();
    window->SetMaxProgress(2000);
    window->SetSectorReadAndFileFolder(QStringLiteral("Reading Sector: "), QStringLiteral("0 of 2000"), 0,
                                       QString(), QString());
    // A reference to the program's own flag, not a copy, so the write below is what the window
    // sees. No worker runs in this case; the raised flag stands in for one that is busy and
    // silent.
    std::atomic<bool> &busy = GlobalApp::Instance().WorkerBusy;
    const bool wasBusy = busy;
    busy = true;
    // Nothing calls the window after the progress text above, so a changed line can only come from
    // the window's own clock. The limit of 15 s leaves room for a slow machine.
    EXPECT_TRUE(testsupport::WaitFor(
        [&] { return window->TimeElapsedLine->text().endsWith(QStringLiteral("2 seconds elapsed")); }, 15000))
        << window->TimeElapsedLine->text().toStdString();
    // Lowered before the case ends, since the next SetUp waits for this flag and would time out on
    // it.
    busy = wasBusy;
}

// Every kind of image, an optical disc's too, is named by its file name, with
// the image icon and its size, in the header and in the scan pane.
TEST_F(WindowFixture, DriveInformationOfAnImageShowsItsFileNameAndSize)
{
    for (MediaKindCode kind : {MediaKindCode::ImageFixedDisk, MediaKindCode::ImageOpticalDisc,
                               MediaKindCode::ImageVolume, MediaKindCode::ImageRemovableDisk,
                               MediaKindCode::ImageIpodDisk, MediaKindCode::ImageIpodVolume}) {
        SCOPED_TRACE(int(kind));
        // A new window for each kind, so that a text or icon left by the previous kind can't
        // satisfy the checks. The new one is built before the assignment destroys the old, so two
        // windows exist for a moment.
        window = std::make_unique<ScanResults>();
        auto v = std::make_shared<VOLUMEINFO>();
        v->MediaKind = kind;
        // The display name is the full path on purpose: the checks below expect the bare file name
        // in the header and in the pane.
        v->SetDisplayName(QStringLiteral("/some/folder/card.dmg"));
        v->SetDevicePath(QStringLiteral("/some/folder/card.dmg"));
        // 1.5 times 1048576, so the size text has a fraction to show: 1.5 MB.
        v->SizeBytes = 1572864;
        v->SectorSize = 512;
        window->SetScanVolume(v);
        window->PrepareScanPane();
        EXPECT_EQ(window->DriveNameText, QStringLiteral("card.dmg"));
        EXPECT_EQ(window->DriveDetailsText, QStringLiteral("Drive Size: 1.5 MB"));
        EXPECT_FALSE(window->DriveIconLabel->pixmap().isNull());
        EXPECT_TRUE(window->DriveNameLabel->text().contains(QStringLiteral("card.dmg")));
        EXPECT_EQ(window->DriveInfoLine->text(), QStringLiteral("Drive Information:") + QString(18, ' ')
                                                     + QStringLiteral("card.dmg, Drive Size: 1.5 MB"));
        EXPECT_EQ(window->ScanTypeLine->text(),
                  QStringLiteral("Scan Type:") + QString(30, ' ') + QStringLiteral("Full Disk"));
    }
}

TEST_F(WindowFixture, TotalsTextsFollowTheirRules)
{
    // The two functions treat the last digit differently. 1000000 / 1024 is 976.5625 and is
    // rounded up to 976.6 KB, while 1500000000 / 2^30 is about 1.397 and is cut to 1.39 GB, not
    // rounded to 1.40.
    EXPECT_EQ(ScanResults::GetTotalFoundText(1000000, 3, 1), QStringLiteral("Total 976.6 KB in 3 File(s) in 1 Folder(s)"));
    EXPECT_EQ(ScanResults::GetVolumeSizeText(1500000000), QStringLiteral("1.39 GB"));
    // An exact size drops its decimals: 1 MB, not 1.00 MB.
    EXPECT_EQ(ScanResults::GetVolumeSizeText(1048576), QStringLiteral("1 MB"));
}

TEST_F(WindowFixture, DestinationChecksRefuseTheSourceVolumeAndWarnOnItsDrive)
{
    // Device numbers as Linux gives them to SCSI disks: major 8, with 16 minors to a disk. sda is
    // therefore 0 and its partitions start at 1, while sdb is 16 and sdb1 is 17.
    const quint64 sda = makedev(8, 0);
    const quint64 sda1 = makedev(8, 1);
    const quint64 sda2 = makedev(8, 2);
    const quint64 sdb1 = makedev(8, 17);
    // The paths under /dev are the device nodes a source is opened by, and those under /on are
    // folders on the mounted volumes. sda1 appears as both, with the same device, disk and start,
    // which is what makes it the same volume.
    dest->SetLocation(QStringLiteral("/dev/sda1"), At(sda1, sda, 2048, true));
    dest->SetLocation(QStringLiteral("/dev/sda"), At(sda, sda, 0, true));
    dest->SetLocation(QStringLiteral("/on/sda1"), At(sda1, sda, 2048, false));
    dest->SetLocation(QStringLiteral("/on/sda2"), At(sda2, sda, 900000, false));
    dest->SetLocation(QStringLiteral("/on/sdb1"), At(sdb1, makedev(8, 16), 2048, false));
    auto volume = Volume(FsClassCode::Fat, 1, QStringLiteral("/dev/sda1"));
    {
        ModalResponder ok;
        EXPECT_FALSE(window->CheckDestinationDrive(window.get(), QStringLiteral("/on/sda1"), volume.get()));
        // A recorded text has a bar after the message, so the part before it is compared. value(0)
        // gives an empty string if no box came up, and the check then fails instead of reading
        // past the list.
        EXPECT_EQ(ok.Texts.value(0).section(QLatin1Char('|'), 0, 0), QStringLiteral("Source and destination volume are same."));
        EXPECT_TRUE(window->CheckDestinationDrive(window.get(), QStringLiteral("/on/sdb1"), volume.get()));
        // The fake has been given no location for this path; a destination that can't be placed is
        // let through.
        EXPECT_TRUE(window->CheckDestinationDrive(window.get(), QStringLiteral("relative/path"), volume.get()));
    }
    {
        // sda2 is another volume on the disk that holds sda1, so the box is a warning the user may
        // overrule, and the check passes. The next block answers the same box with Cancel and gets
        // false.
        ModalResponder proceed(QMessageBox::Ok, QStringLiteral("Proceed Anyway"));
        EXPECT_TRUE(window->CheckDestinationDrive(window.get(), QStringLiteral("/on/sda2"), volume.get()));
    }
    {
        ModalResponder cancel(QMessageBox::Cancel);
        EXPECT_FALSE(window->CheckDestinationDrive(window.get(), QStringLiteral("/on/sda2"), volume.get()));
        // A volume known by its disk's node and its start: the same volume.
        auto mapped = Volume(FsClassCode::Fat, 1, QStringLiteral("/dev/sda"));
        // The node is now the whole disk, and the start of 2048 is what matches sda1's place on
        // it.
        mapped->StartSector = 2048;
        EXPECT_FALSE(window->CheckDestinationDrive(window.get(), QStringLiteral("/on/sda1"), mapped.get()));
        // A whole disk holding the destination: a warning, cancelled.
        auto disk = Volume(FsClassCode::HfsPlusOrNone, 0, QStringLiteral("/dev/sda"));
        EXPECT_FALSE(window->CheckDestinationDrive(window.get(), QStringLiteral("/on/sda2"), disk.get()));
    }
    // An image is never refused.
    auto image = Volume(FsClassCode::HfsPlusOrNone, 0, QStringLiteral("/on/sda1/card.img"));
    image->MediaKind = MediaKindCode::ImageFixedDisk;
    EXPECT_TRUE(window->CheckDestinationDrive(window.get(), QStringLiteral("/on/sda1"), image.get()));
}

// The destination check sees through stacks as the imaging check does:
// LVM and LUKS on a partition, loop devices and their backing files. "Same
// volume" where the destination lies on or under the source's sectors,
// "same drive" where they share a disk or a backing file.
TEST_F(WindowFixture, DestinationChecksSeeThroughStacksAndLoopDevices)
{
    using Extent = DestinationFs::Extent;
    // Partitions and mapped devices of one machine: 8 is the major number of SCSI disks, 7 that of
    // loop devices, and 253 is used here for the LVM volume and the LUKS device inside it.
    const quint64 sda = makedev(8, 0), sda1 = makedev(8, 1), sda3 = makedev(8, 3), sdb1 = makedev(8, 17);
    const quint64 lv = makedev(253, 1), luksInLv = makedev(253, 2), host = makedev(8, 33);
    const quint64 loop0 = makedev(7, 0), loop1 = makedev(7, 1), loop2 = makedev(7, 2);
    // The identity of card.img. The image's location and the spans of the three loop devices carry
    // the same value, and that is how a loop device is tied to its file.
    const DestinationFs::FileId card{host, 4242};
    const quint64 mib = 1048576;
    // Builds the location of a device that lies on others. It is placed as its own disk, starting
    // at 0, so comparing plain disk numbers finds nothing in common with sda; what connects it to
    // a source is its stack, its physical extents and its backing spans.
    const auto stacked = [](quint64 device, QList<quint64> stack, QList<Extent> physical,
                            QList<DestinationFs::FileSpan> spans = {}) {
        DestinationFs::Location l = FakeDestinationFs::Place(device, device, 0, 0, false);
        l.Stack = stack;
        l.Physical = physical;
        l.Stacked = true;
        l.BackingSpans = spans;
        // The list of files is derived from the spans, so the two can't disagree.
        for (const DestinationFs::FileSpan &s : spans)
            l.BackingFiles << s.File;
        return l;
    };
    // Takes the location by value and returns the changed copy, turning a mounted place into the
    // device node itself.
    const auto node = [](DestinationFs::Location l) {
        l.IsBlockDevice = true;
        return l;
    };
    // Sources: the disk, its third partition, a loop device over card.img, the image itself.
    DestinationFs::Location disk = FakeDestinationFs::Place(sda, sda, 0, 8000000, true);
    disk.Stack = {sda};
    disk.Physical = {Extent{sda, 0, 8000000, false}};
    dest->SetLocation(QStringLiteral("/dev/sda"), disk);
    // Sector ranges on sda are laid out without overlap: partition 1 covers 2048 to 1002048,
    // partition 3 covers 2002048 to 3002048, and card.img begins just there. Ends are exclusive,
    // so the last two touch but share no sector.
    DestinationFs::Location part3 = FakeDestinationFs::Place(sda3, sda, 2002048, 1000000, true);
    part3.Stack = {sda3};
    part3.Physical = {Extent{sda, 2002048, 1000000, false}};
    dest->SetLocation(QStringLiteral("/dev/sda3"), part3);
    dest->SetLocation(QStringLiteral("/dev/loop0"),
                      node(stacked(loop0, {loop0}, {Extent{sda, 3002048, 1000000, true}},
                                   {DestinationFs::FileSpan{card, 0, 0, true}})));
    DestinationFs::Location image = FakeDestinationFs::Place(host, sda, 3002048, 1000000, false);
    image.File = card;
    dest->SetLocation(QStringLiteral("/img/card.img"), image);
    // Destinations: LVM on sda3 with LUKS in it, a plain partition of
    // another disk, loop devices over card.img (its partition at 1 MiB, and
    // bytes from 100 MiB on).
    dest->SetLocation(QStringLiteral("/on/lv"), stacked(lv, {lv, sda3}, {Extent{sda, 2002048, 1000000, false}}));
    // The stack runs from the top down: LUKS device, logical volume, partition. The extent is the
    // partition's, the same as for the logical volume, because the data ends up in those sectors
    // either way.
    dest->SetLocation(QStringLiteral("/on/luks-in-lv"),
                      stacked(luksInLv, {luksInLv, lv, sda3}, {Extent{sda, 2002048, 1000000, false}}));
    dest->SetLocation(QStringLiteral("/on/sda1"), FakeDestinationFs::Place(sda1, sda, 2048, 1000000, false));
    dest->SetLocation(QStringLiteral("/on/sdb1"), FakeDestinationFs::Place(sdb1, makedev(8, 16), 2048, 0, false));
    dest->SetLocation(QStringLiteral("/on/loop1"),
                      stacked(loop1, {loop1}, {Extent{sda, 3002048, 1000000, true}},
                              {DestinationFs::FileSpan{card, mib, 64 * mib, true}}));
    dest->SetLocation(QStringLiteral("/on/loop2"),
                      stacked(loop2, {loop2}, {Extent{sda, 3002048, 1000000, true}},
                              {DestinationFs::FileSpan{card, 100 * mib, 0, true}}));

    auto wholeDisk = Volume(FsClassCode::HfsPlusOrNone, 0, QStringLiteral("/dev/sda"));
    auto ownNode = Volume(FsClassCode::Fat, 1, QStringLiteral("/dev/sda3"));
    // Partition 3 again, this time known by the disk's node plus a start and a count instead of by
    // its own node. Both forms must be judged alike.
    auto inDiskMap = Volume(FsClassCode::Fat, 1, QStringLiteral("/dev/sda"));
    inDiskMap->StartSector = 2002048;
    inDiskMap->SectorCount = 1000000;
    auto firstInMap = Volume(FsClassCode::Fat, 1, QStringLiteral("/dev/sda"));
    firstInMap->StartSector = 2048;
    firstInMap->SectorCount = 1000000;
    auto loopDisk = Volume(FsClassCode::HfsPlusOrNone, 0, QStringLiteral("/dev/loop0"));
    auto loopVolume = Volume(FsClassCode::Fat, 1, QStringLiteral("/dev/loop0"));
    // Sectors turn into bytes of the backing file here: 2048 * 512 is 1 MiB and 131072 * 512 is 64
    // MiB, exactly the span of loop1. The volume thus ends at 65 MiB, and loop2, which starts at
    // 100 MiB, shares the file but none of its bytes.
    loopVolume->StartSector = 2048;
    loopVolume->SectorCount = 131072;
    auto imageFile = Volume(FsClassCode::HfsPlusOrNone, 0, QStringLiteral("/img/card.img"));
    imageFile->MediaKind = MediaKindCode::ImageFixedDisk;

    // Nothing means the check passes without a box; the other two name the message that must come
    // up.
    enum Said { Nothing, SameVolume, SameDrive };
    struct Case
    {
        const char *what;
        VolumeRef source;
        const char *destination;
        Said said;
    };
    // A whole disk or loop device as the source gets the warning, since the destination is merely
    // a part of it; a volume as the source is refused when its own sectors or bytes lie under the
    // destination. An image is let through in the earlier case, but saving into a loop device over
    // that image would write into the image itself, so here it is refused.
    const QList<Case> cases = {
        {"a raw scan of a disk saved into LVM on it", wholeDisk, "/on/lv", SameDrive},
        {"a raw scan of a disk saved into LUKS in LVM on it", wholeDisk, "/on/luks-in-lv", SameDrive},
        {"a partition saved into LVM on it", ownNode, "/on/lv", SameVolume},
        {"a partition saved into LUKS in LVM on it", ownNode, "/on/luks-in-lv", SameVolume},
        {"a volume of the disk's map saved into LVM on it", inDiskMap, "/on/lv", SameVolume},
        {"another volume of the map saved into LVM on the disk", firstInMap, "/on/lv", SameDrive},
        {"a partition saved into another partition of its disk", ownNode, "/on/sda1", SameDrive},
        {"a partition saved onto another disk", ownNode, "/on/sdb1", Nothing},
        {"a loop device saved into a second loop device of its file", loopDisk, "/on/loop1", SameDrive},
        {"a volume of a loop device saved into the second loop device over its bytes", loopVolume, "/on/loop1",
         SameVolume},
        {"a volume of a loop device saved beside its bytes in the file", loopVolume, "/on/loop2", SameDrive},
        {"a loop device saved beside its backing file", loopDisk, "/on/sda1", Nothing},
        {"an image saved into a loop device over it", imageFile, "/on/loop1", SameVolume},
        {"an image saved onto another disk", imageFile, "/on/sdb1", Nothing},
    };
    for (const Case &c : cases) {
        // Cancelling turns the warning into false as well, so the result alone can't tell
        // SameDrive from SameVolume. The text of the box does that below.
        ModalResponder cancel(QMessageBox::Cancel);
        const bool passed = window->CheckDestinationDrive(window.get(), QString::fromLatin1(c.destination),
                                                          c.source.get());
        const QString box = cancel.Texts.value(0).section(QLatin1Char('|'), 0, 0);
        switch (c.said) {
        case Nothing:
            EXPECT_TRUE(passed) << c.what;
            EXPECT_TRUE(cancel.Texts.isEmpty()) << c.what << ": " << qPrintable(box);
            break;
        case SameVolume:
            EXPECT_FALSE(passed) << c.what;
            EXPECT_EQ(box, QStringLiteral("Source and destination volume are same.")) << c.what;
            break;
        case SameDrive:
            EXPECT_FALSE(passed) << c.what << " (cancelled)";
            EXPECT_EQ(box, QStringLiteral("The destination you have chosen is on the same source drive as source."))
                << c.what;
            break;
        }
    }
}

TEST_F(WindowFixture, FreeSpaceMustCoverTheMarkedBytes)
{
    dest->SetFreeBytes(1000);
    // The limit is inclusive: 1000 bytes fit into 1000 free bytes, 1001 do not.
    EXPECT_TRUE(window->CheckFreeSpace(QStringLiteral("/x"), 1000));
    EXPECT_FALSE(window->CheckFreeSpace(QStringLiteral("/x"), 1001));
    // Without a value the free space is unknown. A save of nothing still passes, and a single byte
    // is refused.
    dest->SetFreeBytes(std::nullopt);
    EXPECT_TRUE(window->CheckFreeSpace(QStringLiteral("/x"), 0));
    EXPECT_FALSE(window->CheckFreeSpace(QStringLiteral("/x"), 1));
}

TEST_F(WindowFixture, RecoverRequestsAreRefusedWhileAWorkerRuns)
{
    ModalResponder responder;
    bool asked = false;
    // Replaces the folder question and records that it was asked. The flag must stay false, since
    // a refusal has to come before the user is sent to choose a folder.
    ScanResults::SetDestinationChooser([&](QWidget *) {
        asked = true;
        return QString();
    });
    GlobalApp::Instance().WorkerBusy = true;
    window->OnRecover();
    window->OnRecoverFilesOnRightClick();
    EXPECT_FALSE(asked);
    // Counts whole texts that are equal, so each of the two requests must have given this very
    // message, with nothing after the bar.
    EXPECT_EQ(responder.Texts.count(QStringLiteral("\nApplication Running !!\nPlease halt the current process to Exit.|")), 2);
    GlobalApp::Instance().WorkerBusy = false;
    // With the flag down again the request gets past the busy check and stops at the next one, for
    // want of marked files.
    window->OnRecover(); // nothing marked
    EXPECT_TRUE(responder.Texts.last().startsWith(QStringLiteral("Select data for recovery.")));
    EXPECT_FALSE(asked);
}

TEST_F(WindowFixture, SavingDialogIsPreparedAndTheToolbarRestored)
{
    window->show();
    // The argument is the number of files to save and becomes the maximum of the main bar; the
    // second bar counts the percent of one file.
    window->PrepareSavingDialog(7);
    QSavingProgress *d = window->SavingDialog;
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->prgBarMain->maximum(), 7);
    EXPECT_EQ(d->prgBarTemp->maximum(), 100);
    EXPECT_TRUE(d->windowModality() == Qt::WindowModal);
    window->SetInitialToolBarSettings();
    EXPECT_FALSE(window->BackButton->isEnabled());
    EXPECT_FALSE(window->DetailsViewButton->isEnabled());
    // The dialog shows what the save reports, at its next refresh.
    SaveStatus status;
    // Follow only ties the dialog to the status. ShowStatus is called by hand below, so the checks
    // don't depend on when the dialog refreshes itself.
    d->Follow(&status);
    status.Start();
    status.FileNamed(QStringLiteral("a.jpg"));
    status.FileStarted(QStringLiteral("/out/Root"));
    status.Progress(40);
    d->ShowStatus();
    // A file under way moves just the second bar; the main bar waits for FileFinished.
    EXPECT_EQ(d->prgBarMain->value(), 0);
    EXPECT_EQ(d->prgMsg1->toPlainText(), QStringLiteral("Saving File(s)... "));
    EXPECT_EQ(d->prgMsg3->toPlainText(), QStringLiteral("a.jpg"));
    EXPECT_EQ(d->prgBarTemp->value(), 40);
    for (quint32 saved = 1; saved <= 3; ++saved)
        status.FileFinished(saved);
    d->ShowStatus();
    // FileFinished takes the running total, not a step to add: after 1, 2 and 3 the bar stands at
    // 3, not at 6. The finished file also fills the second bar from 40 to 100.
    EXPECT_EQ(d->prgBarMain->value(), 3);
    EXPECT_EQ(d->prgBarTemp->value(), 100);
    // Hiding the dialog and restoring the toolbar are two separate steps, and the checks below
    // need both.
    window->OnSavingWidgetHide();
    window->SetToolBarOptionsForSavings();
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(window->BackButton->isEnabled());
    EXPECT_TRUE(window->RecoverButton->isEnabled());
    EXPECT_TRUE(window->DetailsViewButton->isEnabled());
    // Escape does not close the dialog.
    d->show();
    // Sent straight to the dialog, so the result does not depend on which window has the focus.
    // sendEvent returns after the key has been handled, so the check can follow at once.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(d, &escape);
    EXPECT_TRUE(d->isVisible());
}

// Stop answered after the save has ended (the question was still open)
// leaves no stop request behind: the next save would end at once.
TEST_F(WindowFixture, AStopConfirmedAfterTheSaveEndedIsNotKeptForTheNext)
{
    GlobalApp::Instance().AbortRequested = false;
    // The rule under test holds for a save that is over; with a thread still running, the same
    // signal would be a real stop request.
    ASSERT_FALSE(window->SavingThread->isRunning());
    // Emitted by hand in place of a user who answers the open question late.
    emit window->SavingDialog->StopConfirmed();
    EXPECT_FALSE(GlobalApp::Instance().AbortRequested);
}

// The file list by type names its type folders through the result model,
// which takes the model's lock for every name: the switch must not hold that
// lock while it asks.
TEST_F(WindowFixture, FileListOfAFileSystemScanNamesItsTypesThroughTheModel)
{
    ShowFatScanOf({{10, EntryIds::FatRoot, true, "DCIM"},
                   {11, 10, false, "IMG_0001.JPG"},
                   {12, EntryIds::FatRoot, false, "SONG.MP3"}});
    if (HasFatalFailure())
        return;

    {
        // A lock held during the switch would block this thread for good instead of failing a
        // check, so the guard watches over the call. Its block ends right after the switch,
        // keeping the rest of the case outside its watch.
        HangGuard guard("Switching to the file list by type");
        window->OnFileList();
    }
    EXPECT_EQ(window->ViewState().LeftTreeMode.load(), 2);
    QStringList labels;
    for (QTreeWidgetItemIterator it(window->LeftTree); *it; ++it)
        labels << (*it)->text(0);
    // The iterator visits a parent before its children, so the list shows the nesting too: the
    // volume, then each group followed by its type. Neither the DCIM folder nor the files
    // themselves appear in the left tree of this mode.
    EXPECT_EQ(labels, QStringList({"CARD", "Photos", "JPEG", "Audio", "MP3"}));
}

// What the views of a window were left showing (list mode, active view,
// folder shown, marks, kept texts) belongs to that window: the next window
// starts from a fresh state, before any reset of its own.
struct ViewSnapshot
{
    // A window that has not been reset yet is in mode 0; ResetScanView makes it 1. That difference
    // lets the case tell a fresh state from a reset one.
    int Mode = 0;
    bool Details = true, Thumbs = false, Column = false, CoverFlow = false;
    quint64 Folder = 0;
    quint32 MarkedFiles = 0;
    quint64 MarkedBytes = 0;
    // The six kept texts joined into one, so a text left behind in whichever mode makes it
    // non-empty.
    QString Texts;

    static ViewSnapshot Of(const ScanResults &window)
    {
        const ResultsViewState &v = window.ViewState();
        // The values fill the members by position. A new member must be added at the same place in
        // both lists: the four view flags have the same type, and swapping two of them would still
        // compile.
        return {v.LeftTreeMode.load(),
                v.DetailsViewActive.load(),
                v.ThumbViewActive.load(),
                v.ColumnViewActive.load(),
                v.CoverFlowViewActive.load(),
                v.ShownFolderId.load(),
                v.MarkedFileCount.load(),
                v.MarkedBytes.load(),
                v.TotalsTextFolderTree + v.TotalsTextFileList + v.TotalsTextFiltered + v.MarkedTextFolderTree
                    + v.MarkedTextFileList + v.MarkedTextFiltered};
    }
    bool IsFresh() const
    {
        // True for a window straight from its constructor. After ResetScanView it is false,
        // because the mode is then 1.
        return Mode == 0 && Details && !Thumbs && !Column && !CoverFlow && Folder == 0 && MarkedFiles == 0
               && MarkedBytes == 0 && Texts.isEmpty();
    }
};

TEST_F(WindowFixture, AWindowsViewStateEndsWithItAndTheNextStartsFresh)
{
    ShowFatScanOf({{10, EntryIds::FatRoot, true, "DCIM"},
                   {11, 10, false, "IMG_0001.JPG"},
                   {12, 10, false, "IMG_0002.JPG"}});
    if (HasFatalFailure())
        return;

    // Pick the folder and mark it, look at it as thumbnails, then by type.
    QTreeWidgetItem *dcim = nullptr;
    // Stops at the first match, since the loop also ends once dcim is set. The start of the label
    // is compared, so further text after the name does no harm.
    for (QTreeWidgetItemIterator it(window->LeftTree); *it && !dcim; ++it)
        if ((*it)->text(0).startsWith(QLatin1String("DCIM")))
            dcim = *it;
    ASSERT_NE(dcim, nullptr);
    // Checking the folder marks what lies in it, which is why two marked files are expected below
    // although no file was touched.
    dcim->setCheckState(0, Qt::Checked);
    window->OnRightTreeWidgetItemShow(dcim, 0);
    window->ThumbViewButton->click();
    // The view may still be filling when click() returns, so the snapshot waits for the flag to
    // drop.
    ASSERT_TRUE(WaitFor([&] { return !GlobalApp::Instance().ResultsViewFilling; }));
    // These checks show that the state really was changed. Without them the fresh state found
    // later could simply be one that was never touched.
    const ViewSnapshot used = ViewSnapshot::Of(*window);
    EXPECT_TRUE(used.Thumbs);
    EXPECT_EQ(used.Folder, 10u);
    EXPECT_EQ(used.MarkedFiles, 2u);
    {
        HangGuard guard("Switching to the file list by type");
        window->OnFileList();
    }
    EXPECT_EQ(ViewSnapshot::Of(*window).Mode, 2);
    EXPECT_FALSE(ViewSnapshot::Of(*window).Texts.isEmpty());

    // Back: the window goes, a new one comes for the next scan.
    window.reset();
    // Built after the old window is gone and examined before a reset, so a value carried over from
    // one window to the next would show here.
    window = std::make_unique<ScanResults>();
    EXPECT_TRUE(ViewSnapshot::Of(*window).IsFresh());
    window->ResetScanView();
    const ViewSnapshot reset = ViewSnapshot::Of(*window);
    EXPECT_EQ(reset.Mode, 1);
    EXPECT_TRUE(reset.Details);
    EXPECT_FALSE(reset.Thumbs);
    EXPECT_EQ(reset.Folder, 0u);
    EXPECT_EQ(reset.MarkedFiles, 0u);
    EXPECT_TRUE(reset.Texts.isEmpty());
}

// The window's views work with the program's busy flags, which the other
// windows read as well: a details build raises ResultsViewFilling while it
// fills, a preview being prepared holds back the left tree's keys, a running
// worker the view buttons.
TEST_F(WindowFixture, TheViewsShareTheProgramsBusyFlags)
{
    GlobalApp &app = GlobalApp::Instance();
    ShowFatScanOf({{10, EntryIds::FatRoot, true, "DCIM"}, {11, 10, false, "IMG_0001.JPG"}});
    if (HasFatalFailure())
        return;
    window->show();
    QTreeWidgetItem *dcim = nullptr;
    for (QTreeWidgetItemIterator it(window->LeftTree); *it && !dcim; ++it)
        if ((*it)->text(0).startsWith(QLatin1String("DCIM")))
            dcim = *it;
    ASSERT_NE(dcim, nullptr);

    bool fillingSeen = false;
    // Looks at the flag from inside the fill, each time rows arrive in the details list. With |=
    // one insertion that sees it raised is enough, and a later one can't clear the result.
    const QMetaObject::Connection watch = QObject::connect(
        window->DetailsTree->model(), &QAbstractItemModel::rowsInserted, [&] { fillingSeen |= app.ResultsViewFilling; });
    window->ShowRightTreeWidgetItem(dcim);
    // The lambda refers to locals of this case, and rows inserted by the steps below must not
    // count.
    QObject::disconnect(watch);
    EXPECT_TRUE(fillingSeen);
    // The details build is done when the call returns, so the flag must be down by then without a
    // wait.
    EXPECT_FALSE(app.ResultsViewFilling);

    // Sends press and release together, as a real key stroke does, so the check does not depend on
    // which of the two toggles the mark.
    const auto pressSpace = [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(window->LeftTree, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(window->LeftTree, &release);
    };
    // Space acts on the current item, so the folder has to be made current first.
    window->LeftTree->setCurrentItem(dcim);
    const Qt::CheckState before = dcim->checkState(0);
    app.PreviewRunning = true;
    pressSpace();
    EXPECT_EQ(dcim->checkState(0), before);
    app.PreviewRunning = false;
    pressSpace();
    // The same key stroke must work once the flag is down. This shows that the flag held it back
    // before, and not a key that never reached the tree.
    EXPECT_NE(dcim->checkState(0), before);

    app.WorkerBusy = true;
    window->ThumbViewButton->click();
    // The click is dropped, not kept for later: the view changes below because the button is
    // clicked a second time.
    EXPECT_FALSE(window->ViewState().ThumbViewActive);
    app.WorkerBusy = false;
    window->ThumbViewButton->click();
    EXPECT_TRUE(window->ViewState().ThumbViewActive);
}

// The file-type icons made for a model's entries go when the model is emptied.
TEST_F(WindowFixture, EmptyingTheModelEmptiesTheIconCache)
{
    KindIcons::GetKindIcon(QStringLiteral("IMG_0001.JPG"), EntryFlags::File, 0, 1);
    // A fatal check, because the wait below would succeed at once on a cache that had been empty
    // from the start.
    ASSERT_FALSE(KindIcons::IconCache().isEmpty());
    window->Model->ClearResultModel();
    // The cache may be emptied after ClearResultModel has returned, so this waits for it.
    ASSERT_TRUE(WaitFor([] { return KindIcons::IconCache().isEmpty(); }));
}

// A scan of a FAT, exFAT or NTFS volume runs the session's worker of that
// file system, which the window keeps under its name.
TEST_F(WindowFixture, AFileSystemScanRunsTheSessionsWorkerOfItsClass)
{
    struct Case
    {
        // The file system and sector size belong to the image file named here. A wrong sector size
        // would also give a wrong sector count, as that is worked out from it below.
        const char *image;
        FsClassCode fileSystem;
        quint32 sectorSize;
    };
    GlobalApp &app = GlobalApp::Instance();
    ModalResponder responder;
    ScanSession &session = app.Session();
    for (const Case c : {Case{"fat12.img", FsClassCode::Fat, 512}, Case{"exfat_4k.img", FsClassCode::ExFat, 4096},
                         Case{"ntfs.img", FsClassCode::Ntfs, 512}}) {
        SCOPED_TRACE(c.image);
        auto volume = Volume(c.fileSystem, 0, fixturePath(QString::fromLatin1(c.image)));
        volume->MediaKind = MediaKindCode::ImageFixedDisk;
        volume->SectorSize = c.sectorSize;
        // The length in the volume's own sectors: a file of 4096 * 1000 bytes counts 1000 sectors
        // at 4096 and 8000 at 512.
        volume->SectorCount = quint64(QFileInfo(volume->DevicePath).size()) / c.sectorSize;
        // Each scan from a fresh start.
        window.reset();
        // The old window is destroyed before the run state is made fresh, so it can't act on the
        // state of the next scan.
        ASSERT_TRUE(FreshRun());
        window = StartWholeScan(volume);
        ASSERT_TRUE(WaitFor([&] { return window->ResultsFrame->isVisible() && !app.WorkerBusy; }))
            << responder.Texts.join(QLatin1Char('\n')).toStdString();
        VolumeScanner *worker = session.VolumeScannerFor(c.fileSystem);
        ASSERT_NE(worker, nullptr);
        switch (c.fileSystem) {
        case FsClassCode::Fat:
            // The window keeps a pointer of the reader's own type and the session gives the base
            // class, so both are compared as base pointers. They must be one object, not merely
            // two of the same kind.
            EXPECT_EQ(static_cast<VolumeScanner *>(window->FatThread), worker);
            break;
        case FsClassCode::ExFat:
            EXPECT_EQ(static_cast<VolumeScanner *>(window->ExFatThread), worker);
            break;
        default:
            EXPECT_EQ(static_cast<VolumeScanner *>(window->NtfsThread), worker);
            break;
        }
        // The worker has to have found something; the right pointer alone would not show that it
        // ran.
        EXPECT_GT(app.FoundFileCount.load(), 0u) << responder.Texts.join(QLatin1Char('\n')).toStdString();
    }
}

// A disk that comes or goes while a scan runs is not acted on then; the device
// list is reloaded once the results window goes back.
TEST_F(WindowFixture, ADiskNoticeHeldBackDuringAScanIsSentWhenTheWindowGoesBack)
{
    GlobalApp &app = GlobalApp::Instance();
    int notices = 0;
    // The context object of the connection. DriveInsertEjectInfo lives on after this case, and the
    // end of receiver cuts the connection; notices is declared before it and so outlives it.
    QObject receiver;
    QObject::connect(&DriveInsertEjectInfo::Instance(), &DriveInsertEjectInfo::OnDriveRefresh, &receiver,
                     [&notices] { ++notices; });
    // Raised by ResetScanView in SetUp. If it were down, the notices would be sent at once and the
    // case would test nothing.
    ASSERT_TRUE(app.ScanRunning);
    DriveInsertEjectInfo::Instance().OnDiskChanged(QStringLiteral("sdb"));
    DriveInsertEjectInfo::Instance().OnDiskChanged(QStringLiteral("sdc"));
    EXPECT_EQ(notices, 0);
    EXPECT_TRUE(app.DriveRefreshPending);

    window->OnBack();
    // Two disks changed but one notice comes: the pending flag remembers that there was a change,
    // not how many.
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(app.DriveRefreshPending);
    DriveInsertEjectInfo::Instance().OnDiskChanged(QStringLiteral("sdd"));
    EXPECT_EQ(notices, 2) << "later notices are sent at once";
}

// Help opens the page of a scan, or of a resumed scan, from the shipped help
// pages; every page it opens is there, and so is every page they link to.
TEST_F(WindowFixture, HelpOpensAShippedPageForAScanAndForAResumedScan)
{
    GlobalApp &app = GlobalApp::Instance();
    FakeUrlOpener urls;
    AppServices::SetUrls(&urls);
    // Points to the pages made by the build, so the case reads the files that are shipped.
    ShippedFiles::SetOuterResourcesPath(QStringLiteral(PHOTO_BUILD_SHARE_DIR));
    for (bool resumed : {false, true}) {
        app.ResumeFromScanFile = resumed;
        window->HelpButton->click();
    }
    // Taken out before the first ASSERT, which may leave the case early: the fake opener is a
    // local, and the services must not keep a pointer to it.
    AppServices::SetUrls(nullptr);
    ASSERT_EQ(urls.Opened.size(), 2);
    EXPECT_EQ(QFileInfo(urls.Opened[0].toLocalFile()).fileName(), QStringLiteral("Recover_Photo,_Audio_&_Video.htm"));
    EXPECT_EQ(QFileInfo(urls.Opened[1].toLocalFile()).fileName(), QStringLiteral("Resume_Recovery.htm"));
    // Matches links to other pages in the same set. A target with a colon, such as one that starts
    // with a scheme, or with a #, such as a jump within a page, is left out.
    static const QRegularExpression link(QStringLiteral("href=\"([^\"#:]+)\""));
    for (const QUrl &url : std::as_const(urls.Opened)) {
        QFile page(url.toLocalFile());
        ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << qPrintable(url.toLocalFile());
        const QString text = QString::fromUtf8(page.readAll());
        EXPECT_TRUE(text.contains(QStringLiteral("<h1>")));
        for (auto it = link.globalMatch(text); it.hasNext();) {
            // HTML writes & in an attribute as &amp;, while the file on disk has the plain
            // character, as in the name checked above.
            const QString target = it.next().captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            EXPECT_TRUE(QFileInfo::exists(QFileInfo(page).absolutePath() + QLatin1Char('/') + target))
                << qPrintable(target) << " linked from " << qPrintable(url.toLocalFile());
        }
    }
}

TEST(ScanResultsLinkTest, MakesOneWindowPerScan)
{
    // There is no fixture here, so the case clears the shared state itself, both before and after.
    GlobalApp::Instance().ResetRunState();
    ScanResultsLink link;
    QMainWindow *first = link.RecreateResultsWindow();
    // Becomes null when the window is deleted, which is how the case sees that making the second
    // window destroyed the first. The plain pointer can't tell, and a new window might even get
    // the same address.
    QPointer<QMainWindow> watch(first);
    link.ResetScanView();
    EXPECT_EQ(first, link.Window());
    QMainWindow *second = link.RecreateResultsWindow();
    EXPECT_TRUE(watch.isNull());
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(second, link.Window());
    // The link hands out a plain QMainWindow, so the signal is looked up by its name. Renaming it
    // or giving it arguments compiles here but fails this check.
    EXPECT_TRUE(second->metaObject()->indexOfSignal("OnGoBack()") >= 0);
    // The case deletes the last window itself, and before the run state is reset, so the window
    // does not outlive that state.
    delete second;
    GlobalApp::Instance().ResetRunState();
}
