// Folders whose listing could not be read whole: once a scan of a FAT card
// ends (run to its end or stopped), and once a kept scan is loaded again,
// the results window names them in one box after its other end messages.
// The FAT reader walks the real card; the folders are marked the way a
// reader marks one whose cluster could not be read, when its walk is over.

#include "WindowTestSupport.h"

#include "device/IMAGETRAILER.h"
#include "results/model/DamagedFolders.h"
#include "results/model/TREEITEM.h"
#include "results/window/GlobalApp.h"
#include "results/window/ScanResults.h"
#include "results/window/ViewClasses.h"
#include "scan/ScanSession.h"
#include "scan/VolumeScanner.h"
#include "tests/support/Fixtures.h"
#include "SystemTools.h"

#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace windowtest;

namespace {

class UnreadFolders : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::unique_ptr<ScanResults> window;
    QMetaObject::Connection marking;

    void SetUp() override { ASSERT_TRUE(FreshRun()); }
    void TearDown() override
    {
        QObject::disconnect(marking);
        ScanResults::SetScanInfoPathChooser(nullptr);
        window.reset();
        GlobalApp::Instance().ResetRunState();
    }

    // When the reader's walk is over, the folders of these paths are marked
    // (and the scan is stopped there, when stop).
    // What the readers of the scan tell of their search by content over the
    // clusters no listed file holds, beside the marks: nothing, that a
    // volume had such folders (and, searched, that they were searched).
    enum class ReaderNote { Nothing, NotSearched, Searched };

    void MarkWhenWalked(const QStringList &paths, bool stop = false, const QString &renameTo = QString(),
                        ReaderNote told = ReaderNote::Nothing)
    {
        GlobalApp &app = GlobalApp::Instance();
        VolumeScanner *scanner = app.Session().VolumeScannerFor(FsClassCode::Fat);
        ASSERT_NE(scanner, nullptr);
        marking = QObject::connect(
            scanner, &VolumeScanner::ScanFinished, scanner,
            [paths, stop, renameTo, told, &app] {
                ResultStore &store = app.Store();
                QList<qint64> ids;
                {
                    QMutexLocker lock(&store.ModelMutex);
                    for (TREEITEM *item : std::as_const(store.ItemHash))
                        if (item->Record->IsFolder()
                            && paths.contains(DamagedFolders::PathOf(store, item->Record->Id)))
                            ids << item->Record->Id;
                    // As another disk might have named it.
                    if (!renameTo.isEmpty())
                        for (qint64 id : std::as_const(ids))
                            store.ItemHash.value(id)->Record->Name = renameTo;
                }
                for (qint64 id : ids)
                    store.MarkDamaged(id);
                if (told != ReaderNote::Nothing)
                    store.NoteListingsNotWhole();
                if (told == ReaderNote::Searched)
                    store.NoteUnlistedSearched();
                if (stop)
                    app.AbortRequested = true;
            },
            Qt::DirectConnection);
    }

    // The card as one of our image files (its bytes and a trailer), so that
    // a kept scan of it can be loaded again.
    // cut: the copy ends there, before the card's file system does (0:
    // whole); card: the volume to copy, the fixture card when empty.
    void ScanCard(qint64 cut = 0, const QString &card = QString())
    {
        const QString image = dir.filePath(QStringLiteral("card.dmg"));
        ASSERT_TRUE(QFile::copy(card.isEmpty() ? fixturePath(QStringLiteral("fat32.img")) : card, image));
        if (cut > 0) {
            ASSERT_TRUE(QFile::resize(image, cut));
        }
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
        const qint64 bytes = f.size();
        IMAGETRAILER t = IMAGETRAILER::Blank();
        t.UnitCount = quint64(bytes) / 512;
        t.ImageType = quint32(MediaKindCode::ImageFixedDisk);
        t.FsClassCode = quint8(FsClassCode::Fat);
        t.SourceSectorSize = 512;
        ASSERT_EQ(f.write(t.Encode()), IMAGETRAILER::Size);
        f.close();
        VolumeRef volume = ImageVolume(image, bytes, MediaKindCode::ImageFixedDisk);
        volume->FsClass = FsClassCode::Fat;
        window = StartWholeScan(volume);
    }

