// A saved scan taken up again: a scan of a real image (raw, FAT, exFAT,
// NTFS) is kept in a scan-information file, everything is reset, the file
// is loaded in a new results window, and the same tree, counts and names
// come back; the checked files are then recovered byte for byte with the
// dates they had when recovered straight after the scan.

#include "WindowTestSupport.h"

#include "../../fs/FsTestSupport.h"

#include "device/IMAGETRAILER.h"
#include "platform/DestinationFs.h"
#include "platform/linux/LinuxPlatform.h"
#include "resume/QResumeRecoveryThread.h"
#include "scan/FoundFileSource.h"
#include "scan/ScanSession.h"
#include "scan/VolumeScanner.h"
#include "results/model/TREEITEM.h"
#include "results/window/MsgInfoDlg.h"
#include "results/window/QSavingProgress.h"
#include "results/window/ScanResults.h"
#include "results/window/ViewClasses.h"
#include "results/window/GlobalApp.h"
#include "scan/HeaderFile.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

#include <map>

using namespace windowtest;

namespace {

struct ResumeCase
{
    const char *image;
    FsClassCode fileSystem;
    const char *skipFile;
};

std::ostream &operator<<(std::ostream &os, const ResumeCase &c)
{
    return os << c.image;
}

// An entry of the model as the user sees it, with its damage mark.
struct Seen
{
    qint64 parent;
    QString name;
    quint64 size;
    quint8 flags;
    quint8 damaged;
    bool operator==(const Seen &o) const
    {
        return parent == o.parent && name == o.name && size == o.size && flags == o.flags && damaged == o.damaged;
    }
};

std::map<qint64, Seen> ModelEntries()
{
    GlobalApp &app = GlobalApp::Instance();
    QMutexLocker lock(&app.ModelMutex);
    std::map<qint64, Seen> out;
    for (TREEITEM *item : std::as_const(app.ItemHash)) {
        const tagNTDIR &r = *item->Record;
        out[r.Id] = Seen{r.ParentId, r.Name, r.Size, r.Flags, r.Damaged};
    }
    return out;
}

// name -> sha256 and modification time of every file under folder.
std::map<QString, std::pair<QByteArray, qint64>> SavedFiles(const QString &folder)
{
    std::map<QString, std::pair<QByteArray, qint64>> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        out[QDir(folder).relativeFilePath(file)] = {
            QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex(),
            QFileInfo(file).lastModified().toSecsSinceEpoch()};
    }
    return out;
}

class ResumeFixture : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::unique_ptr<ScanResults> window;
    VolumeRef volume;
    QString image;

    std::shared_ptr<DestinationFs> keptDestination;

    void SetUp() override
    {
        // Files are recovered into real folders, whatever an earlier test installed.
        keptDestination = CurrentDestinationFs();
        SetDestinationFs(LinuxPlatform::Make().Destination);
        GlobalApp &app = GlobalApp::Instance();
        app.ResetRunState();
        ASSERT_TRUE(HeaderFile::LoadLists(app.Store(), fstest::ShareDir() + QStringLiteral("/HeaderFile.cfg"), QString()));
    }

    void TearDown() override
    {
        ScanResults::SetDestinationChooser(nullptr);
        ScanResults::SetScanInfoPathChooser(nullptr);
        window.reset();
        GlobalApp::Instance().ResetRunState();
        SetDestinationFs(keptDestination);
    }

    // The fixture as one of our image files: its bytes and a trailer.
    void MakeImage(const ResumeCase &c)
    {
        image = dir.filePath(QStringLiteral("source.dmg"));
        ASSERT_TRUE(QFile::copy(fixturePath(QString::fromLatin1(c.image)), image));
        // The trailer goes after the copy's bytes; the fixture itself is never opened for writing.
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
        const quint64 bytes = quint64(f.size());
        IMAGETRAILER t = IMAGETRAILER::Blank();
        t.UnitCount = bytes / 512;
        t.ImageType = quint32(MediaKindCode::ImageFixedDisk);
        t.FsClassCode = quint8(c.fileSystem);
        t.SourceSectorSize = 512;
        ASSERT_EQ(f.write(t.Encode()), IMAGETRAILER::Size);
        volume = std::make_shared<VOLUMEINFO>();
        volume->MediaKind = MediaKindCode::ImageFixedDisk;
        volume->FsClass = c.fileSystem;
        volume->SetDevicePath(image);
        volume->SetDisplayName(QStringLiteral("source.dmg"));
        volume->SectorSize = 512;
        volume->SizeBytes = bytes;
        volume->SectorCount = bytes / 512;
    }

    bool Ended()
    {
        return WaitFor([&] { return window->ResultsFrame->isVisible() && !GlobalApp::Instance().WorkerBusy; });
    }

    void Scan() { window = StartWholeScan(volume); }

    // The workers end before the window says so: the completion box, and
    // any box after it, are told before what was said is read or cleared.
    static void SaidItsEnd(ModalResponder &responder)
    {
        ASSERT_TRUE(WaitFor([&] { return responder.Count(QStringLiteral("MsgInfoDlg")) == 1; }));
        WaitFor([] { return false; }, 300); // a box after it would come now
    }

    // The scan kept in the file saved, everything reset, and the file loaded
    // in a new window.
    void KeepAndResume(const QString &saved)
    {
        GlobalApp &app = GlobalApp::Instance();
        ScanResults::SetScanInfoPathChooser([saved](QWidget *) { return saved; });
        ASSERT_TRUE(window->WriteScanInfoFile());
        EXPECT_TRUE(app.ScanInfoSaved);
        window.reset();
        app.ResetRunState();
        app.Session().ResetReaders();
        ASSERT_TRUE(ModelEntries().empty());
        window = std::make_unique<ScanResults>();
        window->ResetScanView();
        window->show();
        window->StartResumeRecovery(saved);
        ASSERT_TRUE(Ended());
    }

    void CheckEveryFile()
    {
        GlobalApp &app = GlobalApp::Instance();
        QMutexLocker lock(&app.ModelMutex);
        for (TREEITEM *item : std::as_const(app.ItemHash)) {
            tagNTDIR &r = *item->Record;
            r.CheckState1 = r.IsFolder() ? CheckStates::Partly : CheckStates::Checked;
        }
    }

    void RecoverInto(const QString &folder)
    {
        GlobalApp &app = GlobalApp::Instance();
        // The first view and preview after the scan are made before a save may start.
        ASSERT_TRUE(WaitFor([&] { return !app.ResultsViewFilling && !app.PreviewRunning && !app.WorkerBusy; }));
        window->ViewState().LeftTreeMode = 1; // the folder tree, whose marks the save follows
        CheckEveryFile();
        ASSERT_TRUE(windowtest::RecoverInto(window.get(), folder));
        QApplication::processEvents();
    }

    QStringList LeftItems() const
    {
        QStringList out;
        for (QTreeWidgetItemIterator it(window->LeftTree); *it; ++it)
            out << (*it)->text(0);
        return out;
    }
};

