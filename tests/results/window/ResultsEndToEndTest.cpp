// A raw scan of an image of real media in the results window, from the start
// of the scan to files recovered into a folder, as a user does it.

#include "WindowTestSupport.h"

#include "widgets/FileMask.h"
#include "results/window/GlobalApp.h"
#include "device/ReadDeviceSectors.h"
#include "device/ScopedSectorSource.h"
#include "platform/fake/FakeSectorSource.h"
#include "platform/DestinationFs.h"
#include "platform/fake/FakeDestinationFs.h"
#include "results/model/TREEITEM.h"
#include "results/window/QSavingProgress.h"
#include "results/window/ScanResults.h"
#include "results/window/ViewClasses.h"
#include "recover/QSavingFilesThread.h"
#include "recover/SectorRunSaver.h"
#include "scan/HeaderFile.h"
#include "tests/support/Fixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidgetItemIterator>
#include <QTimer>
#include <QThread>
#include <QMessageBox>
#include <atomic>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <unistd.h>
#include "PhotoTestPaths.h"

using namespace windowtest;

namespace {

QString ShareDir()
{
    return QDir::cleanPath(QStringLiteral(PHOTO_FIXTURE_DIR "/../share/" PHOTO_APP_NAME));
}

class ResultsEndToEnd : public ::testing::Test
{
protected:
    std::unique_ptr<ScanResults> window;
    const std::shared_ptr<DestinationFs> installedFs = CurrentDestinationFs();
    QString imagePath;
    QByteArray image;
    VolumeRef volume;

    void SetUp() override
    {
        GlobalApp &app = GlobalApp::Instance();
        app.ResetRunState();
        ASSERT_TRUE(HeaderFile::LoadLists(app.Store(), ShareDir() + QStringLiteral("/HeaderFile.cfg"), QString()));
        imagePath = fixturePath(QStringLiteral("raw_media.img"));
        image = ReadAll(imagePath);
        ASSERT_FALSE(image.isEmpty());
        volume = std::make_shared<VOLUMEINFO>();
        volume->MediaKind = MediaKindCode::ImageFixedDisk;
        volume->SetDevicePath(imagePath);
        volume->SectorSize = 512;
        volume->SizeBytes = quint64(image.size());
        volume->SectorCount = quint64(image.size() + 511) / 512;
    }

    void TearDown() override
    {
        ScanResults::SetDestinationChooser(nullptr);
        // The machine's destination layer again for the tests that follow.
        SetDestinationFs(installedFs);
        window.reset();
        GlobalApp::Instance().ResetRunState();
    }

    void ScanImage() { window = StartWholeScan(volume); }

    bool ScanEnded()
    {
        return WaitFor([&] { return window->ResultsFrame->isVisible() && !GlobalApp::Instance().WorkerBusy; });
    }

    // Marks files the way a click on their rows does, in the folder tree.
    int CheckFiles(const std::function<bool(const tagNTDIR &)> &which)
    {
        GlobalApp &app = GlobalApp::Instance();
        QMutexLocker lock(&app.ModelMutex);
        int n = 0;
        for (TREEITEM *item : std::as_const(app.ItemHash)) {
            tagNTDIR &r = *item->Record;
            if (r.IsFile() && which(r)) {
                r.CheckState1 = CheckStates::Checked;
                ++n;
                for (qint64 p = r.ParentId; TREEITEM *folder = app.ItemHash.value(p, nullptr);
                     p = folder->Record->ParentId) {
                    folder->Record->CheckState1 = CheckStates::Partly;
                    if (p == folder->Record->ParentId)
                        break;
                }
            }
        }
        return n;
    }

    QStringList LeftItems() const
    {
        QStringList out;
        for (QTreeWidgetItemIterator it(window->LeftTree); *it; ++it)
            out << (*it)->text(0);
        return out;
    }