    bool Ended()
    {
        return WaitFor([&] { return window->ResultsFrame->isVisible() && !GlobalApp::Instance().WorkerBusy; });
    }

    // The scan kept in a scan-information file, and loaded again in a new
    // results window of a fresh run (the boxes told before are forgotten).
    void KeepAndLoadAgain(ModalResponder &responder)
    {
        const QString saved = dir.filePath(QStringLiteral("card scan"));
        ScanResults::SetScanInfoPathChooser([saved](QWidget *) { return saved; });
        ASSERT_TRUE(window->WriteScanInfoFile());
        window.reset();
        GlobalApp &app = GlobalApp::Instance();
        app.ResetRunState();
        app.Session().ResetReaders();
        responder.Texts.clear();
        window = std::make_unique<ScanResults>();
        window->ResetScanView();
        window->show();
        window->StartResumeRecovery(saved);
        ASSERT_TRUE(Ended()) << Boxes(responder.Texts);
    }

    // The boxes told after the scan, once as many as expected have come and
    // the window has had time to say one more, one a line. The boxes come
    // one after another as each is answered, which a busy machine slows.
    static std::string Told(ModalResponder &responder, int expected)
    {
        WaitFor([&] { return responder.Texts.size() >= expected; });
        WaitFor([] { return false; }, 500);
        return responder.Texts.join(QStringLiteral("\n--\n")).toStdString();
    }
    static std::string Boxes(const QStringList &texts) { return texts.join(QStringLiteral("\n--\n")).toStdString(); }

    // A scan of the card with one folder marked, run to its end, and its
    // boxes told.
    void ScanWithOneUnreadFolder(ModalResponder &responder);
};

// No reader told what its search by content did (the marks are the test's,
// as a loaded scan's are the file's): the box claims nothing of it.
const QString kSeven = QStringLiteral(
    "7 folder(s) could not be read whole.|Parts of their listings could not be read from the volume, so files "
    "listed there could not be found by name.\n\n/DCIM\n/DCIM/100CAMERA\n/Music\n/Old album\n/Pictures\nand 2 "
    "more");
const QString kOne = QStringLiteral(
    "1 folder(s) could not be read whole.|Parts of their listings could not be read from the volume, so files "
    "listed there could not be found by name.\n\n/Pictures/Holiday 2021");
const QString kOneSearched = QStringLiteral(
    "1 folder(s) could not be read whole.|Parts of their listings could not be read from the volume, so files "
    "listed there could not be found by name. The search by content went over the clusters in use that no file "
    "found by name holds: the files it recognised there are under \"Raw Files\", without their names.\n\n/Pictures/"
    "Holiday 2021");
const QString kOneNotSearched = QStringLiteral(
    "1 folder(s) could not be read whole.|Parts of their listings could not be read from the volume, so files "
    "listed there could not be found by name. The search by content did not go over the clusters in use that no "
    "file found by name holds, so their bytes were not looked for.\n\n/Pictures/Holiday 2021");

const QString kCut = QStringLiteral(
    "The copy ends before its file system does.|What the file system keeps past the copy's end could not be read: "
    "files stored there are missing, files cut by the end are marked as damaged, and folders whose listings lie "
    "there are named as not read whole.");

void UnreadFolders::ScanWithOneUnreadFolder(ModalResponder &responder)
{
    MarkWhenWalked({"/Pictures/Holiday 2021"});
    ScanCard();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Ended());
    ASSERT_EQ(Told(responder, 2), Boxes({"MsgInfoDlg", kOne}));
}

} // namespace

