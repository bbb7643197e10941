// The scan and imaging benchmarks as a user runs them: where they save, what
// they report, how they end, and what they read.

#include "PhotoTestPaths.h"
#include "tests/support/Fixtures.h"
#include "tests/support/HfsVolumeBuilder.h"
#include "tests/support/SystemTools.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct BenchRun
{
    int ExitCode = -1;
    QString Out;
    QString Err;
};

#if defined(PHOTO_SCAN_BENCH) || defined(PHOTO_IMAGING_BENCH)
BenchRun RunBench(const QString &program, const QStringList &arguments)
{
    BenchRun run;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.ExitCode = process.exitCode();
    run.Out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.Err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}
#endif

BenchRun RunScanBench(const QStringList &arguments)
{
#ifdef PHOTO_SCAN_BENCH
    return RunBench(QStringLiteral(PHOTO_SCAN_BENCH), arguments);
#else
    Q_UNUSED(arguments);
    return {};
#endif
}

BenchRun RunImagingBench(const QStringList &arguments)
{
#ifdef PHOTO_IMAGING_BENCH
    return RunBench(QStringLiteral(PHOTO_IMAGING_BENCH), arguments);
#else
    Q_UNUSED(arguments);
    return {};
#endif
}

// The number after "saved " in the save line; -1 when there is none.
qint64 SavedBytes(const QString &out)
{
    static const QRegularExpression line(QStringLiteral("^saved (\\d+) bytes in "),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(out);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// Bytes of the recovered files below root (their embedded previews apart).
qint64 RecoveredBytes(const QString &root)
{
    qint64 bytes = 0;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        if (!file.fileName().startsWith(QLatin1String("T1-")) && !file.fileName().startsWith(QLatin1String("T2-")))
            bytes += file.size();
    }
    return bytes;
}

// The files saved below DIR/volume-N, by their path below its "Root".
QHash<QString, QString> SavedBelowRoot(const QString &volumeDir)
{
    QHash<QString, QString> saved;
    QDirIterator it(volumeDir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = QDir(volumeDir).relativeFilePath(file);
        saved.insert(relative.mid(relative.indexOf(QStringLiteral("Root/")) + 4), file);
    }
    return saved;
}

// Checks that every file of a fixture volume's manifest was saved whole in
// volumeDir: the bytes of its media file (FAT and exFAT manifests) or those
// of its SHA-256 (NTFS ones). A deleted FAT file is known by its name without
// the first letter, which the volume no longer keeps. The files checked.
int ExpectVolumeSaved(const QString &volumeDir, const QString &manifestName)
{
    const FixtureManifest manifest = readFixtureManifest(manifestName);
    EXPECT_TRUE(manifest.error.isEmpty()) << qPrintable(manifest.error);
    const QHash<QString, QString> saved = SavedBelowRoot(volumeDir);
    int checked = 0;
    for (const QHash<QString, QString> &row : manifest.rows) {
        if (row.value(QStringLiteral("kind")) != QLatin1String("file")
            || row.value(QStringLiteral("note")) == QLatin1String("overwritten"))
            continue;
        const QString path = row.value(QStringLiteral("path"));
        SCOPED_TRACE(qPrintable(manifestName + QLatin1Char(':') + path));
        const QString folder = path.section(QLatin1Char('/'), 0, -2);
        const QString name = path.section(QLatin1Char('/'), -1);
        QString file = saved.value(path);
        for (auto s = saved.begin(); file.isEmpty() && row.value(QStringLiteral("deleted")) == QLatin1String("yes")
                                     && s != saved.end();
             ++s)
            if (s.key().section(QLatin1Char('/'), 0, -2) == folder
                && s.key().section(QLatin1Char('/'), -1).mid(1) == name.mid(1))
                file = s.value();
        EXPECT_FALSE(file.isEmpty()) << qPrintable(QStringList(saved.keys()).join(QLatin1Char(',')));
        QFile data(file);
        if (file.isEmpty() || !data.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = data.readAll();
        if (row.contains(QStringLiteral("source")))
            EXPECT_TRUE(bytes == fixtureBytes(QStringLiteral("media/") + row.value(QStringLiteral("source"))));
        else
            EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(),
                      row.value(QStringLiteral("sha256")).toLatin1());
        ++checked;
    }
    return checked;
}

// A FAT32 image of one-sector clusters, read and patched in memory: its
// geometry from the boot sector, its first FAT copy and directory entries.
struct Fat32Card
{
    QByteArray bytes;

    quint32 U32(qsizetype at) const { return qFromLittleEndian<quint32>(bytes.constData() + at); }
    quint16 U16(qsizetype at) const { return qFromLittleEndian<quint16>(bytes.constData() + at); }
    qsizetype FatAt(int copy) const { return qsizetype(U16(14) + quint64(copy) * U32(36)) * 512; }
    qsizetype ClusterAt(quint32 cluster) const
    {
        return qsizetype(U16(14) + quint64(bytes[16]) * U32(36) + (cluster - 2)) * 512;
    }
    quint32 Next(quint32 cluster) const { return U32(FatAt(0) + cluster * 4) & 0x0FFFFFFF; }
    void SetNext(quint32 cluster, quint32 value)
    {
        for (int copy = 0; copy < bytes[16]; ++copy)
            qToLittleEndian(value, bytes.data() + FatAt(copy) + cluster * 4);
    }
    // The first cluster of the entry name11 in the folder at cluster; 0 when none.
    quint32 Find(quint32 folder, const char *name11) const
    {
        for (quint32 c = folder; c >= 2 && c < 0x0FFFFFF8; c = Next(c))
            for (qsizetype at = ClusterAt(c); at < ClusterAt(c) + 512; at += 32)
                if (std::memcmp(bytes.constData() + at, name11, 11) == 0)
                    return (quint32(U16(at + 20)) << 16) | U16(at + 26);
        return 0;
    }
};

// Makes in dir a FAT32 card with mkfs.vfat and mtools: DCIM first in the
// root and 20 photos beside it (the root spans two clusters), DCIM/100CANON
// with 40 photos (three clusters). False, with why, where a step fails.
bool MakeFat32Card(const QString &dir, Fat32Card *card, QString *why)
{
    qputenv("MTOOLS_SKIP_CHECK", "1");
    const QString image = dir + QStringLiteral("/card.img");
    const QByteArray photo = fixtureBytes(QStringLiteral("media/photo_plain.jpg"));
    // count photos STEMnnnn.JPG in dir/STEM, each its own bytes.
    auto photos = [&](const QString &stem, int count) {
        QStringList paths;
        QDir(dir).mkpath(stem);
        for (int i = 1; i <= count; ++i) {
            QFile p(dir + QLatin1Char('/') + stem + QLatin1Char('/') + stem
                    + QString::number(i).rightJustified(4, QLatin1Char('0')) + QStringLiteral(".JPG"));
            if (p.open(QIODevice::WriteOnly))
                p.write(photo + p.fileName().toUtf8());
            paths << p.fileName();
        }
        return paths;
    };
    auto run = [why](const char *tool, const QStringList &args) {
        if (systemtools::RunTool(systemtools::Tool(tool), args))
            return true;
        *why = QString::fromLatin1(tool) + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(" failed");
        return false;
    };
    QFile f(image);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(40 << 20)) {
        *why = QStringLiteral("cannot make ") + image;
        return false;
    }
    f.close();
    if (!run("mkfs.vfat", {"--invariant", "-F", "32", "-s", "1", "-n", "CARD", image})
        || !run("mmd", {"-i", image, "::/DCIM", "::/DCIM/100CANON"})
        || !run("mcopy", QStringList{"-i", image} + photos(QStringLiteral("ROOT"), 20) + QStringList{"::/"})
        || !run("mcopy",
                QStringList{"-i", image} + photos(QStringLiteral("CAN_"), 40) + QStringList{"::/DCIM/100CANON/"}))
        return false;
    if (!f.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("cannot read ") + image;
        return false;
    }
    card->bytes = f.readAll();
    return true;
}

// The lines of scan_bench's standard error that name a folder not read whole.
std::string FoldersNotReadWhole(const QString &err)
{
    QStringList out;
    for (const QString &line : err.split(QLatin1Char('\n')))
        if (line.contains(QLatin1String("folder not read whole")))
            out << line;
    return out.join(QLatin1Char('\n')).toStdString();
}

