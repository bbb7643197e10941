/*
 * Checks that the GIF recogniser finds a file's end from its blocks, whatever bytes come behind
 * the trailer. The inputs are a fixture, an animation made on the spot by the convert tool, and
 * the 45-byte picture of SmallGif, whole, altered or cut. ParseBytes puts just the given bytes on
 * a MemoryDevice, so the device ends where they end; the tests of damaged files depend on that,
 * and callers add trailing bytes themselves.
 */
#include "MemoryDevice.h"
#include "TestBytes.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace TestBytes;

namespace {

const int kGif = 20;

// A one-image GIF without a global colour table.
QByteArray SmallGif(quint16 w, quint16 h)
{
    // Explicit lengths keep the zero bytes at which a plain C string would end. The flag byte is
    // 0, so no global table follows the 13-byte header.
    QByteArray g = QByteArray("GIF89a", 6) + U16(w, false) + U16(h, false) + QByteArray("\x00\x00\x00", 3);
    g += QByteArray("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8);                          // graphic control
    // 0x80 sets the local table bit with size bits of 0: 2 entries of 3 bytes, the 6 bytes added
    // next.
    g += QByteArray("\x2C\x00\x00\x00\x00", 5) + U16(w, false) + U16(h, false) + '\x80'; // local table of 2
    g += QByteArray("\x00\x00\x00\xFF\xFF\xFF", 6);
    g += QByteArray("\x02\x04\x84\x8F\x09\x05\x00", 7);                               // code size, data, end
    return g + '\x3B';
}

Parsed ParseBytes(const QByteArray &bytes)
{
    MemoryDevice d;
    d.bytes = bytes;
    return ParseWith(kGif, d);
}

} // namespace

TEST(GifRecogniser, RealFile)
{
    const QByteArray file = ReadFixture(QStringLiteral("media/picture.gif"));
    ASSERT_FALSE(file.isEmpty());
    for (const QByteArray &after : {QByteArray(600, '\0'), Filler(600, 7)}) {
        MemoryDevice d;
        // One 512-byte sector of filler puts the file at sector 1, so its size must count from
        // there and not from the device's start.
        d.bytes = Filler(512, 1) + file + after;
        const Parsed p = ParseWith(kGif, d, 1);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.record.Size, quint64(file.size()));
        EXPECT_EQ(p.record.Preview1Length, quint32(file.size()));
        EXPECT_EQ(p.info, QStringLiteral("(48x32)"));
    }
}

// Every frame of an animation belongs to the file.
TEST(GifRecogniser, AnimationMadeByImagemagick)
{
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty())
        GTEST_SKIP() << "imagemagick is not installed";
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("anim.gif"));
    QProcess p;
    p.start(convert, {QStringLiteral("-delay"), QStringLiteral("10"), QStringLiteral("-size"), QStringLiteral("40x30"),
                      QStringLiteral("xc:red"), QStringLiteral("xc:green"), QStringLiteral("xc:blue"),
                      QStringLiteral("-comment"), QStringLiteral("three frames"), QStringLiteral("-loop"),
                      QStringLiteral("0"), out});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray file = f.readAll();
    const Parsed r = ParseBytes(file + Filler(1000));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.record.Size, quint64(file.size()));
    EXPECT_EQ(r.info, QStringLiteral("(40x30)"));
}

TEST(GifRecogniser, WithoutGlobalTableAndWhateverFollowsTheTrailer)
{
    const QByteArray file = SmallGif(3, 2);
    for (const QByteArray &after : {QByteArray(10, '\0'), QByteArray("\x01\x02", 2), Filler(100)}) {
        const Parsed p = ParseBytes(file + after);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.record.Size, quint64(file.size()));
        EXPECT_EQ(p.info, QStringLiteral("(3x2)"));
    }
    // A width of 0 or of 10000 gives no dimensions in the info text.
    EXPECT_EQ(ParseBytes(SmallGif(0, 7)).info, QString());
    EXPECT_EQ(ParseBytes(SmallGif(10000, 7)).info, QString());
    EXPECT_FALSE(ParseBytes(QByteArray("GIF88a") + SmallGif(3, 2).mid(6)).ok);
}

TEST(GifRecogniser, DamagedFilesGiveTheSizeReached)
{
    // Garbage behind the header: the walk stops at once.
    Parsed p = ParseBytes(QByteArray("GIF87a\x10\x00\x10\x00\x00\x00\x00", 13) + Filler(3000));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, 13u);
    // A global colour table that runs past the device: the file ends with it.
    p = ParseBytes(QByteArray("GIF89a\x10\x00\x10\x00\x87\x00\x00", 13) + Filler(100));
    ASSERT_TRUE(p.ok);
    // Flags 0x87 announce 256 entries of 3 bytes, 768 in all, but only 100 bytes follow the
    // header: 13 + 100 = 113.
    EXPECT_EQ(p.record.Size, 113u);
    EXPECT_EQ(p.skip, 0);
    // A sub-block chain without its terminator up to the end of the device.
    const QByteArray file = SmallGif(3, 2);
    // Keeps the first 38 bytes, through the code size, so the filler is read as sub-block lengths
    // and data.
    const QByteArray head = file.left(file.indexOf(QByteArray("\x02\x04\x84", 3)) + 1);
    p = ParseBytes(head + Filler(1 << 20, 11));
    ASSERT_TRUE(p.ok);
    EXPECT_GE(p.record.Size, quint64(head.size()));
    // A sub-block is at most a length byte and 255 data bytes, so the last one may pass the
    // device's end by no more than 256.
    EXPECT_LE(p.record.Size, quint64(head.size()) + (1 << 20) + 256);
    // Cut inside.
    for (int cut = 6; cut < file.size(); cut += 3) {
        p = ParseBytes(file.left(cut));
        EXPECT_TRUE(p.ok); // the header passed: true with the size reached
        EXPECT_LE(p.record.Size, quint64(file.size()));
    }
}
