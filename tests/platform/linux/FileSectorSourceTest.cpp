#include "platform/linux/FileSectorSource.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

TEST(FileSectorSource, KeepsOneDescriptorPerPathAndDropsFailedOnes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString a = dir.filePath(QStringLiteral("a.img"));
    const QString b = dir.filePath(QStringLiteral("b.img"));
    for (const QString &p : {a, b}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    FileSectorSource source;
    char buf[512];
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(source.ReadAt(a, quint64(i) * 256, buf, sizeof buf), 512);
        EXPECT_EQ(source.ReadAt(b, 0, buf, sizeof buf), 512);
    }
    EXPECT_EQ(source.OpenCount(), 2);
    source.Forget(a);
    EXPECT_EQ(source.OpenCount(), 1);
    source.Forget(QString());
    EXPECT_EQ(source.OpenCount(), 0);

    // Asking a path's smallest read past the cache keeps nothing open: a
    // reader made for a device must not hold it (a loop device so held
    // could not be detached, a card's reader not let go).
    EXPECT_EQ(source.UncachedUnit(a), 512u);
    EXPECT_EQ(source.OpenCount(), 0);

    // A folder opens read-only but cannot be read: the descriptor is not kept.
    EXPECT_EQ(source.ReadAt(dir.path(), 0, buf, sizeof buf), -1);
    EXPECT_EQ(source.OpenCount(), 0);

    EXPECT_EQ(source.ReadAt(a, 4096, buf, sizeof buf), 0);
    EXPECT_EQ(source.ReadAt(a, ~0ull, buf, sizeof buf), 0);
    EXPECT_EQ(source.ReadAt(a, 0, buf, 0), 0);
    EXPECT_EQ(source.ReadAt(dir.filePath(QStringLiteral("none")), 0, buf, 0), -1);
}

namespace {

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Puts a new file (a new inode) at path, as a node made again would be.
void ReplaceFile(const QString &path, const QByteArray &bytes)
{
    const QString next = path + QStringLiteral(".next");
    WriteFile(next, bytes);
    ASSERT_EQ(::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()), 0);
}

constexpr qint64 SparseImageMiB = 1 << 20;

// A sparse image of 6 MiB: 4 KiB of data at its start, 1 MiB of data at
// 3 MiB, holes between and up to the end; its bytes as a plain read gives
// them in *whole.
void WriteSparseImage(const QString &path, QByteArray *whole)
{
    constexpr qint64 MiB = SparseImageMiB;
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(QByteArray(4096, 'a')), 4096);
        ASSERT_TRUE(f.seek(3 * MiB));
        ASSERT_EQ(f.write(QByteArray(MiB, 'b')), MiB);
        ASSERT_TRUE(f.resize(6 * MiB)); // a hole at the end
    }
    QFile plain(path);
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    *whole = plain.readAll();
    ASSERT_EQ(whole->size(), 6 * MiB);
}

} // namespace

// A kept descriptor is checked against its path at once when its file was
// unlinked (removed or replaced), when its last check is old (a link at the
// path pointed elsewhere), on every probe of no bytes and after every short
// or failed read; between checks, reads go straight to the descriptor.
TEST(FileSectorSource, ChecksAReplacedOrRemovedPathOnItsOwnTimes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString a = dir.filePath(QStringLiteral("a.img"));
    const QString b = dir.filePath(QStringLiteral("b.img"));
    const QString path = dir.filePath(QStringLiteral("disk"));
    WriteFile(a, QByteArray(1024, 'a'));
    WriteFile(b, QByteArray(1024, 'b'));
    ASSERT_TRUE(QFile::link(a, path));
    qint64 now = 1000;
    FileSectorSource source([&now] { return now; });
    char buf[512];
    ASSERT_EQ(source.ReadAt(path, 0, buf, sizeof buf), 512);
    EXPECT_EQ(buf[0], 'a');

    // The link points elsewhere: the old descriptor serves until its check is due.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::link(b, path));
    now += FileSectorSource::RevalidateMs - 1;
    ASSERT_EQ(source.ReadAt(path, 0, buf, sizeof buf), 512);
    EXPECT_EQ(buf[0], 'a');
    now += 1;
    ASSERT_EQ(source.ReadAt(path, 0, buf, sizeof buf), 512);
    EXPECT_EQ(buf[0], 'b');

    // The file itself replaced: seen at once.
    ReplaceFile(b, QByteArray(1024, 'c'));
    ASSERT_EQ(source.ReadAt(path, 0, buf, sizeof buf), 512);
    EXPECT_EQ(buf[0], 'c');

    // Replaced by a longer file while the old one keeps another link: the
    // short read through the old descriptor checks at once and reads the new one.
    ASSERT_EQ(source.ReadAt(a, 0, buf, sizeof buf), 512);
    const QString keep = a + QStringLiteral(".keep");
    ASSERT_EQ(::link(QFile::encodeName(a).constData(), QFile::encodeName(keep).constData()), 0);
    ReplaceFile(a, QByteArray(2048, 'd'));
    ASSERT_EQ(source.ReadAt(a, 1536, buf, sizeof buf), 512);
    EXPECT_EQ(buf[0], 'd');
    EXPECT_EQ(source.OpenCount(), 2);

    // Removed: a probe of no bytes says so at once and drops the descriptor;
    // so does a read.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(source.ReadAt(path, 0, buf, 0), -1);
    EXPECT_EQ(source.OpenCount(), 1);
    WriteFile(path, QByteArray(1024, 'e'));
    ASSERT_EQ(source.ReadAt(path, 0, buf, sizeof buf), 512);
    EXPECT_EQ(buf[0], 'e');
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(source.ReadAt(path, 0, buf, sizeof buf), -1);
    EXPECT_EQ(source.OpenCount(), 1);

    // A clock that goes back counts as a check due.
    ASSERT_TRUE(QFile::link(b, path));
    ASSERT_EQ(source.ReadAt(path, 0, buf, sizeof buf), 512);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::link(a, path));
    now -= 10;
    ASSERT_EQ(source.ReadAt(path, 0, buf, sizeof buf), 512);
    EXPECT_EQ(buf[0], 'd');
}

