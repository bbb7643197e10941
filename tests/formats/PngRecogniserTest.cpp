#include "MemoryDevice.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

using namespace TestBytes;

namespace {

const int kPng = 21;
const QByteArray kSignature("\x89PNG\r\n\x1A\n", 8);

quint32 Crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : bytes) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray Chunk(const char *type, const QByteArray &data)
{
    const QByteArray body = QByteArray(type, 4) + data;
    return U32(quint32(data.size()), true) + body + U32(Crc32(body), true);
}

QByteArray Ihdr(quint32 w, quint32 h)
{
    return Chunk("IHDR", U32(w, true) + U32(h, true) + QByteArray("\x08\x02\x00\x00\x00", 5));
}

QByteArray Text(const char *keyword, const QByteArray &text)
{
    return Chunk("tEXt", QByteArray(keyword) + '\0' + text);
}

const QByteArray kEnd = Chunk("IEND", QByteArray());

Parsed ParseBytes(const QByteArray &bytes, bool *abort = nullptr)
{
    MemoryDevice d;
    d.bytes = bytes;
    return ParseWith(kPng, d, 0, abort);
}

} // namespace

TEST(PngRecogniser, RealFiles)
{
    const struct { const char *file; const char *name; } cases[] = {
        // exiftool writes the standard keyword "Creation Time", which is not
        // the one looked for; the source text is taken.
        {"picture.png", "Fixture Scanner(160x128)"},
        // Texts behind the image data: the file reaches its end chunk.
        {"picture_late_text.png", "(48x32)"},
    };
    for (const auto &c : cases) {
        const QByteArray file = ReadFixture(QStringLiteral("media/") + c.file);
        ASSERT_FALSE(file.isEmpty()) << c.file;
        MemoryDevice d;
        d.bytes = Filler(1024, 2) + file + Filler(3000, 3);
        const Parsed p = ParseWith(kPng, d, 2);
        ASSERT_TRUE(p.ok) << c.file;
        EXPECT_EQ(p.record.Size, quint64(file.size())) << c.file;
        EXPECT_EQ(p.record.Preview1Length, quint32(file.size()));
        EXPECT_EQ(p.info, QString::fromLatin1(c.name)) << c.file;
    }
}

TEST(PngRecogniser, TextsBeforeTheImageDataNameTheFile)
{
    const struct { QByteArray date; const char *name; const char *digits; } cases[] = {
        {"2010:01:05 10:23:45", "(Jan 05, 2010 10-23 AM)Scanner X(640x480)", "20100105102345"},
        {"5 Jan 2010", "()Scanner X(640x480)", "5Jan2010"},
    };
    for (const auto &c : cases) {
        const QByteArray file = kSignature + Ihdr(640, 480) + Text("CreationTime", c.date)
                                + Text("Source", "Scanner X") + Chunk("IDAT", QByteArray(100, 'd')) + kEnd;
        const Parsed p = ParseBytes(file + Filler(600));
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.record.Size, quint64(file.size()));
        EXPECT_EQ(p.info, QString::fromLatin1(c.name));
        EXPECT_EQ(p.record.DateText, QByteArray(c.digits));
    }
    // Empty texts, other keywords and sizes out of range name nothing.
    const QByteArray file = kSignature + Ihdr(10000, 5) + Text("CreationTime", "") + Text("Author", "me")
                            + Chunk("IDAT", QByteArray(10, 'd')) + kEnd;
    const Parsed p = ParseBytes(file);
    ASSERT_TRUE(p.ok);
    EXPECT_TRUE(p.info.isEmpty());
}

TEST(PngRecogniser, ImageDataChainsAndWhatFollowsThem)
{
    const QByteArray head = kSignature + Ihdr(8, 8);
    const QByteArray idat = Chunk("IDAT", QByteArray(3000, 'a')), empty = Chunk("IDAT", QByteArray());
    // Several chunks, empty ones among them (an empty chunk must not bring
    // the scan back to itself).
    for (const QByteArray &data : {idat, idat + idat + idat, empty + empty + idat, idat + empty, empty}) {
        const QByteArray file = head + data + kEnd;
        const Parsed p = ParseBytes(file + Filler(700));
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.record.Size, quint64(file.size()));
    }
    // Chunks behind the data are followed to the end chunk.
    QByteArray file = head + idat + Text("Comment", "late") + Chunk("tIME", QByteArray(7, '\x01')) + kEnd;
    Parsed p = ParseBytes(file + Filler(700));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(file.size()));
    // When that chain breaks, the file ends where an end chunk right behind
    // the data would have ended it.
    file = head + idat + QByteArray("\x00\x00\x00\x05t#Xt", 8) + Filler(50);
    p = ParseBytes(file + Filler(700));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(head.size() + idat.size() + 12));
}

TEST(PngRecogniser, WithoutAnEndThereIsNoFile)
{
    const QByteArray head = kSignature + Ihdr(8, 8) + Chunk("IDAT", QByteArray(100, 'a'));
    EXPECT_FALSE(ParseBytes(head).ok);
    EXPECT_FALSE(ParseBytes(head.left(40)).ok);
    EXPECT_FALSE(ParseBytes(kSignature + Filler(200000)).ok);
    EXPECT_FALSE(ParseBytes(QByteArray("\x89PNX", 4) + head.mid(4) + kEnd).ok);
    // No image data within the first 10,485,760 positions.
    EXPECT_FALSE(ParseBytes(kSignature + Filler(10 << 20, 4) + Chunk("IDAT", "x") + kEnd).ok);
    // An image-data length that leads past the device.
    QByteArray far = kSignature + Ihdr(8, 8) + Chunk("IDAT", QByteArray(10, 'a')) + kEnd;
    far.replace(kSignature.size() + 25, 4, U32(0xFFFFFF00u, true));
    EXPECT_FALSE(ParseBytes(far).ok);
}

TEST(PngRecogniser, StopRequest)
{
    bool abort = true;
    const QByteArray file = kSignature + Ihdr(8, 8) + Chunk("IDAT", "x") + kEnd;
    EXPECT_FALSE(ParseBytes(file, &abort).ok);
}
