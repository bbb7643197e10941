// Scans of real FAT, exFAT and NTFS volumes in the results window, as a user
// runs them: the reader of the volume's file system walks it, the three
// left-tree modes and the filter show its finds, and the checked files are
// recovered through the saving road in their folders, with their names,
// their bytes and their modification dates.

#include "WindowTestSupport.h"

#include "../../fs/FsTestSupport.h"

#include "device/ScopedSectorSource.h"
#include "platform/fake/FakeSectorSource.h"
#include "recover/QSavingFilesThread.h"
#include "results/model/TREEITEM.h"
#include "results/window/QSavingProgress.h"
#include "results/window/ScanResults.h"
#include "results/window/ViewClasses.h"
#include "results/window/GlobalApp.h"
#include "scan/HeaderFile.h"
#include "widgets/FileMask.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFileInfo>
#include <QMutex>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace windowtest;

namespace {

struct ReaderCase
{
    const char *image;
    FsClassCode fileSystem;
    quint32 sectorBytes;
    const char *skipFile; // written instead of the image where its tools could not run
};

std::ostream &operator<<(std::ostream &os, const ReaderCase &c)
{
    return os << c.image << "@" << c.sectorBytes;
}

// One file the image holds, as its manifest says.
QByteArray Sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

struct WantedFile
{
    QString path;
    bool deleted = false;
    QByteArray sha256;
    QDateTime mtime;
    qint64 mtimeNs = 0; // nanoseconds since 1970 (UTC), to the nanosecond where the manifest says
};

// A photo that only the sweep of free clusters finds, and its capture date.
struct SweepFile
{
    QByteArray sha256;
    QDateTime capture; // local time
};

QList<SweepFile> SweepFiles(const QString &manifestName)
{
    QList<SweepFile> out;
    for (const QHash<QString, QString> &row : readFixtureManifest(manifestName).rows)
        if (row.value(QStringLiteral("kind")) == QLatin1String("sweep"))
            out << SweepFile{Sha256(fixtureBytes(row.value(QStringLiteral("source")))),
                             QDateTime::fromString(row.value(QStringLiteral("capture")),
                                                   QStringLiteral("yyyyMMddHHmmss"))};
    return out;
}

// A saved file's modification time in nanoseconds since 1970.
qint64 ModifiedNs(const QString &file)
{
    struct stat st;
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return 0;
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}


bool IsMedia(const QString &path)
{
    static const QStringList ext = {"jpg", "jpeg", "png", "gif", "bmp", "tif", "mp3", "ogg",
                                    "wav", "aiff", "mov", "mp4", "avi"};
    return ext.contains(QFileInfo(path).suffix().toLower());
}

// The files of the manifest a scan must give back whole: the media files
// whose clusters nothing reused.
QList<WantedFile> WantedFiles(const QString &manifestName)
{
    QList<WantedFile> out;
    const FixtureManifest manifest = readFixtureManifest(manifestName);
    for (const QHash<QString, QString> &row : manifest.rows) {
        const QString kind = row.value(QStringLiteral("kind"));
        const QString note = row.value(QStringLiteral("note"));
        if (kind == QLatin1String("dir") || kind == QLatin1String("folder") || kind == QLatin1String("sweep")
            || !IsMedia(row.value("path"))
            || note == QLatin1String("overwritten") || note == QLatin1String("name lost"))
            continue;
        WantedFile f;
        f.path = row.value(QStringLiteral("path"));
        f.deleted = row.value(QStringLiteral("deleted")) == QLatin1String("yes");
        const QString source = row.value(QStringLiteral("source"));
        f.sha256 = source.isEmpty() ? row.value(QStringLiteral("sha256")).toLatin1()
                                    : Sha256(fstest::MediaBytes(source));
        f.mtime = QDateTime::fromString(row.value(QStringLiteral("mtime")), Qt::ISODate);
        bool exact = false;
        f.mtimeNs = row.value(QStringLiteral("mtime_ns")).toLongLong(&exact);
        if (!exact)
            f.mtimeNs = f.mtime.toSecsSinceEpoch() * 1000000000;
        out << f;
    }
    return out;
}

QString SkipReason(const char *skipFile)
{
    if (!skipFile)
        return QString();
    QFile f(fixturePath(QString::fromLatin1(skipFile)));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

class ReaderEndToEnd : public ::testing::TestWithParam<ReaderCase>
{
protected:
    std::unique_ptr<ScanResults> window;
    VolumeRef volume;

    void SetUp() override
    {
        GlobalApp &app = GlobalApp::Instance();
        app.ResetRunState();
        ASSERT_TRUE(HeaderFile::LoadLists(app.Store(), fstest::ShareDir() + QStringLiteral("/HeaderFile.cfg"), QString()));
    }

    void TearDown() override
    {
        ScanResults::SetDestinationChooser(nullptr);
        window.reset();
        GlobalApp::Instance().ResetRunState();
    }

    // The drive window's road for a volume of the file system.
    void Scan(const ReaderCase &c)
    {
        const QString path = fixturePath(QString::fromLatin1(c.image));
        const quint64 bytes = quint64(QFileInfo(path).size());
        volume = std::make_shared<VOLUMEINFO>();
        volume->MediaKind = MediaKindCode::ImageFixedDisk;
        volume->FsClass = c.fileSystem;
        volume->SetDevicePath(path);
        volume->SectorSize = c.sectorBytes;
        volume->SizeBytes = bytes;
        volume->SectorCount = bytes / c.sectorBytes;
        window = std::make_unique<ScanResults>();
        window->ResetScanView();
        window->SetScanVolume(volume);
        window->show();
        window->StartScanOnVolume(0, qint64(volume->SectorCount));
    }

    bool ScanEnded()
    {
        return WaitFor([&] { return window->ResultsFrame->isVisible() && !GlobalApp::Instance().WorkerBusy; });
    }

    QStringList LeftItems() const
    {
        QStringList out;
        for (QTreeWidgetItemIterator it(window->LeftTree); *it; ++it)
            out << (*it)->text(0);
        return out;
    }

    // Every file of the model checked, as the root's box in the folder tree does.
    int CheckEveryFile()
    {
        GlobalApp &app = GlobalApp::Instance();
        QMutexLocker lock(&app.ModelMutex);
        int n = 0;
        for (TREEITEM *item : std::as_const(app.ItemHash)) {
            tagNTDIR &r = *item->Record;
            r.CheckState1 = r.IsFolder() ? CheckStates::Partly : CheckStates::Checked;
            n += r.IsFolder() ? 0 : 1;
        }
        return n;
    }

    void RecoverInto(const QString &folder)
    {
        ASSERT_TRUE(windowtest::RecoverInto(window.get(), folder));
        QApplication::processEvents();
    }
};

// The same road, one case at a time.
class ReaderEndToEndShrink : public ReaderEndToEnd
{
};

} // namespace

TEST_P(ReaderEndToEnd, ScansShowsTheTreeModesAndRecoversCheckedFilesWithNamesBytesAndDates)
{
    const ReaderCase c = GetParam();
    const QString skip = SkipReason(c.skipFile);
    if (!skip.isEmpty())
        GTEST_SKIP() << skip.toStdString();
    const QList<WantedFile> wanted = WantedFiles(QFileInfo(QString::fromLatin1(c.image)).completeBaseName()
                                                 + QStringLiteral(".tsv"));
    ASSERT_GT(wanted.size(), 3);
    int deleted = 0;
    for (const WantedFile &f : wanted)
        deleted += f.deleted ? 1 : 0;

    ModalResponder responder;
    Scan(c);
    ASSERT_TRUE(ScanEnded());
    // The workers end before the window shows what they found: the
    // completion box comes after the first display, and the views take no
    // click while they fill.
    ASSERT_TRUE(WaitFor([&] {
        return responder.Count(QStringLiteral("MsgInfoDlg")) == 1 && !GlobalApp::Instance().ResultsViewFilling;
    })) << qPrintable(responder.Texts.join(QLatin1Char('\n')));
    GlobalApp &app = GlobalApp::Instance();
    // The reader ran: no "not available" box, and its totals are shown.
    for (const QString &text : responder.Texts)
        EXPECT_FALSE(text.contains(QStringLiteral("not available"))) << qPrintable(text);
    EXPECT_GE(app.FoundFileCount.load(), quint32(wanted.size()));
    EXPECT_TRUE(window->DriveTextLabel->text().contains(QStringLiteral(" File(s) in ")))
        << qPrintable(window->DriveTextLabel->text());
    EXPECT_TRUE(window->NormalListButton->isVisible());

    // The three left-tree modes: the folder tree with the volume's folders,
    // the files by type, the filtered list with the deleted files.
    const QStringList folderTree = LeftItems();
    ASSERT_FALSE(folderTree.isEmpty());
    for (const WantedFile &f : wanted) {
        const QString top = f.path.section(QLatin1Char('/'), 1, 1);
        if (f.deleted || f.path.count(QLatin1Char('/')) < 2)
            continue;
        bool shown = false;
        for (const QString &item : folderTree)
            shown = shown || item == top || item.startsWith(top + QStringLiteral(" ("));
        EXPECT_TRUE(shown) << qPrintable(top) << " in " << qPrintable(folderTree.join(QLatin1Char(',')));
    }
    window->OnFileList();
    EXPECT_EQ(window->ViewState().LeftTreeMode.load(), 2);
    const QStringList byType = LeftItems();
    EXPECT_GT(byType.size(), 1);
    EXPECT_NE(byType, folderTree);
    window->OnFilteredList();
    ASSERT_TRUE(
        WaitFor([&] { return window->ViewState().LeftTreeMode == 3 && !window->BusyMask->isVisible(); }, 10000));
    if (deleted > 0) {
        EXPECT_FALSE(LeftItems().isEmpty());
    }
    window->OnNormalList();
    EXPECT_EQ(window->ViewState().LeftTreeMode.load(), 1);
    EXPECT_EQ(LeftItems(), folderTree);

    // Everything checked, recovered into a folder.
    ASSERT_GT(CheckEveryFile(), 0);
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    RecoverInto(out.path());
    const QString root = out.path() + QStringLiteral("/Root");
    QHash<QString, QString> saved; // "/DCIM/100CAMERA/IMG_0001.JPG" -> the file
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        saved.insert(QLatin1Char('/') + QDir(root).relativeFilePath(file), file);
    }
    // The previews embedded in deleted photos are written beside them, uncounted.
    int previews = 0;
    for (const QString &name : saved.keys()) {
        const QString file = name.section(QLatin1Char('/'), -1);
        previews += file.startsWith(QLatin1String("T1-")) || file.startsWith(QLatin1String("T2-")) ? 1 : 0;
    }
    EXPECT_EQ(g_RecoveredFileCount.load(), quint32(saved.size() - previews));
    for (const WantedFile &f : wanted) {
        SCOPED_TRACE(f.path.toStdString());
        QString file = saved.value(f.path);
        for (auto s = saved.begin(); file.isEmpty() && s != saved.end(); ++s)
            if (fstest::SamePath(s.key(), f.path, f.deleted))
                file = s.value();
        ASSERT_FALSE(file.isEmpty()) << "not saved; saved: " << QStringList(saved.keys()).join(", ").toStdString();
        QFile data(file);
        ASSERT_TRUE(data.open(QIODevice::ReadOnly));
        EXPECT_EQ(Sha256(data.readAll()), f.sha256);
        // The volume's own precision: FAT keeps local time (the images were
        // written in UTC) in 2-second steps; exFAT written by exfat-fuse its
        // time with the UTC offset, to the second and 10 ms; NTFS UTC to 100 ns.
        const qint64 savedNs = ModifiedNs(file);
        if (c.fileSystem == FsClassCode::Fat) {
            const qint64 wallNs = QDateTime(f.mtime.date(), f.mtime.time()).toSecsSinceEpoch() * 1000000000
                                  + f.mtimeNs % 1000000000;
            EXPECT_GE(wallNs - savedNs, 0);
            EXPECT_LT(wallNs - savedNs, 2000000000);
        } else {
            EXPECT_LT(qAbs(f.mtimeNs - savedNs), c.fileSystem == FsClassCode::Ntfs ? 1000 : 10000000)
                << "set " << f.mtimeNs << ", saved " << savedNs;
        }
    }
    // The photos only the sweep found carry their capture dates.
    for (const SweepFile &sweep : SweepFiles(QFileInfo(QString::fromLatin1(c.image)).completeBaseName()
                                             + QStringLiteral(".tsv"))) {
        int copies = 0;
        for (const QString &file : std::as_const(saved)) {
            QFile data(file);
            if (!data.open(QIODevice::ReadOnly) || Sha256(data.readAll()) != sweep.sha256)
                continue;
            ++copies;
            EXPECT_EQ(ModifiedNs(file), sweep.capture.toSecsSinceEpoch() * 1000000000) << qPrintable(file);
        }
        EXPECT_GE(copies, 1) << "the sweep's photo was not saved";
    }
    // Every mark is cleared after the save.
    QMutexLocker lock(&app.ModelMutex);
    for (TREEITEM *item : std::as_const(app.ItemHash))
        EXPECT_EQ(item->Record->CheckState1, CheckStates::Unchecked);
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, ReaderEndToEnd,
    ::testing::Values(ReaderCase{"fat32.img", FsClassCode::Fat, 512, nullptr},
                      ReaderCase{"fat16_4k.img", FsClassCode::Fat, 4096, nullptr},
                      ReaderCase{"exfat_files.img", FsClassCode::ExFat, 512, "exfat_files.skip"},
                      ReaderCase{"ntfs.img", FsClassCode::Ntfs, 512, nullptr},
                      ReaderCase{"ntfs_fuse.img", FsClassCode::Ntfs, 512, "ntfs_fuse.skip"},
                      ReaderCase{"dated_fat.img", FsClassCode::Fat, 512, nullptr},
                      ReaderCase{"dated_exfat.img", FsClassCode::ExFat, 512, "dated_exfat.skip"},
                      ReaderCase{"dated_ntfs.img", FsClassCode::Ntfs, 512, "dated_ntfs.skip"}));