// An image served through FUSE by the project's bench/failing_medium.py as
// MOUNT/src.img, every read reaching the server as issued (no page cache),
// for the life of the object. The medium dies at its dieAt-th read (0: never):
// that read and every later one fail; with armAt, the reads are counted
// from the first after the path armAt exists. Mounted() is false when the
// server did not come up.
class FailingMedium
{
public:
    FailingMedium(const QString &image, const QString &folder, int dieAt, const QString &armAt = QString())
        : m_mount(folder + QStringLiteral("/mnt")), m_stats(folder + QStringLiteral("/stats.json"))
    {
        QDir().mkpath(m_mount);
        QFile::remove(m_stats);
        QStringList args{QStringLiteral(PHOTO_TEST_SOURCE_DIR "/../bench/failing_medium.py"), image, m_mount,
                         QStringLiteral("--stats"), m_stats};
        if (dieAt > 0)
            args << QStringLiteral("--die-after") << QString::number(dieAt);
        if (!armAt.isEmpty())
            args << QStringLiteral("--arm") << armAt;
        m_server.setProcessChannelMode(QProcess::ForwardedChannels);
        m_server.start(QStringLiteral("python3"), args);
        QElapsedTimer clock;
        clock.start();
        // The file shows once the mount is up; the server ends at once when it cannot mount.
        while (!QFileInfo::exists(File()) && m_server.state() != QProcess::NotRunning && clock.elapsed() < 30000)
            m_server.waitForFinished(20);
    }
    ~FailingMedium() { Unmount(); }
    FailingMedium(const FailingMedium &) = delete;
    FailingMedium &operator=(const FailingMedium &) = delete;

    bool Mounted() const { return QFileInfo::exists(File()); }
    QString File() const { return m_mount + QStringLiteral("/src.img"); }
    // Unmounts, and the server's counts: every read it served or failed, and
    // the reads that failed because the medium had died. -1 when unknown.
    struct Counts
    {
        int Reads = -1;
        int ReadsBeforeArm = -1; // -1 also where the arm path never showed
        int FailedAfterDeath = -1;
    };
    Counts Unmount()
    {
        if (m_server.state() != QProcess::NotRunning) {
            // fuse3 names its helper fusermount3; root can also unmount with umount.
            QString unmount;
            for (const char *tool : {"fusermount3", "fusermount"})
                if (unmount.isEmpty())
                    unmount = systemtools::Tool(tool);
            if (!unmount.isEmpty())
                systemtools::RunTool(unmount, {QStringLiteral("-u"), m_mount});
            else
                systemtools::RunTool(systemtools::Tool("umount"), {m_mount});
            if (!m_server.waitForFinished(30000)) {
                m_server.kill();
                m_server.waitForFinished(30000);
            }
        }
        Counts counts;
        QFile stats(m_stats);
        if (stats.open(QIODevice::ReadOnly)) {
            const QJsonObject o = QJsonDocument::fromJson(stats.readAll()).object();
            counts.Reads = o.value(QStringLiteral("reads")).toInt(-1);
            counts.ReadsBeforeArm = o.value(QStringLiteral("reads_at_arm")).toInt(-1);
            counts.FailedAfterDeath = o.value(QStringLiteral("failed_dead")).toInt(-1);
        }
        return counts;
    }

private:
    QString m_mount;
    QString m_stats;
    QProcess m_server;
};

// An image served read-only through FUSE by the project's failing medium
// (bench/failing_medium.py), reads overlapping the byte ranges `fail`
// ("A-B,C-D") failing with an I/O error, as a disk's bad sectors do. Path()
// is empty where it could not be served (Why() says why).
class FailingMount
{
public:
    FailingMount(const QString &image, const QString &fail)
    {
        if (geteuid() != 0) {
            m_why = QStringLiteral("needs root to mount FUSE");
            return;
        }
        const QString python = systemtools::Tool("python3");
        // fuse3 names its helper fusermount3; root can also unmount with umount.
        for (const char *tool : {"fusermount3", "fusermount"})
            if (m_unmount.isEmpty())
                m_unmount = systemtools::Tool(tool);
        m_unmountArgs = m_unmount.isEmpty() ? QStringList() : QStringList{QStringLiteral("-u")};
        if (m_unmount.isEmpty())
            m_unmount = systemtools::Tool("umount");
        if (python.isEmpty() || m_unmount.isEmpty()) {
            m_why = QStringLiteral("python3 or a FUSE unmount tool is not installed");
            return;
        }
        m_mount = m_dir.filePath(QStringLiteral("mnt"));
        QDir().mkpath(m_mount);
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.start(python, {QStringLiteral(PHOTO_TEST_SOURCE_DIR "/../bench/failing_medium.py"), image, m_mount,
                                QStringLiteral("--fail"), fail});
        // Served once the file shows in the mount point; a server that ends
        // first could not mount it.
        const QString served = m_mount + QStringLiteral("/src.img");
        for (int waited = 0; waited < 300 && !QFileInfo::exists(served); ++waited)
            if (m_server.waitForFinished(100))
                break;
        if (QFileInfo::exists(served))
            m_path = served;
        else
            m_why = QStringLiteral("the failing medium was not served: ")
                    + QString::fromLocal8Bit(m_server.readAll());
    }
    ~FailingMount()
    {
        if (m_server.state() != QProcess::NotRunning) {
            systemtools::RunTool(m_unmount, m_unmountArgs + QStringList{m_mount});
            if (!m_server.waitForFinished(30000))
                m_server.kill();
        }
    }
    FailingMount(const FailingMount &) = delete;
    FailingMount &operator=(const FailingMount &) = delete;

    const QString &Path() const { return m_path; }
    const QString &Why() const { return m_why; }

private:
    QTemporaryDir m_dir;
    QProcess m_server;
    QString m_unmount;
    QStringList m_unmountArgs;
    QString m_mount;
    QString m_path;
    QString m_why;
};

class ScanBench : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifndef PHOTO_SCAN_BENCH
        GTEST_SKIP() << "the benchmark programs are not built";
#endif
    }
};

class ImagingBench : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifndef PHOTO_IMAGING_BENCH
        GTEST_SKIP() << "the benchmark programs are not built";
#endif
    }
};

// A loop device attached read-only over an image for the life of the
// object; Path() is empty where none could be attached.
class ReadOnlyLoop
{
public:
    explicit ReadOnlyLoop(const QString &image)
    {
        m_losetup = QStandardPaths::findExecutable(QStringLiteral("losetup"), {"/usr/sbin", "/sbin"});
        if (m_losetup.isEmpty())
            return;
        QProcess attach;
        attach.start(m_losetup, {QStringLiteral("-r"), QStringLiteral("--find"), QStringLiteral("--show"), image});
        if (attach.waitForFinished(60000) && attach.exitCode() == 0)
            m_path = QString::fromLatin1(attach.readAllStandardOutput().trimmed());
    }
    ~ReadOnlyLoop()
    {
        if (!m_path.isEmpty())
            QProcess::execute(m_losetup, {QStringLiteral("-d"), m_path});
    }
    ReadOnlyLoop(const ReadOnlyLoop &) = delete;
    ReadOnlyLoop &operator=(const ReadOnlyLoop &) = delete;

    const QString &Path() const { return m_path; }

private:
    QString m_losetup;
    QString m_path;
};

// The preview lines of scan_bench --preview: what each path showed.
QHash<QString, QString> Previewed(const QString &err)
{
    static const QRegularExpression line(QStringLiteral("^scan_bench: volume 1: previewed (.*): ([^:]*)$"));
    QHash<QString, QString> shown;
    for (const QString &l : err.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(l);
        if (m.hasMatch())
            shown.insert(m.captured(1), m.captured(2));
    }
    return shown;
}

} // namespace

TEST_F(ScanBench, SavesIntoAFolderItMakesAndReportsTheBytesWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("new/saved finds"));
    const BenchRun run = RunScanBench({fixturePath(QStringLiteral("raw_media.img")), QStringLiteral("--out"), out});
    ASSERT_EQ(run.ExitCode, 0) << qPrintable(run.Out + run.Err);
    EXPECT_TRUE(QFileInfo(out + QStringLiteral("/Root")).isDir());
    EXPECT_TRUE(run.Out.contains(QStringLiteral(", 15 files found, 15 files saved\n"))) << qPrintable(run.Out);
    EXPECT_GT(SavedBytes(run.Out), 0) << qPrintable(run.Out);
    EXPECT_EQ(SavedBytes(run.Out), RecoveredBytes(out));
}

