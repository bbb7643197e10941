// A card read as a disk: an image served through FUSE by the project's
// failing medium (bench/failing_medium.py), one sector of it failing, and
// attached to a loop device, which the kernel would read through its page
// cache; the program reads it past the cache.
#include "PhotoTestPaths.h"
#include "SystemTools.h"
#include "WaitFor.h"

#include "device/RobustReader.h"
#include "platform/linux/FileSectorSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <unistd.h>

using namespace systemtools;

namespace {

// bytes served as <mount>/src.img for the life of the object, reads that
// touch [failFrom, failTo) failing as the program issues them. Empty
// ImagePath() when it could not be served; `why` says why.
class ServedMedium
{
public:
    // options: more of failing_medium.py's options (a death, its stats).
    ServedMedium(const QByteArray &bytes, quint64 failFrom, quint64 failTo, QString *why,
                 const QStringList &options = {})
    {
        const QString script = QStringLiteral(PHOTO_TEST_SOURCE_DIR "/../bench/failing_medium.py");
        const QString python = Tool("python3");
        if (python.isEmpty() || Tool("fusermount").isEmpty() || !QFileInfo::exists(script)) {
            *why = QStringLiteral("python3, fusermount or %1 missing").arg(script);
            return;
        }
        const QString image = m_dir.filePath(QStringLiteral("card.img"));
        QFile f(image);
        if (!m_dir.isValid() || !f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()
            || !QDir().mkpath(MountPoint())) {
            *why = QStringLiteral("cannot write the image");
            return;
        }
        f.close();
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(python, QStringList{script, image, MountPoint(), QStringLiteral("--fail"),
                                           QStringLiteral("%1-%2").arg(failFrom).arg(failTo)}
                                   + options);
        const QString served = MountPoint() + QStringLiteral("/src.img");
        if (!m_server.waitForStarted(10000)
            || !testsupport::WaitFor(
                [&] { return QFileInfo::exists(served) || m_server.state() == QProcess::NotRunning; })
            || !QFileInfo::exists(served)) {
            *why = QStringLiteral("failing_medium.py did not serve the image (python3-fusepy missing?)");
            return;
        }
        m_served = served;
    }
    ~ServedMedium()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        // The loop device detached just before may still hold the file a
        // moment (a device event's reader): unmounting is tried again, then
        // left to the kernel.
        bool unmounted = false;
        for (int k = 0; k < 50 && !unmounted; ++k) {
            unmounted = RunTool(Tool("fusermount"), {"-u", MountPoint()});
            if (!unmounted)
                QThread::msleep(100);
        }
        if (!unmounted)
            RunTool(Tool("fusermount"), {"-u", "-z", MountPoint()});
        if (!m_server.waitForFinished(30000)) {
            m_server.kill();
            m_server.waitForFinished(10000);
        }
    }
    ServedMedium(const ServedMedium &) = delete;
    ServedMedium &operator=(const ServedMedium &) = delete;

    const QString &ImagePath() const { return m_served; }

private:
    QString MountPoint() const { return m_dir.filePath(QStringLiteral("mnt")); }

    QTemporaryDir m_dir;
    QProcess m_server;
    QString m_served;
};

QByteArray CardBytes(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 11 + i / 512 + 3) & 0xFF);
    return b;
}

// The failed reads a medium served with --stats-live counted so far (0
// before its first).
int FailedRanges(const QString &stats)
{
    QFile f(stats);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("failed_ranges")).toInt();
}

} // namespace