class ResumeEndToEnd : public ResumeFixture, public ::testing::WithParamInterface<ResumeCase>
{
};

} // namespace

TEST_P(ResumeEndToEnd, SavedScanComesBackWithTheSameFindsAndRecoversThemAlike)
{
    const ResumeCase c = GetParam();
    if (c.skipFile) {
        QFile skip(fixturePath(QString::fromLatin1(c.skipFile)));
        if (skip.exists())
            GTEST_SKIP() << skip.fileName().toStdString();
    }
    MakeImage(c);
    ModalResponder responder;
    GlobalApp &app = GlobalApp::Instance();
    const qint64 started = QDateTime::currentSecsSinceEpoch() - 60;

    // The scan, its recovery, and the file.
    Scan();
    ASSERT_TRUE(Ended());
    ASSERT_NO_FATAL_FAILURE(SaidItsEnd(responder));
    const std::map<qint64, Seen> scanned = ModelEntries();
    const quint32 files = app.FoundFileCount, folders = app.FoundFolderCount;
    const quint64 bytes = app.FoundBytes;
    const QStringList tree = LeftItems();
    ASSERT_GT(files, 3u);
    QTemporaryDir before;
    responder.Texts.clear();
    RecoverInto(before.path());
    const auto first = SavedFiles(before.path());
    // What the recovery said (a find marked damaged is reported as not
    // read whole), to be said again by the recovery of the resumed scan.
    const QStringList firstTexts = responder.Texts;
    int marked = 0;
    for (const auto &[id, seen] : scanned)
        marked += seen.damaged ? 1 : 0;
    EXPECT_EQ(responder.Count(QStringLiteral("could not be read whole")), marked > 0 ? 1 : 0)
        << marked << " finds marked damaged";
    KeepAndResume(dir.filePath(QStringLiteral("scan info")));
    if (HasFatalFailure())
        return;
    ASSERT_NO_FATAL_FAILURE(SaidItsEnd(responder));
    // Taking the saved scan up again says nothing of its own.
    for (const QString &text : responder.Texts.mid(firstTexts.size()))
        EXPECT_FALSE(text.contains(QStringLiteral("damaged")) || text.contains(QStringLiteral("could not")))
            << qPrintable(text);
    // The same entries, each with its damage mark.
    EXPECT_EQ(ModelEntries().size(), scanned.size());
    EXPECT_TRUE(ModelEntries() == scanned);
    EXPECT_EQ(app.FoundFileCount.load(), files);
    EXPECT_EQ(app.FoundFolderCount.load(), folders);
    EXPECT_EQ(app.FoundBytes.load(), bytes);
    EXPECT_EQ(LeftItems(), tree);

    QTemporaryDir after;
    responder.Texts.clear();
    RecoverInto(after.path());
    const auto second = SavedFiles(after.path());
    // The same words, but for the folder each save went to.
    const QString saidAfter = responder.Texts.join(QLatin1Char('\n')).replace(after.path(), QStringLiteral("DEST"));
    const QString saidFirst = firstTexts.join(QLatin1Char('\n')).replace(before.path(), QStringLiteral("DEST"));
    EXPECT_EQ(saidAfter.toStdString(), saidFirst.toStdString());
    EXPECT_GT(first.size(), 3u) << qPrintable(responder.Texts.join(QLatin1Char('\n')));
    // The same files with the same bytes (deleted files whose clusters were
    // reused included); the same dates where the find has one (a find
    // without a date is dated when it is written).
    ASSERT_EQ(first.size(), second.size());
    for (const auto &[name, data] : first) {
        SCOPED_TRACE(name.toStdString());
        const auto again = second.find(name);
        ASSERT_NE(again, second.end());
        EXPECT_EQ(again->second.first, data.first);
        if (data.second < started) {
            EXPECT_EQ(again->second.second, data.second);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, ResumeEndToEnd,
                         ::testing::Values(ResumeCase{"raw_media.img", FsClassCode::HfsPlusOrNone, nullptr},
                                           ResumeCase{"fat32.img", FsClassCode::Fat, nullptr},
                                           ResumeCase{"exfat_files.img", FsClassCode::ExFat, "exfat_files.skip"},
                                           ResumeCase{"ntfs.img", FsClassCode::Ntfs, nullptr}));

namespace {

// A deleted file read back through the reader of the scan: its bytes, how
// the read ended, and whether the bytes are still those of the file that was
// deleted (the verdict a user would give).
struct ReadBack
{
    QByteArray bytes;
    FoundFileSource::Outcome outcome = FoundFileSource::Outcome::Stopped;
    bool intact = false;
};

// The deleted files of the FAT fixture whose first clusters a later file
// took (manifest note "overwritten"), read back by the session's FAT reader;
// keyed by entry id.
std::map<qint64, ReadBack> ReadOverwrittenFiles(const QString &image)
{
    std::map<qint64, ReadBack> out;
    VolumeScanner *scanner = GlobalApp::Instance().Session().VolumeScannerFor(FsClassCode::Fat);
    const std::shared_ptr<const FoundFileSource> files = scanner ? scanner->Files() : nullptr;
    if (!files)
        return out;
    for (const QHash<QString, QString> &row :
         readFixtureManifest(QFileInfo(image).completeBaseName() + QStringLiteral(".tsv")).rows) {
        if (row.value(QStringLiteral("note")) != QLatin1String("overwritten"))
            continue;
        const QString name = row.value(QStringLiteral("path")).section(QLatin1Char('/'), -1);
        const QByteArray original = fixtureBytes(QStringLiteral("media/") + row.value(QStringLiteral("source")));
        GlobalApp &app = GlobalApp::Instance();
        QMutexLocker lock(&app.ModelMutex);
        for (TREEITEM *item : std::as_const(app.ItemHash)) {
            const tagNTDIR &r = *item->Record;
            // A deleted short name lost its first character.
            if (!r.Deleted || r.Name.mid(1).compare(name.mid(1), Qt::CaseInsensitive) != 0)
                continue;
            ReadBack &read = out[r.Id];
            const auto keep = [&read](const char *data, qint64 length) {
                read.bytes.append(data, length);
                return true;
            };
            read.outcome = files->Read(r, keep, {});
            read.intact = read.bytes == original;
        }
    }
    return out;
}

class OverwrittenDeletedFile : public ResumeFixture, public ::testing::WithParamInterface<const char *>
{
};

} // namespace

// A deleted FAT file runs from its first cluster over the clusters no live
// file holds and no other listed deleted file begins at. A resumed scan
// claims those clusters again from its entries, so the file comes back with
// the bytes, and the verdict, it had straight after the scan.
TEST_P(OverwrittenDeletedFile, ReadsTheSameAfterAResume)
{
    MakeImage(ResumeCase{GetParam(), FsClassCode::Fat, nullptr});
    ModalResponder responder;
    Scan();
    ASSERT_TRUE(Ended());
    const std::map<qint64, ReadBack> scanned = ReadOverwrittenFiles(QString::fromLatin1(GetParam()));
    ASSERT_FALSE(scanned.empty()) << "the fixture keeps a deleted file whose clusters were reused";
    KeepAndResume(dir.filePath(QStringLiteral("scan info")));
    if (HasFatalFailure())
        return;
    const std::map<qint64, ReadBack> resumed = ReadOverwrittenFiles(QString::fromLatin1(GetParam()));
    ASSERT_EQ(resumed.size(), scanned.size());
    for (const auto &[id, first] : scanned) {
        SCOPED_TRACE(id);
        const auto again = resumed.find(id);
        ASSERT_NE(again, resumed.end());
        EXPECT_EQ(first.outcome, FoundFileSource::Outcome::Done);
        EXPECT_EQ(again->second.outcome, first.outcome);
        EXPECT_FALSE(first.intact) << "a later file took its first cluster";
        EXPECT_EQ(again->second.intact, first.intact);
        EXPECT_EQ(again->second.bytes.size(), first.bytes.size());
        EXPECT_TRUE(again->second.bytes == first.bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(FatImages, OverwrittenDeletedFile, ::testing::Values("fat32.img", "fat16.img"));

// A file cut inside its entries is loaded up to the damage and reported as
// damaged; it never ends as "No Data Found".
TEST_F(ResumeFixture, DamagedFileIsReportedNotEmpty)
{
    MakeImage(ResumeCase{"fat32.img", FsClassCode::Fat, nullptr});
    ModalResponder responder;
    Scan();
    ASSERT_TRUE(Ended());
    const QString saved = dir.filePath(QStringLiteral("cut"));
    ScanResults::SetScanInfoPathChooser([saved](QWidget *) { return saved; });
    ASSERT_TRUE(window->WriteScanInfoFile());
    QFile f(saved);
    ASSERT_TRUE(f.resize(f.size() - 7));
    window.reset();
    GlobalApp::Instance().ResetRunState();
    responder.Texts.clear();
    window = std::make_unique<ScanResults>();
    window->ResetScanView();
    window->show();
    window->StartResumeRecovery(saved);
    ASSERT_TRUE(WaitFor([&] { return !GlobalApp::Instance().WorkerBusy; }));
    ASSERT_TRUE(WaitFor([&] { return !responder.Texts.isEmpty(); }));
    QApplication::processEvents();
    const QString all = responder.Texts.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("damaged"))) << qPrintable(all);
    EXPECT_FALSE(all.contains(QStringLiteral("No Data Found"))) << qPrintable(all);
    EXPECT_FALSE(ModelEntries().empty());

    // A file that is no scan-information file at all goes back without "No Data Found".
    QFile other(dir.filePath(QStringLiteral("other")));
    other.open(QIODevice::WriteOnly);
    other.write(QByteArray(4000, 'x'));
    other.close();
    window.reset();
    GlobalApp::Instance().ResetRunState();
    responder.Texts.clear();
    window = std::make_unique<ScanResults>();
    window->ResetScanView();
    window->show();
    window->StartResumeRecovery(other.fileName());
    ASSERT_TRUE(WaitFor([&] { return !window->isVisible(); }));
    const QString second = responder.Texts.join(QLatin1Char('\n'));
    EXPECT_TRUE(second.contains(QStringLiteral("It is not a valid scan file."))) << qPrintable(second);
    EXPECT_FALSE(second.contains(QStringLiteral("No Data Found"))) << qPrintable(second);
}

namespace {

// The picture of every scan-complete dialog shown, in order.
class EndPictures : public QObject
{
public:
    EndPictures() { qApp->installEventFilter(this); }
    ~EndPictures() override { qApp->removeEventFilter(this); }
    QList<QImage> Pictures;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (auto *end = qobject_cast<MsgInfoDlg *>(watched))
                Pictures << end->label_2->pixmap().toImage();
        return false;
    }
};

} // namespace

// The dialog that ends a scan says "Scan Completed"; the one that ends the
// reading of a saved scan says the scan was loaded, as nothing was scanned.
TEST_F(ResumeFixture, ASavedScanReadBackSaysItWasLoadedNotScanned)
{
    MakeImage(ResumeCase{"fat32.img", FsClassCode::Fat, nullptr});
    const QImage completed = QPixmap(QStringLiteral(":/images/img_ScanCompleted.png")).toImage();
    const QImage loaded = QPixmap(QStringLiteral(":/images/img_ScanLoaded.png")).toImage();
    ASSERT_FALSE(loaded.isNull());
    ASSERT_NE(completed, loaded);
    EndPictures ends;
    ModalResponder responder;

    Scan();
    ASSERT_TRUE(Ended());
    ASSERT_NO_FATAL_FAILURE(SaidItsEnd(responder));
    ASSERT_EQ(ends.Pictures.size(), 1);
    EXPECT_EQ(ends.Pictures[0], completed);
    responder.Texts.clear();
    KeepAndResume(dir.filePath(QStringLiteral("scan info")));
    if (HasFatalFailure())
        return;
    ASSERT_NO_FATAL_FAILURE(SaidItsEnd(responder));
    ASSERT_EQ(ends.Pictures.size(), 2);
    EXPECT_EQ(ends.Pictures[1], loaded);
}