// A destination that fails part way: a small tmpfs that fills up where one can
// be mounted, else a folder that cannot be written to.
TEST_F(ScanBench, AFailedSaveReportsWhatWasWrittenAndEndsWithAnError)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.path();
    const QByteArray outPath = QFile::encodeName(out);
    const bool smallDisk = geteuid() == 0 && ::mount("tmpfs", outPath.constData(), "tmpfs", 0, "size=48k") == 0;
    if (!smallDisk && (geteuid() == 0 || ::chmod(outPath.constData(), 0555) != 0))
        GTEST_SKIP() << "neither a tmpfs can be mounted nor a folder made read-only here";
    const BenchRun run = RunScanBench({fixturePath(QStringLiteral("raw_media.img")), QStringLiteral("--out"), out});
    const qint64 written = RecoveredBytes(out);
    if (smallDisk)
        ::umount2(outPath.constData(), MNT_DETACH);
    else
        ::chmod(outPath.constData(), 0755);

    EXPECT_NE(run.ExitCode, 0) << qPrintable(run.Out + run.Err);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("failed"))) << qPrintable(run.Err);
    EXPECT_EQ(SavedBytes(run.Out), written) << qPrintable(run.Out);
    EXPECT_TRUE(run.Out.contains(QStringLiteral(", 15 files found, "))) << qPrintable(run.Out);
    EXPECT_FALSE(run.Out.contains(QStringLiteral(", 15 files saved"))) << qPrintable(run.Out);

    // A destination that cannot be made is refused before the scan.
    QFile blocker(dir.filePath(QStringLiteral("a file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const BenchRun refused = RunScanBench({fixturePath(QStringLiteral("raw_media.img")), QStringLiteral("--out"),
                                          blocker.fileName() + QStringLiteral("/below")});
    EXPECT_NE(refused.ExitCode, 0);
    EXPECT_FALSE(refused.Out.contains(QStringLiteral("scanned ")));
}

// A disk is read where it is, read-only: here an image attached read-only to
// a loop device.
TEST_F(ScanBench, ScansABlockDevice)
{
    const QString losetup = QStandardPaths::findExecutable(QStringLiteral("losetup"), {"/usr/sbin", "/sbin"});
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to attach a loop device";
    ASSERT_FALSE(losetup.isEmpty()) << "losetup is not installed";
    const QString image = fixturePath(QStringLiteral("raw_media.img"));
    QProcess attach;
    attach.start(losetup, {QStringLiteral("-r"), QStringLiteral("--find"), QStringLiteral("--show"), image});
    if (!attach.waitForFinished(60000) || attach.exitCode() != 0)
        GTEST_SKIP() << "no loop device could be attached";
    const QString device = QString::fromLatin1(attach.readAllStandardOutput().trimmed());
    ASSERT_TRUE(device.startsWith(QStringLiteral("/dev/loop")));
    const BenchRun run = RunScanBench({device});
    QProcess::execute(losetup, {QStringLiteral("-d"), device});

    ASSERT_EQ(run.ExitCode, 0) << qPrintable(run.Out + run.Err);
    const qint64 bytes = QFileInfo(image).size() / 512 * 512; // a loop device ends at a whole sector
    EXPECT_TRUE(run.Out.startsWith(QStringLiteral("scanned %1 bytes in ").arg(bytes))) << qPrintable(run.Out);
    EXPECT_TRUE(run.Out.contains(QStringLiteral(", 15 files found, 0 files saved\n"))) << qPrintable(run.Out);
}

// --disks lists the machine's disks as the drive window does and says how
// long that took: here a disk image attached read-only to a loop device, with
// its four volumes under it; a disk that is slow or dies elsewhere on the
// machine holds the listing up no longer than the window's load waits.
TEST_F(ScanBench, DisksListsTheMachinesDisksAsTheDriveWindowDoes)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to attach a loop device";
    systemtools::AttachedLoop loop(fixturePath(QStringLiteral("mbr_disk.img")), {QStringLiteral("-r")});
    ASSERT_FALSE(loop.Device().isEmpty()) << "no loop device could be attached";
    BenchRun run;
    // A load that could not wait for the disk (the machine busy) lists it
    // as still being read: the next one shows it.
    for (int tries = 0; tries < 5; ++tries) {
        run = RunScanBench({QStringLiteral("--disks")});
        if (!run.Out.contains(QStringLiteral("still being read...\t[%1]").arg(loop.Device())))
            break;
    }
    ASSERT_EQ(run.ExitCode, 0) << qPrintable(run.Out + run.Err);
    const QStringList lines = run.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    static const QRegularExpression last(
        QStringLiteral("^listed (\\d+) disks and (\\d+) volumes(, \\d+ disks still being read)? in \\d+\\.\\d+ s$"));
    EXPECT_TRUE(last.match(lines.last()).hasMatch()) << qPrintable(lines.last());
    qsizetype at = -1;
    for (qsizetype i = 0; i < lines.size() && at < 0; ++i)
        if (lines.at(i).startsWith(QStringLiteral("mbr_disk.img Media\t"))
            && lines.at(i).endsWith(QStringLiteral("\t[%1]").arg(loop.Device())))
            at = i;
    ASSERT_GE(at, 0) << qPrintable(run.Out);
    QStringList volumes;
    for (qsizetype i = at + 1; i < lines.size() && lines.at(i).startsWith(QStringLiteral("  ")); ++i)
        volumes << lines.at(i).section(QLatin1Char('\t'), 2, 2).trimmed();
    EXPECT_EQ(volumes, QStringList({"MS-DOS (FAT32)", "Windows NT Filesystem (NTFS)", "FAT", "ExFAT"}))
        << qPrintable(run.Out);
}

// --walk on a disk image with FAT32, NTFS, FAT16 and exFAT volumes: each
// volume is scanned by its reader and every file of the volumes' manifests
// is saved in its folder, with its name, bytes and date.
TEST_F(ScanBench, WalkScansEveryVolumeByItsReaderAndSavesFilesWithNamesAndDates)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const BenchRun run = RunScanBench(
        {fixturePath(QStringLiteral("mbr_disk.img")), QStringLiteral("--walk"), QStringLiteral("--out"), dir.path()});
    ASSERT_EQ(run.ExitCode, 0) << qPrintable(run.Out + run.Err);
    int volumes = 0;
    for (const FixturePartition &p : fixturePartitions(QStringLiteral("mbr_disk.tsv")))
        volumes += p.fs == QLatin1String("extended") ? 0 : 1;
    EXPECT_TRUE(run.Out.contains(QStringLiteral(", %1 volumes\n").arg(volumes))) << qPrintable(run.Out);

    // Every saved file by its path below its volume's "Root".
    QHash<QString, QString> saved;
    QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = QDir(dir.path()).relativeFilePath(file);
        saved.insert(relative.mid(relative.indexOf(QStringLiteral("/Root/")) + 5), file);
    }
    int checked = 0;
    for (const FixturePartition &p : fixturePartitions(QStringLiteral("mbr_disk.tsv"))) {
        if (p.content == QLatin1String("-"))
            continue;
        for (const FixtureVolumeEntry &e : fixtureVolumeEntries(p.content)) {
            if (e.isFolder || e.note == QLatin1String("overwritten"))
                continue;
            SCOPED_TRACE(qPrintable(p.content + QLatin1Char(':') + e.path));
            QString file = saved.value(e.path);
            // A deleted short name has lost its first character.
            for (auto s = saved.begin(); file.isEmpty() && e.deleted && s != saved.end(); ++s)
                if (s.key().section(QLatin1Char('/'), 0, -2) == e.path.section(QLatin1Char('/'), 0, -2)
                    && s.key().section(QLatin1Char('/'), -1).mid(1) == e.path.section(QLatin1Char('/'), -1).mid(1))
                    file = s.value();
            ASSERT_FALSE(file.isEmpty()) << qPrintable(QStringList(saved.keys()).join(QLatin1Char(',')));
            QFile data(file);
            ASSERT_TRUE(data.open(QIODevice::ReadOnly));
            EXPECT_EQ(data.readAll(), fixtureBytes(QStringLiteral("media/") + e.source));
            const qint64 late = e.mtime.toSecsSinceEpoch() - QFileInfo(file).lastModified().toSecsSinceEpoch();
            EXPECT_GE(late, -2);
            EXPECT_LT(late, 60);
            ++checked;
        }
    }
    EXPECT_GT(checked, 5);
}