// Through the loop device's page cache one bad sector fails its whole page;
// past the cache the sector beside it reads. The device is read past the
// cache, and the robust read of it loses only the bad sector (before, the
// seven sectors beside it went too). A loop device's medium is told by its
// number and size.
TEST(PageCacheLoopDevice, ABadSectorCostsOnlyItselfAndTheMediumIsToldApart)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to serve a medium through FUSE and attach a loop device";
    constexpr quint64 Bad = 10 * 512; // the third sector of the second page
    const QByteArray bytes = CardBytes(1 << 20);
    QString why;
    ServedMedium medium(bytes, Bad, Bad + 512, &why);
    ASSERT_FALSE(medium.ImagePath().isEmpty()) << why.toStdString();
    AttachedLoop loop(medium.ImagePath(), {"-r", "--direct-io=on"});
    ASSERT_FALSE(loop.Device().isEmpty()) << "no loop device could be attached";

    auto gate = std::make_shared<FileSectorSource>();
    EXPECT_FALSE(gate->ReadsThroughCache(loop.Device()));
    EXPECT_TRUE(gate->ReadsStraightFromMedium(loop.Device()));
    char sector[512];
    EXPECT_EQ(gate->ReadUncached(loop.Device(), Bad - 512, sector, 512), 512);
    EXPECT_EQ(QByteArray(sector, 512), bytes.mid(int(Bad) - 512, 512));
    EXPECT_EQ(gate->ReadUncached(loop.Device(), Bad, sector, 512), -1);

    RobustReader::BeginNewWork();
    const RobustReader reader = RobustReader::ForSource(gate, loop.Device(), 512);
    QByteArray out(16384, '\x55');
    const RobustReader::Result r = reader.Read(0, out.data(), size_t(out.size()));
    EXPECT_FALSE(r.SourceLost);
    EXPECT_EQ(r.UnreadBytes, 512u);
    EXPECT_EQ(r.FailedUnits, 1u);
    QByteArray want = bytes.left(out.size());
    want.replace(int(Bad), 512, QByteArray(512, '\0'));
    EXPECT_EQ(out, want);

    SourceMedium card;
    ASSERT_TRUE(gate->IdentifyMedium(loop.Device(), &card));
    EXPECT_TRUE(card.Present);
    EXPECT_EQ(card.Bytes, quint64(bytes.size()));

    // Another image, grown under its loop device: another medium there.
    QTemporaryDir dir;
    const QString other = dir.filePath(QStringLiteral("other.img"));
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(2 << 20));
    AttachedLoop second(other, {"-r"});
    ASSERT_FALSE(second.Device().isEmpty());
    SourceMedium before, after;
    ASSERT_TRUE(gate->IdentifyMedium(second.Device(), &before));
    EXPECT_NE(before, card);
    ASSERT_TRUE(f.resize(3 << 20));
    f.close();
    ASSERT_TRUE(RunTool(Tool("losetup"), {"--set-capacity", second.Device()}));
    ASSERT_TRUE(gate->IdentifyMedium(second.Device(), &after));
    EXPECT_EQ(after.Bytes, quint64(3) << 20);
    EXPECT_NE(after, before);
}

// A card read as a disk that dies after reads that followed one another (a
// scan's chunks): each MiB read after through the loop device's cache fails
// a couple of reads of the medium. With the kernel's read-ahead on, a failed
// read-ahead had each page of it asked again, one by one: some 260 failed
// reads for the MiB, each a card reader's time-out of a second or more,
// before the program could judge the card.
TEST(PageCacheLoopDevice, AReadOfACardThatDiedFailsAFewReadsNotOneAPage)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to serve a medium through FUSE and attach a loop device";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString dead = dir.filePath(QStringLiteral("dead"));
    const QString stats = dir.filePath(QStringLiteral("stats.json"));
    const QByteArray bytes = CardBytes(8 << 20);
    {
        QString why;
        // A failing range past the card's end: only the death fails reads.
        ServedMedium medium(bytes, quint64(bytes.size()) + 4096, quint64(bytes.size()) + 8192, &why,
                            {QStringLiteral("--die-when"), dead, QStringLiteral("--stats"), stats});
        ASSERT_FALSE(medium.ImagePath().isEmpty()) << why.toStdString();
        AttachedLoop loop(medium.ImagePath(), {"-r", "--direct-io=off"});
        ASSERT_FALSE(loop.Device().isEmpty()) << "no loop device could be attached";
        FileSectorSource gate;
        QByteArray chunk(1 << 20, '\0');
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(gate.ReadAt(loop.Device(), quint64(k) << 20, chunk.data(), size_t(chunk.size())),
                      qint64(chunk.size()));
        QFile mark(dead);
        ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
        mark.close();
        // The next MiBs, none of them read before: each reaches the dead
        // medium (a read-ahead would have brought some of them in first).
        for (int k = 4; k < 8; ++k)
            EXPECT_EQ(gate.ReadAt(loop.Device(), quint64(k) << 20, chunk.data(), size_t(chunk.size())), -1)
                << "MiB " << k;
    }
    // The medium's stats, written as it was unmounted.
    QFile f(stats);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the medium wrote no stats";
    const QJsonObject counted = QJsonDocument::fromJson(f.readAll()).object();
    ASSERT_TRUE(counted.contains(QStringLiteral("failed_dead")));
    // A read of the MiB, and the kernel's read again of its first page.
    EXPECT_GE(counted.value(QStringLiteral("failed_dead")).toInt(), 4);
    EXPECT_LE(counted.value(QStringLiteral("failed_dead")).toInt(), 4 * 3);
}

