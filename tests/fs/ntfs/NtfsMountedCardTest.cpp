// Bare NTFS cards that mkntfs formats and ntfs-3g writes through a FUSE
// mount at test time, as a camera's card reader would leave them: every
// cluster size finds its volume and every photo, and a file dated at the
// first second of 1970 keeps that date.

#include "NtfsTestSupport.h"

#include "device/PartitionMapWalk.h"
#include "recover/SavedFileDates.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <vector>

using namespace ntfstest;

namespace {

struct CardPhoto
{
    const char *name;   // in the card's root
    const char *source; // under media/
    qint64 modified;    // seconds since 1970, UTC
};

bool IsMountPoint(const QString &folder)
{
    const QStorageInfo info(folder);
    return info.isValid() && QDir(info.rootPath()) == QDir(folder);
}

// ntfs-3g in the foreground over an image: unmounted and waited for (so the
// volume is closed) when it goes out of scope.
class NtfsMount
{
public:
    NtfsMount(const QString &image, const QString &folder) : m_folder(folder)
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("ntfs-3g"), {QStringLiteral("-o"), QStringLiteral("no_detach"), image, folder});
        QElapsedTimer waited;
        waited.start();
        while (!IsMountPoint(folder) && m_process.state() != QProcess::NotRunning && waited.elapsed() < 60000)
            QThread::msleep(25);
        m_mounted = IsMountPoint(folder);
    }
    ~NtfsMount() { Unmount(); }
    bool Mounted() const { return m_mounted; }
    QString Output() { return QString::fromLocal8Bit(m_process.readAll()); }
    void Unmount()
    {
        if (m_mounted) {
            QString error;
            RunProgram(QStringLiteral("fusermount"), {QStringLiteral("-u"), m_folder}, &error);
            m_mounted = false;
        }
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(120000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

private:
    QString m_folder;
    QProcess m_process;
    bool m_mounted = false;
};

class NtfsMountedCard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root (a FUSE mount of ntfs-3g)";
        ASSERT_TRUE(dir.isValid());
    }

    // An 8 MiB bare card of clusterBytes clusters holding the photos.
    void Make(quint32 clusterBytes, const std::vector<CardPhoto> &photos)
    {
        path = dir.filePath(QStringLiteral("card-%1.img").arg(clusterBytes));
        QFile::remove(path);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(qint64(8) << 20));
        f.close();
        QString error;
        ASSERT_TRUE(RunProgram(QStringLiteral("mkntfs"),
                               {"-F", "-Q", "-q", "-s", "512", "-c", QString::number(clusterBytes), path}, &error))
            << qPrintable(error);
        const QString folder = dir.filePath(QStringLiteral("mnt"));
        ASSERT_TRUE(QDir().mkpath(folder));
        NtfsMount mount(path, folder);
        ASSERT_TRUE(mount.Mounted()) << qPrintable(mount.Output());
        for (const CardPhoto &p : photos) {
            QFile out(folder + QLatin1Char('/') + QString::fromLatin1(p.name));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            ASSERT_EQ(out.write(Bytes(p)), Bytes(p).size());
            ASSERT_TRUE(out.flush()); // before the date: a later write would move it
            ASSERT_TRUE(out.setFileTime(QDateTime::fromSecsSinceEpoch(p.modified, Qt::UTC),
                                        QFileDevice::FileModificationTime));
            out.close();
        }
        mount.Unmount();
    }

    static QByteArray Bytes(const CardPhoto &p)
    {
        return fixtureBytes(QStringLiteral("media/") + QString::fromLatin1(p.source));
    }

    // The volumes the partition walk lists on the card.
    QList<VOLUMEINFO> Volumes() const
    {
        VOLUMEINFO disk;
        disk.SetDevicePath(path);
        disk.SectorSize = 512;
        disk.SizeBytes = quint64(QFileInfo(path).size());
        disk.DeviceNumber = 1;
        PartitionWalkOptions options;
        options.WalkFlavor = PartitionWalkOptions::Flavor::Image;
        WalkCounters counters;
        return PartitionMapWalk::Walk(disk, options, counters);
    }

    // The card's one NTFS volume, scanned; its entries by path.
    void ScanCard()
    {
        const QList<VOLUMEINFO> volumes = Volumes();
        ASSERT_EQ(volumes.size(), 1);
        ASSERT_EQ(volumes[0].FsClass, FsClassCode::Ntfs);
        ASSERT_EQ(volumes[0].StartSector, 0u);
        run = std::make_unique<ScanRun>();
        run->Run(path, volumes[0].SectorCount, 512);
        ASSERT_FALSE(run->reader->RawMode());
        byPath = run->sink.ByPath();
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<ScanRun> run;
    QHash<QString, Entry> byPath;
};

const std::vector<CardPhoto> kCardPhotos = {
    {"IMG_0001.JPG", "photo_exif.jpg", 1557569421},
    {"IMG_0002.JPG", "photo_plain.jpg", 1262304000},
    {"IMG_0003.JPG", "photo_jfif_exif.jpg", 1700000000},
};

// Clusters smaller than an MFT record (512 B and 1 KiB) are as much the
// card's as larger ones.
TEST_F(NtfsMountedCard, EveryClusterSizeGivesTheVolumeAndEveryPhoto)
{
    for (quint32 cluster : {512u, 1024u, 2048u, 4096u, 65536u}) {
        SCOPED_TRACE(cluster);
        Make(cluster, kCardPhotos);
        ScanCard();
        if (!run)
            continue;
        for (const CardPhoto &p : kCardPhotos) {
            SCOPED_TRACE(p.name);
            const QString at = QStringLiteral("/") + QString::fromLatin1(p.name);
            ASSERT_TRUE(byPath.contains(at));
            EXPECT_FALSE(byPath.value(at).Record.Deleted);
            EXPECT_EQ(run->Bytes(byPath.value(at)), Bytes(p));
            EXPECT_EQ(ModifiedUnix(byPath.value(at).Record), p.modified);
        }
    }
}

// The saved copy takes the date the volume keeps, the first second of 1970
// included; a date before it is none.
TEST_F(NtfsMountedCard, AFileDatedAtTheStartOf1970KeepsThatDate)
{
    Make(4096, {{"IMG_0001.JPG", "photo_exif.jpg", 0},
                {"IMG_0002.JPG", "photo_plain.jpg", 1},
                {"IMG_0003.JPG", "photo_jfif_exif.jpg", -1}});
    ScanCard();
    ASSERT_TRUE(run);
    const struct
    {
        const char *path;
        std::optional<qint64> seconds;
    } cases[] = {{"/IMG_0001.JPG", 0}, {"/IMG_0002.JPG", 1}, {"/IMG_0003.JPG", std::nullopt}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(byPath.contains(QString::fromLatin1(c.path)));
        const std::optional<FileStamp> when = SavedFileDates::ForEntry(
            byPath.value(QString::fromLatin1(c.path)).Record, SavedFileDates::DateWords::FileTime);
        ASSERT_EQ(when.has_value(), c.seconds.has_value());
        if (when) {
            EXPECT_EQ(when->Seconds, *c.seconds);
            EXPECT_EQ(when->Nanoseconds, 0u);
        }
    }
}

} // namespace