    QTreeWidgetItem *FindLeftItem(const QString &text) const
    {
        for (QTreeWidgetItemIterator it(window->LeftTree); *it; ++it)
            if ((*it)->text(0) == text)
                return *it;
        return nullptr;
    }

    QList<tagNTDIR> Finds()
    {
        GlobalApp &app = GlobalApp::Instance();
        QMutexLocker lock(&app.ModelMutex);
        QList<tagNTDIR> out;
        for (TREEITEM *item : std::as_const(app.ItemHash))
            if (item->Record->IsFile())
                out << *item->Record;
        return out;
    }

    // Recover through the window's Recover button into folder; waits until
    // the save has ended and the window is unlocked again.
    void RecoverInto(const QString &folder)
    {
        ASSERT_TRUE(windowtest::RecoverInto(window.get(), folder));
        QApplication::processEvents();
    }
};

} // namespace

TEST_F(ResultsEndToEnd, ScansRealMediaAndRecoversFilesByteForByteWithTheirDates)
{
    ModalResponder responder;
    ScanImage();
    ASSERT_TRUE(ScanEnded());
    GlobalApp &app = GlobalApp::Instance();

    // Totals: the nine photos of the image in five type folders, and its
    // three sound files in three, and its three movies in three.
    EXPECT_EQ(app.FoundFileCount.load(), 15u);
    EXPECT_TRUE(window->DriveTextLabel->text().contains(QStringLiteral(" in 15 File(s) in ")))
        << qPrintable(window->DriveTextLabel->text());
    EXPECT_TRUE(window->RecoverButton->isEnabled());
    EXPECT_TRUE(window->BackButton->isEnabled());
    EXPECT_TRUE(window->DetailsViewButton->isChecked());
    // The folder tree: root, the photo, audio and video groups, one folder per type.
    ASSERT_EQ(window->LeftTree->topLevelItemCount(), 1);
    QTreeWidgetItem *root = window->LeftTree->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 3);
    const auto typeFolders = [root](const QString &group) {
        QStringList out;
        for (int g = 0; g < root->childCount(); ++g) {
            if (!root->child(g)->text(0).startsWith(group))
                continue;
            for (int i = 0; i < root->child(g)->childCount(); ++i)
                out << root->child(g)->child(i)->text(0);
        }
        out.sort();
        return out;
    };
    EXPECT_EQ(typeFolders(QStringLiteral("Photos")),
              QStringList({QStringLiteral("BMP (1)"), QStringLiteral("GIF (1)"), QStringLiteral("JPEG (3)"),
                           QStringLiteral("PNG (2)"), QStringLiteral("TIFF (2)")}));
    EXPECT_EQ(typeFolders(QStringLiteral("Audio")),
              QStringList({QStringLiteral("AIFF (1)"), QStringLiteral("OGG (1)"), QStringLiteral("WAV (1)")}));
    EXPECT_EQ(typeFolders(QStringLiteral("Video")),
              QStringList({QStringLiteral("AVI (1)"), QStringLiteral("MOV (1)"), QStringLiteral("MP4 (1)")}));
    // The scan-complete dialog comes last.
    EXPECT_TRUE(WaitFor([&] { return responder.Texts.contains(QStringLiteral("MsgInfoDlg")); }));

    // The three left-tree modes. A signature scan files its finds in the
    // folder tree only: the file list by type holds its root, and the
    // filtered list (deleted files and a reader's signature finds) nothing.
    const QStringList folderTree = LeftItems();
    window->OnFileList();
    EXPECT_EQ(window->ViewState().LeftTreeMode.load(), 2);
    EXPECT_EQ(LeftItems(), QStringList({QStringLiteral("raw_media.img")}));
    window->OnFilteredList();
    ASSERT_TRUE(WaitFor([&] { return window->ViewState().LeftTreeMode == 3 && !window->BusyMask->isVisible(); }));
    EXPECT_TRUE(LeftItems().isEmpty());
    window->OnNormalList();
    EXPECT_EQ(window->ViewState().LeftTreeMode.load(), 1);
    EXPECT_EQ(LeftItems(), folderTree);
    EXPECT_TRUE(window->DriveTextLabel->text().contains(QStringLiteral(" in 15 File(s) in ")));

    // Check files as the user does: the JPEG folder's box in the left tree,
    // and one row of the PNG folder in the details view.
    QTreeWidgetItem *jpeg = FindLeftItem(QStringLiteral("JPEG (3)"));
    QTreeWidgetItem *png = FindLeftItem(QStringLiteral("PNG (2)"));
    ASSERT_TRUE(jpeg && png);
    jpeg->setCheckState(0, Qt::Checked);
    window->OnRightTreeWidgetItemShow(jpeg, 0);
    window->OnRightTreeWidgetItemShow(png, 0);
    ASSERT_TRUE(WaitFor([&] { return window->DetailsTree->topLevelItemCount() == 2; }));
    QTreeWidgetItem *row = window->DetailsTree->topLevelItem(0);
    const QString pngName = row->text(0);
    row->setCheckState(0, Qt::Checked);
    window->CheckedRightTreeWidgetItem(row, 0);
    int count = 0;
    quint64 bytes = 0;
    window->CountMarkedEntries(count, bytes);
    EXPECT_EQ(count, 4 + 4); // four files; the root, the group and the two type folders
    EXPECT_TRUE(window->MarkedStatusLabel->text().contains(QStringLiteral("in 4 file(s)")))
        << qPrintable(window->MarkedStatusLabel->text());
    const auto wanted = [&](const tagNTDIR &r) { return r.Name.endsWith(QLatin1String(".JPEG")) || r.Name == pngName; };
    const QList<tagNTDIR> finds = Finds();
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    RecoverInto(out.path());

    const QStringList written = FilesBelow(out.path());
    // The four finds, and beside each JPEG with a thumbnail its "T1-" preview.
    ASSERT_EQ(written.size(), 6) << qPrintable(written.join(QLatin1Char('\n')));
    int dated = 0;
    for (const tagNTDIR &f : finds) {
        const QString folder = f.Name.section(QLatin1Char('.'), -1) == QLatin1String("JPEG") ? QStringLiteral("JPEG")
                                                                                              : QStringLiteral("PNG");
        if (!wanted(f))
            continue;
        // Signature finds are saved without ':', ',', '?' and '@' in their names.
        QString name = f.Name;
        name.remove(QRegularExpression(QStringLiteral("[:,?@]")));
        const QString path = out.path() + QStringLiteral("/Root/Photos/") + folder + QLatin1Char('/') + name;
        ASSERT_TRUE(QFileInfo::exists(path)) << qPrintable(path);
        // Byte for byte what the image holds at the find's place.
        EXPECT_EQ(ReadAll(path), image.mid(int(f.Location * 512), int(f.Size))) << qPrintable(f.Name);
        if (f.Preview1Length && f.Preview1Offset) {
            const QString preview = out.path() + QStringLiteral("/Root/Photos/JPEG/T1-") + name;
            const QByteArray bytes = ReadAll(preview);
            EXPECT_EQ(bytes.left(int(f.Preview1Length)),
                      image.mid(int(f.Location * 512 + f.Preview1Offset), int(f.Preview1Length)));
            EXPECT_TRUE(bytes.startsWith("\xFF\xD8")) << qPrintable(preview);
        }
        if (!f.DateText.isEmpty()) {
            // The capture date to the second, in local time.
            const QDateTime expected = QDateTime::fromString(QString::fromLatin1(f.DateText.toByteArray().left(14)),
                                                             QStringLiteral("yyyyMMddHHmmss"));
            EXPECT_EQ(QFileInfo(path).lastModified(), expected) << qPrintable(f.Name);
            ++dated;
        }
    }
    EXPECT_EQ(dated, 2); // the two JPEG files with a capture date
    // The original media files, where the find is the whole file.
    for (const FixtureMedia &m : fixtureMedia()) {
        if (m.type != QLatin1String("jpeg"))
            continue;
        const QByteArray original = fixtureBytes(QStringLiteral("media/") + m.name);
        bool found = false;
        for (const QString &w : written)
            found = found || ReadAll(out.path() + QLatin1Char('/') + w) == original;
        EXPECT_TRUE(found) << qPrintable(m.name);
    }
    // Every mark is cleared after the save.
    for (const tagNTDIR &f : Finds())
        EXPECT_EQ(f.CheckState1, CheckStates::Unchecked);

    // The same files again into the same place: both copies are kept.
    CheckFiles([](const tagNTDIR &r) { return r.Name.endsWith(QStringLiteral(".JPEG")); });
    RecoverInto(out.path());
    const QStringList again = FilesBelow(out.path());
    EXPECT_EQ(again.size(), 6 + 3 + 2);
    for (const QString &w : written)
        EXPECT_TRUE(again.contains(w));
    for (const tagNTDIR &f : finds) {
        if (!f.Name.endsWith(QLatin1String(".JPEG")))
            continue;
        QString base = f.Name.left(f.Name.size() - 5);
        base.remove(QRegularExpression(QStringLiteral("[:,?@]")));
        const QString copy = out.path() + QStringLiteral("/Root/Photos/JPEG/") + base + QLatin1Char('@')
                             + QString::number(f.Location) + QStringLiteral(".JPEG");
        EXPECT_EQ(ReadAll(copy), image.mid(int(f.Location * 512), int(f.Size))) << qPrintable(copy);
    }
}