namespace {

// An image file cut short after a few reads (truncated while it is read):
// from then on it has only its first `keep` bytes to give. A read and its
// count are one step: a reader that takes the last count cuts the image
// before any other read is served, however long its thread waits for the
// processor.
class ShrinkingImage : public FakeSectorSource
{
public:
    ShrinkingImage(const QString &path, const QByteArray &bytes, int readsBeforeCut, int keep)
        : m_path(path), m_bytes(bytes), m_keep(keep), m_left(readsBeforeCut)
    {
        SetImage(path, bytes);
    }
    // Every read through the gate's cache (ReadAt reads through it too) and
    // past it (a file's data).
    qint64 ReadUpToFailure(const QString &path, quint64 offset, void *buffer, size_t count,
                           quint64 *readWell) override
    {
        QMutexLocker lock(&m_countLock);
        const qint64 n = FakeSectorSource::ReadUpToFailure(path, offset, buffer, count, readWell);
        CountRead(path, count);
        return n;
    }
    qint64 ReadUncached(const QString &path, quint64 offset, void *buffer, size_t count) override
    {
        QMutexLocker lock(&m_countLock);
        const qint64 n = FakeSectorSource::ReadUncached(path, offset, buffer, count);
        CountRead(path, count);
        return n;
    }

private:
    void CountRead(const QString &path, size_t count)
    {
        if (count > 0 && path == m_path && --m_left == 0)
            SetImage(m_path, m_bytes.left(m_keep));
    }