// --walk scans each volume as "Scan Now" would: an image that is one HFS Plus
// volume by allocation block, an image without any volume map raw, and the
// volumes of a partitioned disk one by one.
TEST_F(ScanBench, WalkScansEveryVolumeAsScanNowWould)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    HfsVolumeBuilder::Options o;
    o.totalBlocks = 1024;
    HfsVolumeBuilder builder(o);
    int photos = 0;
    // The photos: their recognisers are built.
    const QStringList photoTypes = {"jpeg", "png", "gif", "bmp", "tiff-le", "tiff-be"};
    for (const FixtureMedia &m : fixtureMedia()) {
        if (!photoTypes.contains(m.type))
            continue;
        builder.AddFile(m.name, fixtureBytes(QStringLiteral("media/") + m.name), 1);
        ++photos;
    }
    ASSERT_EQ(photos, 9);
    const QString hfs = dir.filePath(QStringLiteral("hfs.img"));
    QFile f(hfs);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(builder.Build());
    f.close();

    const QString out = dir.filePath(QStringLiteral("saved"));
    const BenchRun run = RunScanBench({hfs, QStringLiteral("--walk"), QStringLiteral("--out"), out});
    ASSERT_EQ(run.ExitCode, 0) << qPrintable(run.Out + run.Err);
    EXPECT_TRUE(run.Out.contains(QStringLiteral(", 9 files found, 9 files saved, 1 volumes\n"))) << qPrintable(run.Out);
    // Every photo saved whole, in the volume's numbered folder.
    for (const HfsVolumeBuilder::File &file : builder.Files()) {
        bool saved = false;
        QDirIterator it(out + QStringLiteral("/volume-1/Root"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext() && !saved) {
            QFile s(it.next());
            saved = s.open(QIODevice::ReadOnly) && s.readAll() == file.data;
        }
        EXPECT_TRUE(saved) << qPrintable(file.name);
    }

    const BenchRun raw = RunScanBench({fixturePath(QStringLiteral("raw_media.img")), QStringLiteral("--walk")});
    ASSERT_EQ(raw.ExitCode, 0) << qPrintable(raw.Out + raw.Err);
    EXPECT_TRUE(raw.Out.contains(QStringLiteral(", 15 files found, 0 files saved, 1 volumes\n"))) << qPrintable(raw.Out);

    const QVector<FixturePartition> partitions = fixturePartitions(QStringLiteral("mbr_disk.tsv"));
    int volumes = 0;
    for (const FixturePartition &p : partitions)
        volumes += p.fs == QLatin1String("extended") ? 0 : 1;
    const BenchRun disk = RunScanBench({fixturePath(QStringLiteral("mbr_disk.img")), QStringLiteral("--walk")});
    ASSERT_EQ(disk.ExitCode, 0) << qPrintable(disk.Out + disk.Err);
    EXPECT_TRUE(disk.Out.contains(QStringLiteral(", %1 volumes\n").arg(volumes))) << qPrintable(disk.Out);
}

// Volumes with no partition table whose boot sectors give 4096-byte sectors,
// read in the 512-byte sectors the benchmark reads any image in (as a copy of
// a partition of a drive with 4096-byte sectors is opened): FAT12, FAT16,
// exFAT and NTFS volumes made with those sectors are walked and saved whole,
// live and deleted files alike, none marked damaged. So is a plain copy of a
// whole disk of 4096-byte sectors (fdisk's GUID table, its header at byte
// 4096) with two of them in its partitions.
TEST_F(ScanBench, WalkReadsVolumesOf4096ByteSectorsWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Bare
    {
        const char *image, *manifest;
    };
    QStringList missing;
    for (const Bare &b : {Bare{"fat12_4k.img", "fat12_4k.tsv"}, Bare{"fat16_4k.img", "fat16_4k.tsv"},
                          Bare{"exfat_4k.img", "exfat_4k.tsv"}, Bare{"ntfs_4kn.img", "ntfs_4kn.tsv"}}) {
        SCOPED_TRACE(b.image);
        const QString image = fixturePath(QString::fromLatin1(b.image));
        if (!QFileInfo::exists(image)) {
            missing << QString::fromLatin1(b.image); // made only where FUSE can be mounted
            continue;
        }
        const QString out = dir.filePath(QString::fromLatin1(b.image) + QStringLiteral(".saved"));
        const QString list = out + QStringLiteral(".tsv");
        const BenchRun run = RunScanBench({image, QStringLiteral("--walk"), QStringLiteral("--out"), out,
                                           QStringLiteral("--list"), list});
        ASSERT_EQ(run.ExitCode, 0) << qPrintable(run.Out + run.Err);
        EXPECT_TRUE(run.Out.contains(QStringLiteral(", 1 volumes\n"))) << qPrintable(run.Out);
        QFile listing(list);
        ASSERT_TRUE(listing.open(QIODevice::ReadOnly));
        EXPECT_FALSE(listing.readAll().contains("\tdamaged")) << b.image;
        EXPECT_GT(ExpectVolumeSaved(out + QStringLiteral("/volume-1"), QString::fromLatin1(b.manifest)), 2);
    }

    // 40 MiB of 4096-byte sectors: FAT16 at sector 256, NTFS at 5376.
    using namespace systemtools;
    ASSERT_FALSE(Tool("fdisk").isEmpty()) << "fdisk is not installed";
    const QString disk = dir.filePath(QStringLiteral("disk4k.img"));
    {
        QFile f(disk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(40 << 20));
    }
    const QByteArray basicData = "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n";
    ASSERT_TRUE(RunTool(Tool("fdisk"), {"-b", "4096", disk}, nullptr,
                        "g\nn\n1\n256\n+20M\nn\n2\n\n+16M\nt\n1\n" + basicData + "t\n2\n" + basicData + "w\n"));
    {
        // The partitions' volumes go in after fdisk's table, the disk copy
        // made again from its bytes before anything reads it.
        QFile f(disk);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        f.close();
        const QByteArray fat16 = fixtureBytes(QStringLiteral("fat16_4k.img"));
        const QByteArray ntfs = fixtureBytes(QStringLiteral("ntfs_4kn.img"));
        ASSERT_EQ(fat16.size(), 20 << 20);
        ASSERT_EQ(ntfs.size(), 16 << 20);
        bytes.replace(256 * 4096, fat16.size(), fat16);
        bytes.replace(5376 * 4096, ntfs.size(), ntfs);
        ASSERT_EQ(bytes.size(), 40 << 20);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    const QString out = dir.filePath(QStringLiteral("disk4k.saved"));
    const BenchRun run = RunScanBench({disk, QStringLiteral("--walk"), QStringLiteral("--out"), out});
    ASSERT_EQ(run.ExitCode, 0) << qPrintable(run.Out + run.Err);
    EXPECT_TRUE(run.Out.contains(QStringLiteral(", 2 volumes\n"))) << qPrintable(run.Out);
    EXPECT_GT(ExpectVolumeSaved(out + QStringLiteral("/volume-1"), QStringLiteral("fat16_4k.tsv")), 2);
    EXPECT_GT(ExpectVolumeSaved(out + QStringLiteral("/volume-2"), QStringLiteral("ntfs_4kn.tsv")), 2);
    if (!missing.isEmpty())
        GTEST_SKIP() << "needs root to mount FUSE for " << qPrintable(missing.join(QLatin1String(", ")));
}

// Every folder whose listing a reader could not read whole is named on
// standard error, by its path from the volume's root ("/" for the root):
// here a FAT32 card whose root and DCIM/100CANON each run on past a FAT
// link that was cleared. The card as made names none.
TEST_F(ScanBench, WalkNamesEveryFolderNotReadWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Fat32Card card;
    QString why;
    ASSERT_TRUE(MakeFat32Card(dir.path(), &card, &why)) << qPrintable(why);
    const QString image = dir.filePath(QStringLiteral("card.img"));
    const BenchRun intact = RunScanBench({image, QStringLiteral("--walk")});
    ASSERT_EQ(intact.ExitCode, 0) << qPrintable(intact.Out + intact.Err);
    EXPECT_TRUE(intact.Out.contains(QStringLiteral(", 60 files found, "))) << qPrintable(intact.Out);
    EXPECT_EQ(FoldersNotReadWhole(intact.Err), "") << qPrintable(intact.Err);

    const quint32 root = card.U32(44);
    const quint32 canon = card.Find(card.Find(root, "DCIM       "), "100CANON   ");
    ASSERT_NE(canon, 0u);
    ASSERT_LT(card.Next(root), 0x0FFFFFF8u);
    ASSERT_LT(card.Next(canon), 0x0FFFFFF8u);
    card.SetNext(root, 0);
    card.SetNext(canon, 0);
    QFile f(image);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(card.bytes) == card.bytes.size());
    f.close();
    const BenchRun cut = RunScanBench({image, QStringLiteral("--walk")});
    ASSERT_EQ(cut.ExitCode, 0) << qPrintable(cut.Out + cut.Err);
    EXPECT_EQ(FoldersNotReadWhole(cut.Err), "scan_bench: volume 1: folder not read whole: /\n"
                                            "scan_bench: volume 1: folder not read whole: DCIM/100CANON")
        << qPrintable(cut.Err);
}