TEST_F(ResultsEndToEnd, AFullDestinationStopsWithTheMessageAndNoPartialFile)
{
    // The destination layer's fake: enough free space reported, but the
    // writes run out part way through the second file.
    auto fake = std::make_shared<FakeDestinationFs>();
    fake->SetFreeBytes(quint64(1) << 30);
    ModalResponder responder;
    ScanImage();
    ASSERT_TRUE(ScanEnded());
    CheckFiles([](const tagNTDIR &r) { return r.Name.endsWith(QStringLiteral(".JPEG")); });
    quint64 first = 0;
    for (const tagNTDIR &f : Finds())
        if (f.CheckState1 == CheckStates::Checked)
            first = first ? qMin(first, f.Size) : f.Size;
    fake->SetSpaceLeft(qint64(first) + 1000);
    SetDestinationFs(fake);
    RecoverInto(FakeDestinationFs::RootPath());
    ASSERT_TRUE(WaitFor([&] { return responder.Texts.join(QString()).contains(QStringLiteral("Insufficient")); }));
    // What is there is whole: one find, every byte.
    const QStringList files = fake->Files();
    ASSERT_LE(files.size(), 1);
    // The message says what was saved where; the files not saved stay checked.
    const QString message = responder.Texts.filter(QStringLiteral("Insufficient")).value(0);
    EXPECT_TRUE(message.startsWith(
        QStringLiteral("Insufficient space at destination.|Sufficient space to save data is not available at "
                       "destination. Please select another destination. \n\n%1 file(s) saved in %2.")
            .arg(files.size())
            .arg(FakeDestinationFs::RootPath())))
        << qPrintable(message);
    int jpegs = 0, stillChecked = 0;
    for (const tagNTDIR &f : Finds())
        if (f.Name.endsWith(QStringLiteral(".JPEG"))) {
            ++jpegs;
            stillChecked += f.CheckState1 == CheckStates::Checked ? 1 : 0;
        }
    EXPECT_EQ(stillChecked, jpegs - int(files.size()));
    for (const QString &path : files) {
        bool whole = false;
        for (const tagNTDIR &f : Finds())
            whole = whole || fake->FileData(path) == image.mid(int(f.Location * 512), int(f.Size));
        EXPECT_TRUE(whole) << qPrintable(path);
    }
    EXPECT_EQ(g_RecoveredFileCount.load(), quint32(files.size()));
}