// A sparse image reads as the same bytes as a plain read gives, whether a
// range lies in a hole, begins in one and runs into data, or runs into the
// hole at the file's end.
TEST(FileSectorSource, ReadsHolesOfASparseFileAsZeros)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("sparse.img"));
    constexpr qint64 MiB = SparseImageMiB;
    QByteArray whole;
    ASSERT_NO_FATAL_FAILURE(WriteSparseImage(path, &whole));
    const qint64 size = whole.size();

    FileSectorSource source;
    const struct
    {
        qint64 offset;
        qint64 count;
    } cases[] = {
        {0, MiB},                 // data, then a hole
        {MiB, MiB},               // all hole
        {2 * MiB + 4096, MiB},    // hole into data
        {3 * MiB + 512, 2 * MiB}, // data into the hole at the end
        {5 * MiB, 2 * MiB},       // the end's hole, cut at the end
        {size - 100, MiB},        // the last bytes
        {size, MiB},              // at the end
        {size + MiB, MiB},        // past it
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.offset);
        QByteArray got(int(c.count), 'x');
        const qint64 n = source.ReadAt(path, quint64(c.offset), got.data(), size_t(c.count));
        const QByteArray want = whole.mid(c.offset, c.count);
        ASSERT_EQ(n, want.size());
        EXPECT_TRUE(got.left(int(n)) == want);
    }
}

// The stretches a sparse image's data lies in: every byte before a stretch
// (from where the question starts) is a zero, every byte that is not a zero
// lies in one, and past the end nothing is left. A device node cannot tell.
TEST(FileSectorSource, FindsTheDataOfASparseFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("sparse.img"));
    constexpr qint64 MiB = SparseImageMiB;
    QByteArray whole;
    ASSERT_NO_FATAL_FAILURE(WriteSparseImage(path, &whole));
    const qint64 size = whole.size();

    FileSectorSource source;
    for (const qint64 from : {qint64(0), qint64(100), MiB, 3 * MiB + 512, 4 * MiB}) {
        SCOPED_TRACE(from);
        QByteArray covered(int(size), 0); // 1 where a stretch lies
        quint64 at = quint64(from);
        int stretches = 0;
        while (at < quint64(size)) {
            quint64 start = 0;
            quint64 end = 0;
            ASSERT_TRUE(source.FindData(path, at, &start, &end));
            ASSERT_GE(start, at);
            const quint64 zerosEnd = qMin<quint64>(start, quint64(size));
            const auto first = whole.constBegin();
            const auto nonZero = std::find_if(first + qsizetype(at), first + qsizetype(zerosEnd),
                                              [](char b) { return b != 0; });
            ASSERT_EQ(nonZero - first, qsizetype(zerosEnd)) << "a byte before the data is not a zero";
            if (start == ~quint64(0)) {
                EXPECT_EQ(end, ~quint64(0));
                break;
            }
            ASSERT_GT(end, start);
            ASSERT_LE(end, quint64(size));
            std::fill(covered.begin() + qsizetype(start), covered.begin() + qsizetype(end), char(1));
            at = end;
            ASSERT_LT(++stretches, 1000);
        }
        qint64 uncovered = -1;
        for (qint64 i = from; i < size && uncovered < 0; ++i)
            if (whole[i] != 0 && covered[i] != 1)
                uncovered = i;
        EXPECT_EQ(uncovered, -1) << "a byte that is not a zero lies in no stretch";
    }
    // Where the file system keeps holes, the stretches are the written ones.
    quint64 start = 0;
    quint64 end = 0;
    ASSERT_TRUE(source.FindData(path, 0, &start, &end));
    if (end < quint64(3 * MiB)) {
        EXPECT_EQ(start, 0u);
        ASSERT_TRUE(source.FindData(path, end, &start, &end));
        EXPECT_EQ(start, quint64(3 * MiB));
        EXPECT_EQ(end, quint64(4 * MiB));
        ASSERT_TRUE(source.FindData(path, 5 * MiB, &start, &end));
        EXPECT_EQ(start, ~quint64(0));
    }
    ASSERT_TRUE(source.FindData(path, quint64(size) + 1, &start, &end));
    EXPECT_EQ(start, ~quint64(0));

    EXPECT_FALSE(source.FindData(QStringLiteral("/dev/zero"), 0, &start, &end));
    EXPECT_FALSE(source.FindData(dir.filePath(QStringLiteral("missing.img")), 0, &start, &end));
}