// A copy of the FAT32 card that ends where the second cluster of
// DCIM/100CANON's listing begins, as the copy of a failing card stops: the
// run says the copy ends before its file system does and names the folder
// whose listing runs past the end; the photos of the root come back by name.
// Before, the volume was said not to be readable ("Neither its boot sector
// nor the backup boot sector can be read"), its photos found by content only.
TEST_F(ScanBench, WalkSaysACopyEndsBeforeItsFileSystemAndNamesTheFoldersPastItsEnd)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Fat32Card card;
    QString why;
    ASSERT_TRUE(MakeFat32Card(dir.path(), &card, &why)) << qPrintable(why);
    const quint32 canon = card.Find(card.Find(card.U32(44), "DCIM       "), "100CANON   ");
    ASSERT_NE(canon, 0u);
    const quint32 second = card.Next(canon);
    ASSERT_GE(second, 2u);
    ASSERT_LT(second, 0x0FFFFFF8u);
    const QString copy = dir.filePath(QStringLiteral("copy.img"));
    QFile f(copy);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(card.bytes.left(card.ClusterAt(second))), card.ClusterAt(second));
    f.close();
    const QString list = dir.filePath(QStringLiteral("copy.tsv"));
    const BenchRun run = RunScanBench({copy, QStringLiteral("--walk"), QStringLiteral("--list"), list});
    ASSERT_EQ(run.ExitCode, 0) << qPrintable(run.Out + run.Err);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("scan_bench: volume 1: The copy ends before its file system does.\n")))
        << qPrintable(run.Err);
    EXPECT_FALSE(run.Err.contains(QStringLiteral("could not be read"))) << qPrintable(run.Err);
    EXPECT_EQ(FoldersNotReadWhole(run.Err), "scan_bench: volume 1: folder not read whole: DCIM/100CANON")
        << qPrintable(run.Err);
    QFile listed(list);
    ASSERT_TRUE(listed.open(QIODevice::ReadOnly));
    int rootPhotos = 0;
    for (const QByteArray &line : listed.readAll().split('\n'))
        rootPhotos += line.contains("\tROOT0") && !line.endsWith("\tdamaged") ? 1 : 0;
    EXPECT_EQ(rootPhotos, 20);
}

// A disk of four volumes (FAT32, NTFS, and FAT16 and exFAT behind extended
// boot records) whose medium dies at a read of the benchmark's size probe, of
// the partition walk and its volume probes, or of a volume's scan, every read
// after the death failing (on a card reader each may wait a second for its
// time-out): the run ends with exit code 3 and "the source stopped
// responding", having asked the dead medium a few reads. Before, a death in
// the size probe cost some hundred failed reads and one in the walk up to
// three hundred, each volume probed in every sector size.
TEST_F(ScanBench, ADiskDyingAtAnyReadIsSaidWithinAFewReadsOfItsDeath)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount FUSE";
    // A second each: the run ends within some thirty seconds of the death.
    constexpr int MostReadsAfterDeath = 30;
    const QString image = fixturePath(QStringLiteral("mbr_disk.img"));
    ASSERT_TRUE(QFileInfo::exists(image));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int reads = 0;
    {
        FailingMedium alive(image, dir.path(), 0);
        ASSERT_TRUE(alive.Mounted()) << "bench/failing_medium.py did not mount (python3-fusepy, /dev/fuse)";
        const BenchRun run = RunScanBench({alive.File(), QStringLiteral("--walk")});
        reads = alive.Unmount().Reads;
        ASSERT_EQ(run.ExitCode, 0) << qPrintable(run.Out + run.Err);
        EXPECT_TRUE(run.Out.contains(QStringLiteral(", 4 volumes\n"))) << qPrintable(run.Out);
    }
    ASSERT_GT(reads, 100);
    // The size probe (its first reads, its search for the end: some 36
    // reads), the walk with its volume probes (some 50 more), and the
    // first volumes' scans; a test of the program's own steps looks at
    // every read of the walk and of the scans' beginnings.
    for (const int n : {1, 2, 3, 12, 24, 36, 45, 60, 80, 120, 240}) {
        if (n > reads)
            break;
        SCOPED_TRACE(n);
        FailingMedium dying(image, dir.path(), n);
        ASSERT_TRUE(dying.Mounted());
        const BenchRun run = RunScanBench({dying.File(), QStringLiteral("--walk")});
        const FailingMedium::Counts counts = dying.Unmount();
        EXPECT_EQ(run.ExitCode, 3) << qPrintable(run.Out + run.Err);
        EXPECT_TRUE(run.Err.contains(QStringLiteral(": the source stopped responding\n"))) << qPrintable(run.Err);
        EXPECT_GE(counts.FailedAfterDeath, 1);
        EXPECT_LE(counts.FailedAfterDeath, MostReadsAfterDeath);
    }
}

// A disk whose extended boot record cannot be read keeps its logical volumes
// and their names: the FAT16 volume behind the unreadable record is found
// where tools begin it, and the exFAT one behind it through the next record;
// the run says the partition map could not be read whole and counts the
// record among the sectors that could not be read. A volume whose boot
// sector cannot be read (a FAT16 one keeps no copy), bare or in the disk,
// is named with the reason the reader gives, and the sectors its search of
// every sector could not read are counted. A GUID table whose primary header
// or entries cannot be read is read from its backup: the sector is counted,
// but no volume is missing. Before, the logical volumes went without a word,
// the FAT16 volume's boot sector was said nowhere, and neither the sectors
// the search could not read nor the GUID table's were counted.
TEST_F(ScanBench, WalkSaysWhatOfThePartitionMapAndTheFileSystemsCouldNotBeRead)
{
    const QString disk = fixturePath(QStringLiteral("mbr_disk.img"));
    const QString bare = fixturePath(QStringLiteral("fat16.img"));
    const QString gpt = fixturePath(QStringLiteral("gpt_disk.img"));
    ASSERT_TRUE(QFileInfo::exists(disk) && QFileInfo::exists(bare) && QFileInfo::exists(gpt));
    const QString mapLine = QStringLiteral("scan_bench: The partition map could not be read whole: volumes may be "
                                           "missing.\n");
    const QString fat16Unreadable = QStringLiteral(
        ": The file system could not be read. Its boot sector cannot be read, and the volume keeps no backup of "
        "it.\n");
    const struct
    {
        const char *What;
        QString Image;
        quint64 FailAt; // a byte of the image's one unreadable 512-byte sector
        QStringList Said;
        QStringList Unsaid;
        int Volumes;
    } cases[] = {
        {"the first extended boot record", disk, 77824 * 512,
         {mapLine, QStringLiteral("scan_bench: 1 sectors could not be read\n")}, {QStringLiteral("file system")}, 4},
        {"the logical FAT16 volume's boot sector", disk, 79872 * 512,
         {QStringLiteral("scan_bench: volume 3") + fat16Unreadable,
          QStringLiteral("scan_bench: 1 sectors could not be read\n")},
         {mapLine}, 4},
        // A GUID table read whole from its backup lists every volume.
        {"the GUID table's primary header", gpt, 512, {QStringLiteral("scan_bench: 1 sectors could not be read\n")},
         {mapLine, QStringLiteral("file system")}, 2},
        {"the GUID table's first primary entries sector", gpt, 2 * 512,
         {QStringLiteral("scan_bench: 1 sectors could not be read\n")}, {mapLine, QStringLiteral("file system")}, 2},
        {"the bare FAT16 volume's boot sector", bare, 0,
         {QStringLiteral("scan_bench: volume 1") + fat16Unreadable,
          QStringLiteral("scan_bench: 1 sectors could not be read\n")},
         {mapLine}, 1},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        FailingMount mount(c.Image, QStringLiteral("%1-%2").arg(c.FailAt).arg(c.FailAt + 512));
        if (mount.Path().isEmpty() && geteuid() != 0)
            GTEST_SKIP() << qPrintable(mount.Why());
        ASSERT_FALSE(mount.Path().isEmpty()) << qPrintable(mount.Why());
        const QString out = dir.filePath(QString::fromLatin1(c.What).replace(QLatin1Char(' '), QLatin1Char('-')));
        const BenchRun run = RunScanBench({mount.Path(), QStringLiteral("--walk"), QStringLiteral("--out"), out});
        ASSERT_EQ(run.ExitCode, 0) << qPrintable(run.Out + run.Err);
        EXPECT_TRUE(run.Out.contains(QStringLiteral(", %1 volumes\n").arg(c.Volumes))) << qPrintable(run.Out);
        for (const QString &line : c.Said)
            EXPECT_TRUE(run.Err.contains(line)) << qPrintable(line + QStringLiteral(" not in:\n") + run.Err);
        for (const QString &text : c.Unsaid)
            EXPECT_FALSE(run.Err.contains(text)) << qPrintable(run.Err);
        if (c.Image == disk && c.FailAt == 77824 * 512) {
            EXPECT_GT(ExpectVolumeSaved(out + QStringLiteral("/volume-3"), QStringLiteral("mbr_disk_p5.tsv")), 0);
        }
    }
}

namespace {

// The listing's lines, split at their tabs.
QList<QStringList> ListingLines(const QString &path)
{
    QList<QStringList> lines;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.isEmpty())
            lines << QString::fromUtf8(line).split(QLatin1Char('\t'));
    return lines;
}

// The paths below ROOT/volume-1/Root of the "damaged:" lines in err, sorted
// and one a line.
std::string SaidDamaged(const QString &err, const QString &root)
{
    QStringList paths;
    const QString prefix = QStringLiteral("damaged: ") + root + QStringLiteral("/volume-1/Root/");
    for (const QString &line : err.split(QLatin1Char('\n')))
        if (line.startsWith(prefix))
            paths << line.mid(prefix.size()).section(QStringLiteral(": "), 0, 0);
    paths.sort();
    return paths.join(QLatin1Char('\n')).toStdString();
}

} // namespace