// Stop pressed part way through a recovery: the saver waits while the
// question is open, stops on Yes, says how many files it saved where, and
// leaves exactly the files it did not save checked, so a second Recover
// saves those and no other.
TEST_F(ResultsEndToEnd, AStoppedRecoveryLeavesExactlyTheUnsavedFilesChecked)
{
    ScanImage();
    ASSERT_TRUE(ScanEnded());
    QTreeWidgetItem *photos = nullptr;
    for (QTreeWidgetItemIterator it(window->LeftTree); *it && !photos; ++it)
        if ((*it)->text(0).startsWith(QStringLiteral("Photos")))
            photos = *it;
    ASSERT_NE(photos, nullptr);
    photos->setCheckState(0, Qt::Checked);
    window->OnRightTreeWidgetItemShow(photos, 0);
    const auto checkedFiles = [this] {
        QStringList out;
        for (const tagNTDIR &f : Finds())
            if (f.CheckState1 == CheckStates::Checked)
                out << f.Name;
        out.sort();
        return out;
    };
    const QStringList marked = checkedFiles();
    ASSERT_EQ(marked.size(), 9);

    // When the first file is written, Stop is pressed; the saver goes on to
    // its next file only after that question has been answered.
    QSavingFilesThread *saver = window->SavingThread;
    std::atomic<int> finished{0};
    QObject::connect(saver, &QSavingFilesThread::SavingFinish, saver, [&] {
        if (++finished != 1)
            return;
        QMetaObject::invokeMethod(window->SavingDialog, &QSavingProgress::OnStopSaving, Qt::QueuedConnection);
        for (int i = 0; i < 500 && !saver->IsPaused(); ++i)
            QThread::msleep(10);
    }, Qt::DirectConnection);
    QStringList asked;
    quint32 savedWhileAsked = 0, savedAfterWaiting = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        answer.stop();
        asked << box->text() + QLatin1Char('|') + box->informativeText();
        if (box->text().contains(QStringLiteral("abort"))) {
            savedWhileAsked = g_RecoveredFileCount.load();
            WaitFor([] { return false; }, 400);
            savedAfterWaiting = g_RecoveredFileCount.load();
            box->button(QMessageBox::Yes)->click();
        } else if (QAbstractButton *ok = box->button(QMessageBox::Ok)) {
            ok->click();
        } else {
            box->buttons().value(0)->click();
        }
        answer.start(20);
    });
    answer.start(20);
    QTemporaryDir out;
    RecoverInto(out.path());
    ASSERT_TRUE(WaitFor([&] { return asked.size() >= 2; })) << qPrintable(asked.join(QLatin1Char('\n')));
    answer.stop();
    // The question says what a stop leaves, and that is what it leaves.
    EXPECT_EQ(asked.value(0), QStringLiteral("The files not saved yet stay checked; Recover saves them later.\n\n"
                                             "Do you want to abort the Recovery?|"));
    EXPECT_EQ(savedWhileAsked, 1u);
    EXPECT_EQ(savedAfterWaiting, 1u);
    // Finds, without the preview pictures saved beside some of them.
    const auto finds = [](const QString &folder) {
        const QStringList all = FilesBelow(folder);
        QStringList out;
        for (const QString &f : all)
            if (!f.contains(QRegularExpression(QStringLiteral("/T[12]-[^/]*$"))))
                out << f;
        return out;
    };
    const QStringList written = finds(out.path());
    ASSERT_EQ(written.size(), 1) << qPrintable(written.join(QLatin1Char(' ')));
    EXPECT_EQ(asked.value(1), QStringLiteral("Recovery stopped.|1 file(s) saved in %1.\n\n8 file(s) not saved are "
                                             "still checked; click Recover to save them.")
                                  .arg(out.path()));

    // The saved file is unchecked, the eight others are checked, and the
    // window's marks say so.
    const QByteArray savedBytes = ReadAll(out.path() + QLatin1Char('/') + written.first());
    int savedAndUnchecked = 0;
    for (const tagNTDIR &f : Finds()) {
        if (!marked.contains(f.Name))
            continue;
        const bool saved = image.mid(qsizetype(f.Location * 512), qsizetype(f.Size)) == savedBytes;
        EXPECT_EQ(f.CheckState1, saved ? CheckStates::Unchecked : CheckStates::Checked) << qPrintable(f.Name);
        savedAndUnchecked += saved ? 1 : 0;
    }
    EXPECT_EQ(savedAndUnchecked, 1);
    EXPECT_EQ(checkedFiles().size(), 8);
    EXPECT_EQ(photos->checkState(0), Qt::PartiallyChecked);
    EXPECT_TRUE(window->MarkedStatusLabel->text().contains(QStringLiteral(" in 8 file(s)")))
        << qPrintable(window->MarkedStatusLabel->text());

    // A second Recover writes exactly the eight, and nothing is checked after it.
    QTemporaryDir second;
    ModalResponder responder;
    RecoverInto(second.path());
    EXPECT_EQ(finds(second.path()).size(), 8) << qPrintable(finds(second.path()).join(QLatin1Char(' ')));
    EXPECT_TRUE(checkedFiles().isEmpty());
}