    QMutex m_countLock;
    QString m_path;
    QByteArray m_bytes;
    int m_keep;
    int m_left;
};

} // namespace

// A FAT32 image that shrinks to nothing while its files are saved: the files
// it no longer has are neither left as zeros under their names nor counted
// as saved, and they stay checked for a retry.
TEST_F(ReaderEndToEndShrink, AnImageCutWhileSavedLeavesNoFileOfZerosAndCountsOnlyWholeFiles)
{
    struct Cut
    {
        const char *what;
        int keep; // bytes the image keeps
    };
    // The fixture's files lie before its last byte other than zero: a cut at
    // three quarters of that goes through its files.
    const QByteArray bytes = fixtureBytes(QStringLiteral("fat32.img"));
    int used = int(bytes.size());
    while (used > 0 && bytes.at(used - 1) == '\0')
        --used;
    for (const Cut cut : {Cut{"to nothing", 0}, Cut{"through its files", used / 4 * 3 / 4096 * 4096}}) {
        SCOPED_TRACE(cut.what);
        const ReaderCase c{"fat32.img", FsClassCode::Fat, 512, nullptr};
        GlobalApp::Instance().ResetRunState();
        ModalResponder responder;
        Scan(c);
        ASSERT_TRUE(ScanEnded()) << qPrintable(responder.Texts.join(QLatin1Char('\n')));
        const int checked = CheckEveryFile();
        ASSERT_GT(checked, 4);

        QTemporaryDir out;
        ASSERT_TRUE(out.isValid());
        {
            auto source = std::make_shared<ShrinkingImage>(volume->DevicePath, bytes, 3, cut.keep);
            ScopedSectorSource scoped(source);
            RecoverInto(out.path());
        }
        int whole = 0;
        for (const QString &name : FilesBelow(out.path())) {
            const QString file = name.section(QLatin1Char('/'), -1);
            if (file.startsWith(QLatin1String("T1-")) || file.startsWith(QLatin1String("T2-")))
                continue;
            const QByteArray saved = ReadAll(out.path() + QLatin1Char('/') + name);
            if (saved.isEmpty())
                continue;
            EXPECT_LT(saved.count('\0'), saved.size()) << "a file of zeros under its name: " << qPrintable(name);
            ++whole;
        }
        EXPECT_GT(whole, 0) << "the image was cut before any file was read";
        EXPECT_LE(g_RecoveredFileCount.load(), quint32(whole)) << "files counted as saved that were not";
        int left = 0;
        {
            GlobalApp &app = GlobalApp::Instance();
            QMutexLocker lock(&app.ModelMutex);
            for (TREEITEM *item : std::as_const(app.ItemHash))
                left += !item->Record->IsFolder() && item->Record->CheckState1 == CheckStates::Checked ? 1 : 0;
        }
        EXPECT_GT(left, 0) << "the files the image no longer had are not left checked";
        EXPECT_LT(g_RecoveredFileCount.load(), quint32(checked));
        window.reset();
    }
}