// The copy of a card that stopped inside a photo: the raw scan saves the
// photo up to the copy's last byte, not to the end of its last sector, and
// names it cut and without its end marker. A photo whose end marker is the
// copy's last byte is saved whole, and not named.
TEST_F(ScanBench, AFindTheSourceEndsInsideIsSavedUpToItsEndAndNamedCut)
{
    const QByteArray photo = fixtureBytes(QStringLiteral("media/photo_exif.jpg"));
    ASSERT_GT(photo.size(), 10000);
    const qsizetype cut = photo.size() * 6 / 10 / 512 * 512 + 211;
    const struct
    {
        const char *What;
        QByteArray Tail;
        const char *Said; // the "damaged:" line's end; null: none
    } cases[] = {
        {"cut", photo.left(cut), ": cut, no end marker"},
        {"whole", photo, nullptr},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        ASSERT_NE(c.Tail.size() % 512, 0);
        const QString image = dir.filePath(QLatin1String(c.What) + QStringLiteral(".img"));
        QFile f(image);
        const QByteArray bytes = QByteArray(1 << 20, '\0') + c.Tail;
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        f.close();
        const QString out = dir.filePath(QLatin1String(c.What));
        const BenchRun run = RunScanBench({image, QStringLiteral("--out"), out});
        ASSERT_EQ(run.ExitCode, 0) << qPrintable(run.Out + run.Err);
        EXPECT_TRUE(run.Out.contains(QStringLiteral(", 1 files found, 1 files saved\n"))) << qPrintable(run.Out);
        // The photo, beside the thumbnail taken out of it.
        QStringList files;
        QDirIterator it(out, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            if (const QString file = it.next(); !QFileInfo(file).fileName().startsWith(QLatin1String("T1-")))
                files << file;
        ASSERT_EQ(files.size(), 1) << qPrintable(files.join(QLatin1Char('\n')));
        const QString saved = files.first();
        QFile s(saved);
        ASSERT_TRUE(s.open(QIODevice::ReadOnly));
        EXPECT_TRUE(s.readAll() == c.Tail);
        const QString line = QStringLiteral("damaged: ") + saved + QLatin1String(c.Said ? c.Said : "") + '\n';
        EXPECT_EQ(run.Err.contains(line), c.Said != nullptr) << qPrintable(run.Err);
        EXPECT_EQ(run.Err.contains(QStringLiteral("damaged: ")), c.Said != nullptr) << qPrintable(run.Err);
    }
}

// The FAT32 card (60 photos) on a disk whose map had to be searched for or
// holds a blank partition, walked as a user walks it: a wiped MBR (sector 0
// zeroed) gives the card by name and says no map was found; a GUID table
// whose primary header is gone, in a copy cut inside the card (its backup
// gone with the end), gives the photos the copy holds by name and says the
// copy ends before the file system does; a blank partition before the card
// is searched by content and said neither damaged nor unreadable. Before,
// the first two were searched by content only, no name kept, and the blank
// partition's boot sector was said to be damaged.
TEST_F(ScanBench, WalkFindsTheVolumesOfAWipedOrLostMapAndSaysNothingOfABlankPartition)
{
    const QString sfdisk = systemtools::Tool("sfdisk");
    const QString sgdisk = systemtools::Tool("sgdisk");
    if (sfdisk.isEmpty() || sgdisk.isEmpty() || systemtools::Tool("mkfs.vfat").isEmpty())
        GTEST_SKIP() << "sfdisk, sgdisk or mkfs.vfat is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Fat32Card card;
    QString why;
    ASSERT_TRUE(MakeFat32Card(dir.path(), &card, &why)) << qPrintable(why);
    const QString noMap = QStringLiteral("scan_bench: No partition map was found: volumes may be missing.\n");
    const QString cutLine = QStringLiteral(": The copy ends before its file system does.\n");
    const QString unreadable = QStringLiteral("The file system could not be read");
    const struct
    {
        const char *What;
        QString Tool;
        QStringList Args;      // the tool's options before the image
        QByteArray Script;     // sfdisk's input
        quint64 CardAt;        // sector
        QList<QPair<quint64, quint64>> Zeroed; // sectors zeroed: first, count
        quint64 CopySectors;   // 0: the whole disk
        int Named;             // photos listed by name, at least
        QStringList Said, Unsaid;
    } cases[] = {
        {"a wiped MBR", sfdisk, {"-q"}, "label: dos\nunit: sectors\nstart=2048, size=81920, type=c\n", 2048,
         {{0, 1}}, 0, 60, {noMap}, {unreadable, cutLine}},
        {"a GUID table without its primary header, cut inside the card", sgdisk, {"-o", "-n", "1:2048:+40M"}, {},
         2048, {{1, 33}}, 2048 + 40960, 20, {cutLine}, {unreadable, noMap}},
        {"a blank partition before the card", sgdisk,
         {"-o", "-n", "1:2048:+4M", "-t", "1:0700", "-n", "2:0:+40M", "-t", "2:0700"}, {}, 10240, {}, 0, 60, {},
         {unreadable, noMap, QStringLiteral("partition map")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        const QString image = dir.filePath(QStringLiteral("disk.img"));
        QFile::remove(image);
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(qint64(64) << 20));
        f.close();
        ASSERT_TRUE(systemtools::RunTool(c.Tool, c.Args + QStringList{image}, nullptr, c.Script));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(qint64(c.CardAt) * 512));
        ASSERT_EQ(f.write(card.bytes), card.bytes.size());
        for (const auto &[first, count] : c.Zeroed) {
            ASSERT_TRUE(f.seek(qint64(first) * 512));
            ASSERT_EQ(f.write(QByteArray(qsizetype(count) * 512, '\0')), qint64(count) * 512);
        }
        if (c.CopySectors) {
            ASSERT_TRUE(f.resize(qint64(c.CopySectors) * 512));
        }
        f.close();
        const QString list = dir.filePath(QStringLiteral("list.tsv"));
        const BenchRun run = RunScanBench({image, QStringLiteral("--walk"), QStringLiteral("--list"), list});
        ASSERT_EQ(run.ExitCode, 0) << qPrintable(run.Out + run.Err);
        int named = 0;
        for (const QStringList &line : ListingLines(list))
            named += line.size() > 2 && line[2].endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive) ? 1 : 0;
        EXPECT_GE(named, c.Named) << qPrintable(run.Err);
        for (const QString &line : c.Said)
            EXPECT_TRUE(run.Err.contains(line)) << qPrintable(line + QStringLiteral(" not in:\n") + run.Err);
        for (const QString &text : c.Unsaid)
            EXPECT_FALSE(run.Err.contains(text)) << qPrintable(run.Err);
    }
}