TEST_F(UnreadFolders, AScanRunToItsEndNamesThemAfterItsCompletion)
{
    ModalResponder responder;
    MarkWhenWalked({"/DCIM", "/DCIM/100CAMERA", "/Music", "/Videos", "/Pictures", "/Pictures/Holiday 2021",
                    "/Old album"});
    ScanCard();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(Told(responder, 2), Boxes({"MsgInfoDlg", kSeven}));
}

TEST_F(UnreadFolders, AStoppedScanNamesThemAfterSayingItStopped)
{
    ModalResponder responder;
    MarkWhenWalked({"/Pictures/Holiday 2021"}, true);
    ScanCard();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(Told(responder, 2), Boxes({"\nScan aborted.|", kOne}));
}

// The box says that the search by content went over the clusters no listed
// file holds only where the reader told so; where it told that the volume
// had such folders but not that search, the box says the bytes were not
// looked for.
TEST_F(UnreadFolders, TheBoxSaysWhatTheSearchByContentDidAsTheReaderTold)
{
    ModalResponder responder;
    MarkWhenWalked({"/Pictures/Holiday 2021"}, false, QString(), ReaderNote::Searched);
    ScanCard();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(Told(responder, 2), Boxes({"MsgInfoDlg", kOneSearched}));
}

TEST_F(UnreadFolders, AStoppedScanDoesNotSayTheirClustersWereSearched)
{
    ModalResponder responder;
    MarkWhenWalked({"/Pictures/Holiday 2021"}, true, QString(), ReaderNote::NotSearched);
    ScanCard();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(Told(responder, 2), Boxes({"\nScan aborted.|", kOneNotSearched}));
}

// A copy of the card that ends before its file system does (at 2 MiB of
// 33, its files all inside): the reader's note is said in a box of its own
// after the completion, before the folders not read whole. Before, a cut
// copy was never said to be cut.
TEST_F(UnreadFolders, ACopyThatEndsBeforeItsFileSystemIsSaidBeforeThem)
{
    ModalResponder responder;
    MarkWhenWalked({"/Pictures/Holiday 2021"});
    ScanCard(2 << 20);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(Told(responder, 3), Boxes({"MsgInfoDlg", kCut, kOne}));
}

// A copy of an empty FAT32 card, cut halfway: nothing is found, and the
// copy's end is said before "No Data Found !".
TEST_F(UnreadFolders, ACopyThatEndsEarlyAndHoldsNothingIsSaidBeforeNothingFound)
{
    const QString empty = dir.filePath(QStringLiteral("empty.fs"));
    QFile f(empty);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(40 << 20));
    f.close();
    ASSERT_TRUE(systemtools::RunTool(systemtools::Tool("mkfs.vfat"), {"-F", "32", "-s", "1", empty}));
    ModalResponder responder;
    ScanCard(20 << 20, empty);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitFor([&] { return !GlobalApp::Instance().WorkerBusy && responder.Texts.size() >= 2; }));
    EXPECT_EQ(Told(responder, 2), Boxes({kCut, "\nNo Data Found !|"}));
}

TEST_F(UnreadFolders, AScanWithoutThemSaysNothingMore)
{
    ModalResponder responder;
    ScanCard();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(Told(responder, 1), Boxes({"MsgInfoDlg"}));
}

// The mark is kept in the scan-information file: the loaded scan names the
// folder again.
TEST_F(UnreadFolders, AKeptScanLoadedAgainNamesThemToo)
{
    ModalResponder responder;
    ASSERT_NO_FATAL_FAILURE(ScanWithOneUnreadFolder(responder));
    QObject::disconnect(marking);

    ASSERT_NO_FATAL_FAILURE(KeepAndLoadAgain(responder));
    EXPECT_EQ(Told(responder, 2), Boxes({"MsgInfoDlg", kOne}));
}