// A source that fails under one find while the finds are saved: the file
// that could mostly not be read is not left under its name (the details say
// so), its entry stays checked while the others are cleared, and Recover into
// the same folder once the source reads again writes exactly that file under
// its own name. The box at the save's end says how many of the checked files
// were saved, and that the one left is still checked.
TEST_F(ResultsEndToEnd, AFileThatCouldMostlyNotBeReadIsRemovedStaysCheckedAndTakesItsNameOnRetry)
{
    ModalResponder responder;
    ScanImage();
    ASSERT_TRUE(ScanEnded());
    const int marked = CheckFiles([](const tagNTDIR &r) { return r.Size < 20000; });
    ASSERT_GE(marked, 3);
    tagNTDIR bad;
    for (const tagNTDIR &f : Finds())
        if (f.CheckState1 == CheckStates::Checked && f.Size > 2048 && bad.Name.isEmpty())
            bad = f;
    ASSERT_FALSE(bad.Name.isEmpty());

    // The workers end before the window says so: its completion box comes
    // after, and is what the scan's end said; cleared once it is told.
    ASSERT_TRUE(WaitFor([&] { return responder.Count(QStringLiteral("MsgInfoDlg")) == 1; }));
    responder.Texts.clear();
    QTemporaryDir out;
    {
        auto failing = std::make_shared<FakeSectorSource>();
        failing->SetImage(imagePath, image);
        failing->AddUnreadable(imagePath, bad.Location * 512 + 512, bad.Size);
        ScopedSectorSource scoped(failing);
        RecoverInto(out.path());
    }
    const QString saved = QStringLiteral("%1 of %2 file(s) saved in %3.|").arg(marked - 1).arg(marked).arg(out.path());
    ASSERT_TRUE(WaitFor([&] { return responder.Count(saved) == 1; }))
        << qPrintable(responder.Texts.join(QLatin1Char('\n')));
    EXPECT_EQ(responder.Count(QStringLiteral("|1 file(s) could mostly not be read: not kept, not counted as saved, "
                                             "and still checked, so that Recover tries again.")),
              1)
        << qPrintable(responder.Texts.join(QLatin1Char('\n')));
    EXPECT_EQ(responder.Texts.size(), 1) << "one box says it all";
    const QStringList first = FilesBelow(out.path());
    for (const QString &f : first)
        EXPECT_FALSE(f.endsWith(QLatin1Char('/') + SectorRunSaver::CopyName(bad.Name))) << qPrintable(f);
    EXPECT_EQ(g_RecoveredFileCount.load(), quint32(marked - 1));
    int checked = 0;
    for (const tagNTDIR &f : Finds()) {
        if (f.CheckState1 == CheckStates::Checked) {
            ++checked;
            EXPECT_EQ(f.Id, bad.Id) << qPrintable(f.Name);
        }
    }
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(window->MarkedStatusLabel->text().contains(QStringLiteral(" in 1 file(s)")))
        << qPrintable(window->MarkedStatusLabel->text());

    // The source reads again: the retry takes the file's own name.
    RecoverInto(out.path());
    QStringList added = FilesBelow(out.path());
    for (const QString &f : first)
        added.removeOne(f);
    added.removeIf([](const QString &f) { return f.contains(QRegularExpression(QStringLiteral("/T[12]-[^/]*$"))); });
    ASSERT_EQ(added.size(), 1) << qPrintable(added.join(QLatin1Char(' ')));
    EXPECT_TRUE(added.first().endsWith(QLatin1Char('/') + SectorRunSaver::CopyName(bad.Name)))
        << qPrintable(added.first());
    EXPECT_EQ(ReadAll(out.path() + QLatin1Char('/') + added.first()),
              image.mid(qsizetype(bad.Location * 512), qsizetype(bad.Size)));
    for (const tagNTDIR &f : Finds())
        EXPECT_NE(f.CheckState1, CheckStates::Checked) << qPrintable(f.Name);
}