// Names holding a tab, a newline, another control character or a backslash
// keep them in the listing, written as its escapes, so that no two names
// share a path; the runner of the comparisons with the tools reads them back
// to the names on the volume. Before, the control characters were dropped:
// "a<TAB>b.jpg" and "ab.jpg" were both listed as "ab.jpg". An NTFS volume
// made with mkntfs and ntfscp (which write such names), and a FAT one made
// with mkfs.vfat and mcopy whose long names were given a tab and a ^A
// afterwards (the FAT tools refuse them, a damaged volume need not).
TEST_F(ScanBench, ListingKeepsEveryCharacterOfANameApart)
{
    using namespace systemtools;
    for (const char *tool : {"mkntfs", "ntfscp", "mkfs.vfat", "mcopy", "python3"})
        ASSERT_FALSE(Tool(tool).isEmpty()) << tool << " is not installed";
    qputenv("MTOOLS_SKIP_CHECK", "1");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    {
        QFile f(photo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(fixtureBytes(QStringLiteral("media/photo_plain.jpg")));
    }
    const QString ntfs = dir.filePath(QStringLiteral("ntfs.img"));
    const QStringList ntfsNames = {QStringLiteral("a\tb.jpg"), QStringLiteral("ab.jpg"), QStringLiteral("a\nb.jpg"),
                                   QStringLiteral("a\x01" "b.jpg"), QStringLiteral("a\\tb.jpg"),
                                   QStringLiteral("a\x7f" "b.jpg")};
    {
        QFile f(ntfs);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(8 << 20));
    }
    ASSERT_TRUE(RunTool(Tool("mkntfs"), {"-F", "-Q", "-q", ntfs}));
    for (const QString &name : ntfsNames)
        ASSERT_TRUE(RunTool(Tool("ntfscp"), {ntfs, photo, name})) << qPrintable(name);

    const QString fat = dir.filePath(QStringLiteral("fat.img"));
    {
        QFile f(fat);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(4 << 20));
    }
    ASSERT_TRUE(RunTool(Tool("mkfs.vfat"), {"--invariant", fat}));
    for (const char *name : {"::aXbcdefghijklm.jpg", "::aYbcdefghijklm.jpg", "::abcdefghijklm.jpg"})
        ASSERT_TRUE(RunTool(Tool("mcopy"), {"-i", fat, photo, QLatin1String(name)})) << name;
    {
        // The first five letters of each long name's entry, as UTF-16.
        QFile f(fat);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        f.close();
        for (const auto &[letter, code] : {std::pair{'X', '\t'}, std::pair{'Y', '\x01'}}) {
            const QByteArray piece = QByteArray("a\0", 2) + letter + QByteArray("\0b\0c\0d\0", 7);
            const qsizetype at = bytes.indexOf(piece);
            ASSERT_GT(at, 0) << letter;
            ASSERT_EQ(bytes.indexOf(piece, at + 1), -1) << letter;
            bytes[at + 2] = code;
        }
        // The volume is made anew with those names, before anything reads it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size());
    }
    const QStringList fatNames = {QStringLiteral("a\tbcdefghijklm.jpg"), QStringLiteral("a\x01" "bcdefghijklm.jpg"),
                                  QStringLiteral("abcdefghijklm.jpg")};

    const struct
    {
        QString Image;
        QStringList Names;
        QStringList Listed;
    } cases[] = {
        {ntfs, ntfsNames,
         {QStringLiteral("a\\tb.jpg"), QStringLiteral("ab.jpg"), QStringLiteral("a\\nb.jpg"),
          QStringLiteral("a\\x01b.jpg"), QStringLiteral("a\\\\tb.jpg"), QStringLiteral("a\\x7fb.jpg")}},
        {fat, fatNames,
         {QStringLiteral("a\\tbcdefghijklm.jpg"), QStringLiteral("a\\x01bcdefghijklm.jpg"),
          QStringLiteral("abcdefghijklm.jpg")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.Image));
        const QString list = c.Image + QStringLiteral(".tsv");
        const BenchRun run = RunScanBench({c.Image, QStringLiteral("--walk"), QStringLiteral("--list"), list});
        ASSERT_EQ(run.ExitCode, 0) << qPrintable(run.Out + run.Err);
        QStringList listed;
        for (const QStringList &line : ListingLines(list)) {
            ASSERT_GE(line.size(), 6);
            listed << line[2];
        }
        QStringList expected = c.Listed;
        listed.sort();
        expected.sort();
        EXPECT_EQ(listed, expected);

        // The runner's reading of the listing gives the names back.
        QByteArray read;
        ASSERT_TRUE(RunTool(Tool("python3"),
                            {QStringLiteral("-c"),
                             QStringLiteral("import json, sys; sys.path.insert(0, sys.argv[1]); "
                                            "from fs_differential import unescape; "
                                            "print(json.dumps([unescape(l.split('\\t')[2]) "
                                            "for l in open(sys.argv[2], encoding='utf-8')]))"),
                             QStringLiteral(PHOTO_TEST_SOURCE_DIR "/differential"), list},
                            &read));
        QStringList names;
        for (const QJsonValue &v : QJsonDocument::fromJson(read).array())
            names << v.toString();
        QStringList written = c.Names;
        names.sort();
        written.sort();
        EXPECT_EQ(names, written);
    }
}

// The listing marks a file damaged exactly where the save names it on a
// "damaged:" line: a JPEG on a FAT card whose bytes end before its end
// marker, and, served with one sector unreadable, a photo that sector lies
// in. Before, the listing marked neither (only files the reader itself
// doubted).
TEST_F(ScanBench, ListingMarksDamagedTheFilesTheSaveNames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Fat32Card card;
    QString why;
    ASSERT_TRUE(MakeFat32Card(dir.path(), &card, &why)) << qPrintable(why);
    const QString image = dir.filePath(QStringLiteral("card.img"));
    const QByteArray photo = fixtureBytes(QStringLiteral("media/photo_exif.jpg"));
    {
        QFile cut(dir.filePath(QStringLiteral("CUT.JPG")));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write(photo.left(photo.size() * 6 / 10));
    }
    ASSERT_TRUE(systemtools::RunTool(systemtools::Tool("mcopy"),
                                     {"-i", image, dir.filePath(QStringLiteral("CUT.JPG")), "::/"}));
    {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        card.bytes = f.readAll();
    }
    const quint32 third = card.Find(card.U32(44), "ROOT0003JPG");
    ASSERT_NE(third, 0u);
    const quint64 unreadable = quint64(card.ClusterAt(card.Next(third)));

    const struct
    {
        const char *What;
        QString Fail; // byte ranges of the served image that fail; empty: the image itself
        const char *Damaged; // sorted, one a line
    } cases[] = {
        {"the card", QString(), "CUT.JPG"},
        {"the card with an unreadable sector", QStringLiteral("%1-%2").arg(unreadable).arg(unreadable + 512),
         "CUT.JPG\nROOT0003.JPG"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        std::unique_ptr<FailingMount> mount;
        QString source = image;
        if (!c.Fail.isEmpty()) {
            mount = std::make_unique<FailingMount>(image, c.Fail);
            if (mount->Path().isEmpty() && geteuid() != 0)
                GTEST_SKIP() << qPrintable(mount->Why());
            ASSERT_FALSE(mount->Path().isEmpty()) << qPrintable(mount->Why());
            source = mount->Path();
        }
        const QString out = dir.filePath(QString::fromLatin1(c.What).replace(QLatin1Char(' '), QLatin1Char('-')));
        const QString list = out + QStringLiteral(".tsv");
        const BenchRun run = RunScanBench(
            {source, QStringLiteral("--walk"), QStringLiteral("--out"), out, QStringLiteral("--list"), list});
        ASSERT_EQ(run.ExitCode, 0) << qPrintable(run.Out + run.Err);
        QStringList marked;
        for (const QStringList &line : ListingLines(list))
            if (line.size() > 6 && line[6] == QLatin1String("damaged"))
                marked << line[2];
        marked.sort();
        EXPECT_EQ(marked.join(QLatin1Char('\n')).toStdString(), c.Damaged) << qPrintable(run.Err);
        EXPECT_EQ(SaidDamaged(run.Err, out), c.Damaged) << qPrintable(run.Err);
    }
}

// --preview: after the walk, each find whose row shows a picture is
// previewed as the results window's preview pane previews a chosen row
// (its worker and engine, through the volume's reader), one line each with
// the picture's size fitted into the pane; sounds and movies, which go to
// the player, are not asked. Before, the option did nothing.
TEST_F(ScanBench, PreviewShowsThePictureOfEachFindOfTheWalk)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString previews = dir.filePath(QStringLiteral("previews"));
    const BenchRun run =
        RunScanBench({fixturePath(QStringLiteral("fat16.img")), QStringLiteral("--walk"), QStringLiteral("--preview"),
                      previews});
    ASSERT_EQ(run.ExitCode, 0) << qPrintable(run.Out + run.Err);
    const QHash<QString, QString> shown = Previewed(run.Err);
    static const QRegularExpression size(QStringLiteral("^\\d+x\\d+$"));
    for (const char *path : {"Photo in the root.jpg", "Camera/IMG_0001.JPG", "Camera/picture.gif",
                             "Camera/Day1/picture_le.tif", "Deleted photo.jpg"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(size.match(shown.value(QString::fromUtf8(path))).hasMatch()) << qPrintable(run.Err);
    }
    for (const QString &path : shown.keys())
        EXPECT_FALSE(path.endsWith(QLatin1String(".mp3")) || path.endsWith(QLatin1String(".mov"))
                     || path.endsWith(QLatin1String(".ogg")))
            << qPrintable(path);
    EXPECT_TRUE(run.Out.contains(QStringLiteral("previewed %1 finds in ").arg(shown.size()))) << qPrintable(run.Out);
    // The engine's copies are gone again; its folder was the volume's.
    EXPECT_TRUE(QFileInfo(previews + QStringLiteral("/volume-1")).isDir());
    QDirIterator left(previews, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(left.hasNext()) << qPrintable(left.hasNext() ? left.next() : QString());
}

// A copy that ends inside a photo, as a failing disk's copy stops: the walk
// saves the photo with every byte the copy holds of it (its last cluster's
// bytes up to the copy's end included), names it cut, and its head previews
// as the picture it is. Before, the NTFS photo came back as nothing ("cut,
// mostly unreadable") and showed no picture, the exFAT one of 256 KiB
// clusters too, and the FAT one only up to the copy's last whole cluster.
TEST_F(ScanBench, APhotoACopysEndCutsIsSavedWithWhatTheCopyHoldsAndPreviews)
{
    QFile skip(fixturePath(QStringLiteral("cut_reused.skip")));
    const QString skipped = skip.open(QIODevice::ReadOnly) ? QString::fromUtf8(skip.readAll()).trimmed() : QString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char *image : {"cut_fat12.img", "cut_exfat256.img", "cut_ntfs.img"}) {
        SCOPED_TRACE(image);
        const bool fuse = !QLatin1String(image).startsWith(QLatin1String("cut_fat"));
        if (fuse && !skipped.isEmpty())
            continue;
        const QByteArray whole = fixtureBytes(QString::fromLatin1(image));
        const QByteArray photo =
            fixtureBytes(QLatin1String(fuse ? "cut_reused" : "cut_fat") + QStringLiteral("/big.jpg"));
        ASSERT_FALSE(whole.isEmpty());
        ASSERT_FALSE(photo.isEmpty());
        const qsizetype at = whole.indexOf(photo.left(64 * 1024));
        ASSERT_GE(at, 0) << "the photo lies in one piece";
        // 40 % of it, a sector boundary inside a cluster of 4 KiB or more.
        const qsizetype held = photo.size() * 4 / 10 / 4096 * 4096 + 1536;
        const QString copy = dir.filePath(QLatin1String(image));
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(whole.left(at + held)) == at + held);
        f.close();
        const QString out = dir.filePath(QLatin1String(image) + QStringLiteral(".out"));
        const BenchRun run = RunScanBench({copy, QStringLiteral("--walk"), QStringLiteral("--out"), out,
                                           QStringLiteral("--preview"), out + QStringLiteral(".previews")});
        ASSERT_EQ(run.ExitCode, 0) << qPrintable(run.Out + run.Err);
        const QString saved = out + QStringLiteral("/volume-1/Root/DCIM/big.jpg");
        QFile s(saved);
        ASSERT_TRUE(s.open(QIODevice::ReadOnly)) << qPrintable(run.Err);
        EXPECT_TRUE(s.readAll() == photo.left(held));
        EXPECT_TRUE(run.Err.contains(QStringLiteral("damaged: ") + saved + QStringLiteral(": cut,")))
            << qPrintable(run.Err);
        static const QRegularExpression picture(QStringLiteral("^\\d+x\\d+$"));
        EXPECT_TRUE(picture.match(Previewed(run.Err).value(QStringLiteral("DCIM/big.jpg"))).hasMatch())
            << qPrintable(run.Err);
    }
    if (!skipped.isEmpty())
        GTEST_SKIP() << skipped.toStdString();
}