// A bad first sector (a boot sector, an MBR) read as a walk reads it: once
// through the cache, once past it, then the sectors after it, small reads
// that come back towards it. What is brought in ahead of those reads never
// covers the page that failed: each read ahead of it was one more failed
// read of the card, a second or more on a card reader.
TEST(PageCacheLoopDevice, APageThatFailedIsNotReadAheadAgain)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to serve a medium through FUSE and attach a loop device";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The counts as the last failed read left them: they need no unmount.
    const QString stats = dir.filePath(QStringLiteral("live.json"));
    const QByteArray bytes = CardBytes(1 << 20);
    {
        QString why;
        ServedMedium medium(bytes, 0, 512, &why, {QStringLiteral("--stats-live"), stats});
        ASSERT_FALSE(medium.ImagePath().isEmpty()) << why.toStdString();
        AttachedLoop loop(medium.ImagePath(), {"-r", "--direct-io=off"});
        ASSERT_FALSE(loop.Device().isEmpty()) << "no loop device could be attached";
        FileSectorSource gate;
        char sector[512];
        EXPECT_EQ(gate.ReadAt(loop.Device(), 0, sector, sizeof sector), -1);
        EXPECT_EQ(gate.ReadUncached(loop.Device(), 0, sector, sizeof sector), -1);
        // The sectors beside it, past the cache; then the sectors after its
        // page, onwards from it and back towards it.
        for (const quint64 at : {512, 1024, 3584})
            EXPECT_EQ(gate.ReadUncached(loop.Device(), at, sector, sizeof sector), 512) << "at " << at;
        for (const quint64 at : {4096, 4608, 65536, 12288, 8192, 6144, 4096})
            EXPECT_EQ(gate.ReadAt(loop.Device(), at, sector, sizeof sector), 512) << "at " << at;
        EXPECT_EQ(QByteArray(sector, 512), bytes.mid(4096, 512));
    }
    QFile f(stats);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the medium wrote no stats";
    const QJsonObject counted = QJsonDocument::fromJson(f.readAll()).object();
    ASSERT_TRUE(counted.contains(QStringLiteral("failed_ranges")));
    // The read through the cache (the kernel reads the page, and once more
    // to report the failure) and the one past it.
    EXPECT_LE(counted.value(QStringLiteral("failed_ranges")).toInt(), 3);
}