TEST_F(ResultsEndToEnd, ASmallTmpfsFillsUpWithoutLeavingAPartialFile)
{
    QTemporaryDir mountPoint;
    ASSERT_TRUE(mountPoint.isValid());
    // 12 pages: the free space covers the marked bytes, the pages the files
    // take up do not.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a tmpfs";
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(mountPoint.path()).constData(), "tmpfs", 0, "size=48k"), 0)
        << "cannot mount a tmpfs: " << std::strerror(errno);
    struct Unmount {
        QString path;
        ~Unmount() { ::umount2(QFile::encodeName(path).constData(), MNT_DETACH); }
    } unmount{mountPoint.path()};

    ModalResponder responder;
    ScanImage();
    ASSERT_TRUE(ScanEnded());
    // Every photo: 9 files of about 84 KB do not fit in 48 KB.
    CheckFiles([](const tagNTDIR &r) {
        return r.Size < 20000 && !r.Name.endsWith(QLatin1String(".WAV")) && !r.Name.endsWith(QLatin1String(".AIFF"))
            && !r.Name.endsWith(QLatin1String(".OGG")) && !r.Name.endsWith(QLatin1String(".MOV"))
            && !r.Name.endsWith(QLatin1String(".MP4")) && !r.Name.endsWith(QLatin1String(".AVI"));
    });
    int count = 0;
    quint64 bytes = 0;
    window->CountMarkedEntries(count, bytes);
    ASSERT_LE(bytes, ScanResults::GetVolumeFreeSpace(mountPoint.path()));
    RecoverInto(mountPoint.path());
    ASSERT_TRUE(WaitFor([&] { return responder.Texts.join(QString()).contains(QStringLiteral("Insufficient")); }));
    const QList<tagNTDIR> finds = Finds();
    QStringList files;
    for (const QString &w : FilesBelow(mountPoint.path()))
        if (!QFileInfo(w).fileName().startsWith(QStringLiteral("T1-")))
            files << w;
    EXPECT_LT(files.size(), count);
    for (const QString &w : files) {
        const QByteArray data = ReadAll(mountPoint.path() + QLatin1Char('/') + w);
        bool whole = false;
        for (const tagNTDIR &f : finds)
            whole = whole || data == image.mid(int(f.Location * 512), int(f.Size));
        EXPECT_TRUE(whole) << qPrintable(w);
    }
    EXPECT_EQ(g_RecoveredFileCount.load(), quint32(files.size()));
}