// A card that dies while its finds are previewed (at any read of the
// previews, counted from the first after the previews' folder appeared),
// every read after the death failing: the preview that meets it says the
// source stopped responding, and the run ends with exit code 3 within a few
// failed reads. Before, the option did nothing.
TEST_F(ScanBench, ACardDyingWhileItsFindsArePreviewedIsSaidWithinAFewReadsOfItsDeath)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount FUSE";
    constexpr int MostReadsAfterDeath = 30;
    const QString image = fixturePath(QStringLiteral("fat16.img"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString previews = dir.filePath(QStringLiteral("previews"));
    const QString armAt = previews + QStringLiteral("/volume-1");
    int previewReads = 0;
    {
        FailingMedium alive(image, dir.path(), 0, armAt);
        ASSERT_TRUE(alive.Mounted()) << "bench/failing_medium.py did not mount (python3-fusepy, /dev/fuse)";
        const BenchRun run = RunScanBench({alive.File(), QStringLiteral("--walk"), QStringLiteral("--preview"),
                                           previews});
        const FailingMedium::Counts counts = alive.Unmount();
        ASSERT_EQ(run.ExitCode, 0) << qPrintable(run.Out + run.Err);
        ASSERT_GE(counts.ReadsBeforeArm, 0);
        previewReads = counts.Reads - counts.ReadsBeforeArm;
    }
    ASSERT_GE(previewReads, 5);
    for (const int n : {1, 2, previewReads / 2, previewReads}) {
        SCOPED_TRACE(n);
        QDir(previews).removeRecursively();
        FailingMedium dying(image, dir.path(), n, armAt);
        ASSERT_TRUE(dying.Mounted());
        const BenchRun run = RunScanBench({dying.File(), QStringLiteral("--walk"), QStringLiteral("--preview"),
                                           previews});
        const FailingMedium::Counts counts = dying.Unmount();
        EXPECT_EQ(run.ExitCode, 3) << qPrintable(run.Out + run.Err);
        EXPECT_TRUE(run.Err.contains(QStringLiteral("scan_bench: volume 1: the source stopped responding\n")))
            << qPrintable(run.Err);
        EXPECT_GE(counts.FailedAfterDeath, 1);
        EXPECT_LE(counts.FailedAfterDeath, MostReadsAfterDeath);
    }
}

// A disk is imaged whole at the size the system lists for it, as Create
// Image images a disk chosen in the drive window: here an image attached
// read-only to a loop device. Before, the size was taken from the device
// node's file size (0) and nothing was imaged.
TEST_F(ImagingBench, ImagesADiskWholeAtTheSizeTheSystemListsForIt)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to attach a loop device";
    const QString image = fixturePath(QStringLiteral("fat16.img"));
    const ReadOnlyLoop loop(image);
    ASSERT_FALSE(loop.Path().isEmpty()) << "no loop device could be attached";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const BenchRun run = RunImagingBench({loop.Path(), dir.path(), QStringLiteral("--no-dd"), QStringLiteral("--keep")});
    ASSERT_EQ(run.ExitCode, 0) << qPrintable(run.Out + run.Err);
    const QByteArray source = fixtureBytes(QStringLiteral("fat16.img"));
    EXPECT_TRUE(run.Out.startsWith(QStringLiteral("imaged %1 bytes in ").arg(source.size()))) << qPrintable(run.Out);
    QFile made(dir.filePath(QStringLiteral("imaging_bench.dmg")));
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    const QByteArray bytes = made.readAll();
    EXPECT_EQ(bytes.size(), source.size() + 516); // the sectors, then the image trailer
    EXPECT_TRUE(bytes.left(source.size()) == source);
}

// Bad sectors are stored as zeros and counted, every other sector copied,
// whether the disk is read as a file (each read reaching the medium) or
// through a loop device's page cache (a failed page read again past it).
// Before, the sectors that could not be read were not told.
TEST_F(ImagingBench, CountsTheSectorsItCouldNotReadAndCopiesTheRest)
{
    const QString image = fixturePath(QStringLiteral("fat16.img"));
    // One sector, and eight in a row across a page boundary.
    const FailingMount medium(image, QStringLiteral("1049088-1049600,2099200-2103296"));
    if (medium.Path().isEmpty())
        GTEST_SKIP() << qPrintable(medium.Why());
    QByteArray want = fixtureBytes(QStringLiteral("fat16.img"));
    want.replace(1049088, 512, QByteArray(512, '\0'));
    want.replace(2099200, 4096, QByteArray(4096, '\0'));
    for (const bool throughLoop : {false, true}) {
        SCOPED_TRACE(throughLoop ? "a loop device" : "the served file");
        std::unique_ptr<ReadOnlyLoop> loop;
        if (throughLoop) {
            loop = std::make_unique<ReadOnlyLoop>(medium.Path());
            ASSERT_FALSE(loop->Path().isEmpty()) << "no loop device could be attached";
        }
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const BenchRun run = RunImagingBench({throughLoop ? loop->Path() : medium.Path(), dir.path(),
                                              QStringLiteral("--no-dd"), QStringLiteral("--keep")});
        ASSERT_EQ(run.ExitCode, 0) << qPrintable(run.Out + run.Err);
        EXPECT_TRUE(run.Err.contains(QStringLiteral("imaging_bench: 9 sectors could not be read\n")))
            << qPrintable(run.Err);
        QFile made(dir.filePath(QStringLiteral("imaging_bench.dmg")));
        ASSERT_TRUE(made.open(QIODevice::ReadOnly));
        EXPECT_TRUE(made.read(want.size()) == want);
    }
}

// A disk that dies while it is imaged (at its first reads, or well into the
// copy), every read after the death failing: the run says the source
// stopped responding and ends with exit code 3 within a few failed reads.
// Before, it ended with exit code 1 and "imaging failed".
TEST_F(ImagingBench, ADiskDyingWhileItIsImagedIsSaidWithinAFewReadsOfItsDeath)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount FUSE";
    constexpr int MostReadsAfterDeath = 30;
    const QString image = fixturePath(QStringLiteral("fat16.img"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const int n : {1, 2, 9, 40}) {
        SCOPED_TRACE(n);
        FailingMedium dying(image, dir.path(), n);
        ASSERT_TRUE(dying.Mounted()) << "bench/failing_medium.py did not mount (python3-fusepy, /dev/fuse)";
        const BenchRun run = RunImagingBench({dying.File(), dir.path(), QStringLiteral("--no-dd")});
        const FailingMedium::Counts counts = dying.Unmount();
        EXPECT_EQ(run.ExitCode, 3) << qPrintable(run.Out + run.Err);
        EXPECT_TRUE(run.Err.contains(QStringLiteral(": the source stopped responding\n"))) << qPrintable(run.Err);
        EXPECT_GE(counts.FailedAfterDeath, 1);
        EXPECT_LE(counts.FailedAfterDeath, MostReadsAfterDeath);
    }
}