// A found file's data with two bad sectors in it, read as a save reads it
// (past the cache, a piece at a time): the medium fails the piece once and
// each bad sector once. Through the cache the kernel reads the page that
// failed and then again to report it, so the same area cost four.
TEST(PageCacheLoopDevice, TwoBadSectorsInAFilesDataCostThreeFailedReads)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to serve a medium through FUSE and attach a loop device";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString stats = dir.filePath(QStringLiteral("live.json"));
    constexpr quint64 Bad = 300 * 1024 + 1024; // the third and fourth sectors of a page
    const QByteArray bytes = CardBytes(2 << 20);
    {
        QString why;
        ServedMedium medium(bytes, Bad, Bad + 1024, &why, {QStringLiteral("--stats-live"), stats});
        ASSERT_FALSE(medium.ImagePath().isEmpty()) << why.toStdString();
        AttachedLoop loop(medium.ImagePath(), {"-r", "--direct-io=off"});
        ASSERT_FALSE(loop.Device().isEmpty()) << "no loop device could be attached";
        auto gate = std::make_shared<FileSectorSource>();
        // The walk read the card through the cache before the save.
        char sector[512];
        ASSERT_EQ(gate->ReadAt(loop.Device(), 0, sector, sizeof sector), 512);
        RobustReader::BeginNewWork();
        const RobustReader reader = RobustReader::ForSource(gate, loop.Device(), 512);
        QByteArray out(1 << 20, '\x55');
        const RobustReader::Result r =
            reader.Read(0, out.data(), size_t(out.size()), {}, RobustReader::Ask::PastCache);
        EXPECT_FALSE(r.SourceLost);
        EXPECT_EQ(r.FailedUnits, 2u);
        QByteArray want = bytes.left(out.size());
        want.replace(int(Bad), 1024, QByteArray(1024, '\0'));
        EXPECT_EQ(out, want);
        gate->Forget(QString());
    }
    QFile f(stats);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the medium wrote no stats";
    const QJsonObject counted = QJsonDocument::fromJson(f.readAll()).object();
    EXPECT_EQ(counted.value(QStringLiteral("failed_ranges")).toInt(), 3);
}

// The same two bad sectors met first by a walk's small reads that follow
// one another (the first clusters of files, a parser's blocks), then by the
// sweep's chunk over the area, then by the save of the file: the medium
// fails the one request that met them and each bad sector once. Through the
// cache each of those reads that met the area cost the kernel's two reads
// of the page that failed, and the sectors of the next page again: five
// and six failed reads, where a card reader takes a second or more for each.
TEST(PageCacheLoopDevice, TwoBadSectorsMetFirstByAWalksSmallReadsCostThreeFailedReads)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to serve a medium through FUSE and attach a loop device";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString stats = dir.filePath(QStringLiteral("live.json"));
    constexpr quint64 Bad = 300 * 1024 + 3584; // the last sector of a page and the first of the next
    const QByteArray bytes = CardBytes(2 << 20);
    QByteArray want = bytes;
    want.replace(int(Bad), 1024, QByteArray(1024, '\0'));
    int before = 0;
    {
        QString why;
        ServedMedium medium(bytes, Bad, Bad + 1024, &why, {QStringLiteral("--stats-live"), stats});
        ASSERT_FALSE(medium.ImagePath().isEmpty()) << why.toStdString();
        AttachedLoop loop(medium.ImagePath(), {"-r", "--direct-io=off"});
        ASSERT_FALSE(loop.Device().isEmpty()) << "no loop device could be attached";
        // The system's own look at a new disk (udev's probe) reads it too:
        // only this reader's failed reads are counted.
        if (!Tool("udevadm").isEmpty())
            RunTool(Tool("udevadm"), {"settle", "--timeout=30"});
        before = FailedRanges(stats);
        auto gate = std::make_shared<FileSectorSource>();
        RobustReader::BeginNewWork();
        const RobustReader reader = RobustReader::ForSource(gate, loop.Device(), 512);
        QByteArray sector(512, '\x55');
        for (quint64 at = 256 * 1024; at < 512 * 1024; at += 1536) {
            reader.Read(at, sector.data(), size_t(sector.size()));
            ASSERT_EQ(sector, want.mid(int(at), 512)) << "at " << at;
        }
        QByteArray chunk(1 << 20, '\x55');
        const RobustReader::Result r = reader.Read(0, chunk.data(), size_t(chunk.size()));
        EXPECT_EQ(r.FailedUnits, 2u);
        EXPECT_EQ(chunk, want.left(chunk.size()));
        QByteArray file(64 * 1024, '\x55');
        reader.Read(Bad - 4096, file.data(), size_t(file.size()), {}, RobustReader::Ask::PastCache);
        EXPECT_EQ(file, want.mid(int(Bad) - 4096, file.size()));
        gate->Forget(QString());
    }
    ASSERT_TRUE(QFileInfo::exists(stats)) << "the medium wrote no stats";
    EXPECT_EQ(FailedRanges(stats) - before, 3);
}