// Recovered, such a folder is counted in the box at the save's end beside the
// files saved, and its line names it where the save made it.
TEST_F(UnreadFolders, TheSaveCountsThemAndLinesThemWhereItMadeThem)
{
    ModalResponder responder;
    // The scan's own boxes are over before the save is asked for.
    ASSERT_NO_FATAL_FAILURE(ScanWithOneUnreadFolder(responder));
    GlobalApp &app = GlobalApp::Instance();
    ASSERT_TRUE(WaitFor([&] { return !app.ResultsViewFilling && !app.PreviewRunning; }));
    quint32 files = 0;
    {
        QMutexLocker lock(&app.ModelMutex);
        for (TREEITEM *item : std::as_const(app.ItemHash)) {
            tagNTDIR &r = *item->Record;
            r.CheckState1 = r.IsFolder() ? CheckStates::Partly : CheckStates::Checked;
            files += r.IsFile() ? 1 : 0;
        }
    }
    responder.Texts.clear();
    responder.Details.clear();
    QTemporaryDir out;
    ASSERT_TRUE(RecoverInto(window.get(), out.path()));
    ASSERT_TRUE(WaitFor([&] { return !responder.Texts.isEmpty(); }));
    // The card's overwritten photo is saved not whole too: said between them.
    ASSERT_EQ(responder.Texts.size(), 1) << Boxes(responder.Texts);
    const QString told = responder.Texts.first();
    EXPECT_TRUE(told.startsWith(QStringLiteral("%1 of %1 file(s) saved in %2.|").arg(files).arg(out.path())))
        << qPrintable(told);
    EXPECT_TRUE(told.endsWith(QStringLiteral("1 folder(s) could not be read whole: files listed in the parts of "
                                             "their listings that could not be read were not found by name, and are "
                                             "not in these folders.")))
        << qPrintable(told);
    EXPECT_TRUE(responder.Details.value(0).contains(
        out.path() + QStringLiteral("/Root/Pictures/Holiday 2021: this folder's listing could not be read whole: "
                                    "files listed in the part that could not be read are missing")))
        << qPrintable(responder.Details.value(0));
}

// The volume's own top folder is named as the tree names it (here by the
// image file's name), never "/", which tells the user nothing; the other
// folders keep their paths, after it. A kept scan loaded again says so too.
TEST_F(UnreadFolders, TheRootIsNamedAsTheTreeNamesTheVolume)
{
    ModalResponder responder;
    MarkWhenWalked({"/", "/Pictures/Holiday 2021"});
    ScanCard();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Ended());
    ASSERT_GT(window->LeftTree->topLevelItemCount(), 0);
    EXPECT_EQ(window->LeftTree->topLevelItem(0)->text(0), QStringLiteral("card.dmg"));
    const QString told = QStringLiteral("2 folder(s) could not be read whole.|Parts of their listings could not be "
                                        "read from the volume, so files listed there could not be found by "
                                        "name.\n\ncard.dmg\n/Pictures/Holiday 2021");
    EXPECT_EQ(Told(responder, 2), Boxes({"MsgInfoDlg", told}));
    QObject::disconnect(marking);

    // Kept and loaded again: the root's mark comes back with it, as any
    // folder's does, and the box says the same.
    ASSERT_NO_FATAL_FAILURE(KeepAndLoadAgain(responder));
    EXPECT_EQ(Told(responder, 2), Boxes({"MsgInfoDlg", told}));
}

// A folder's name comes from the disk: the box shows it as it is, never as
// markup.
TEST_F(UnreadFolders, AFoldersNameIsShownAsItIs)
{
    QString told;
    int format = -1;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
            format = label ? int(label->textFormat()) : -1;
            told = box->informativeText();
            box->button(QMessageBox::Ok)->click();
        } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
            dialog->accept();
        }
    });
    answer.start(10);
    MarkWhenWalked({"/Pictures/Holiday 2021"}, false, QStringLiteral("<b>Holiday</b>"));
    ScanCard();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Ended());
    ASSERT_TRUE(WaitFor([&] { return !told.isEmpty(); }));
    EXPECT_TRUE(told.endsWith(QStringLiteral("\n/Pictures/<b>Holiday</b>"))) << qPrintable(told);
    EXPECT_EQ(format, int(Qt::PlainText));
}