// A read past the cache gives the file's bytes wherever it lies: with O_DIRECT
// on a file system that takes it, after dropping cached pages on one that
// refuses it (tmpfs); an unaligned range, a short end and a removed file too.
TEST(FileSectorSource, ReadsPastTheCacheOnEveryFileSystem)
{
    QByteArray bytes(3 * 4096 + 100, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 13 + i / 4096);
    for (const QString &base : {QDir::tempPath(), QStringLiteral("/dev/shm"), QDir::currentPath()}) {
        QTemporaryDir dir(base + QStringLiteral("/uncached-XXXXXX"));
        if (!dir.isValid())
            continue;
        SCOPED_TRACE(base.toStdString());
        const QString path = dir.filePath(QStringLiteral("u.img"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        FileSectorSource source;
        QByteArray out(5000, 'z');
        EXPECT_EQ(source.ReadUncached(path, 0, out.data(), 4096), 4096);
        EXPECT_EQ(out.left(4096), bytes.left(4096));
        EXPECT_EQ(source.ReadUncached(path, 1000, out.data(), 5000), 5000);
        EXPECT_EQ(out, bytes.mid(1000, 5000));
        EXPECT_EQ(source.ReadUncached(path, 3 * 4096, out.data(), 5000), 100);
        EXPECT_EQ(out.left(100), bytes.mid(3 * 4096, 100));
        EXPECT_EQ(source.ReadUncached(path, 4 * 4096, out.data(), 512), 0);
        QFile::remove(path);
        EXPECT_EQ(source.ReadUncached(path, 0, out.data(), 512), -1);
    }
}

// A file is told from another put at its path, or from itself at another
// size; a missing path holds no medium; a device node is told by its number.
TEST(FileSectorSource, TellsOneMediumFromAnother)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("card.img"));
    WriteFile(path, QByteArray(8192, 'a'));
    FileSectorSource source;
    EXPECT_TRUE(source.ReadsThroughCache(path));
    SourceMedium first, again;
    ASSERT_TRUE(source.IdentifyMedium(path, &first));
    EXPECT_TRUE(first.Present);
    EXPECT_EQ(first.Bytes, 8192u);
    ASSERT_TRUE(source.IdentifyMedium(path, &again));
    EXPECT_EQ(again, first);

    SourceMedium replaced, resized, missing, node;
    ReplaceFile(path, QByteArray(8192, 'b'));
    ASSERT_TRUE(source.IdentifyMedium(path, &replaced));
    EXPECT_TRUE(replaced.Present);
    EXPECT_NE(replaced, first);
    WriteFile(path, QByteArray(512, 'c')); // the same file, cut short
    ASSERT_TRUE(source.IdentifyMedium(path, &resized));
    EXPECT_EQ(resized.Bytes, 512u);
    EXPECT_NE(resized, replaced);
    ASSERT_TRUE(source.IdentifyMedium(dir.filePath(QStringLiteral("none.img")), &missing));
    EXPECT_FALSE(missing.Present);
    ASSERT_TRUE(source.IdentifyMedium(QStringLiteral("/dev/null"), &node));
    EXPECT_TRUE(node.Present);
    EXPECT_NE(node.Device, 0u);
}
