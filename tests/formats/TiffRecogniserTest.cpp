#include "MemoryDevice.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

using namespace TestBytes;

namespace {

const int kTiff = 17;

// Value field of a SHORT stored in the entry: left-justified.
qint64 Short(quint16 v, bool be)
{
    return be ? qint64(v) << 16 : qint64(v);
}

IfdEntry Inline(quint16 tag, quint16 type, quint32 count, qint64 value)
{
    return IfdEntry{tag, type, count, QByteArray(), value};
}

// `tiff` padded with zeros to `end`, then filler.
Parsed ParseImage(QByteArray tiff, int end = 0)
{
    if (tiff.size() < end)
        tiff.append(QByteArray(end - tiff.size(), '\0'));
    MemoryDevice d;
    d.bytes = tiff + Filler(4096, 3);
    return ParseWith(kTiff, d);
}

} // namespace

TEST(TiffRecogniser, RealFilesInBothByteOrders)
{
    for (const char *name : {"picture_le.tif", "picture_be.tif"}) {
        const QByteArray file = ReadFixture(QStringLiteral("media/") + name);
        ASSERT_FALSE(file.isEmpty()) << name;
        for (quint32 sectorSize : {512u, 2048u}) {
            MemoryDevice d;
            d.sectorSize = sectorSize;
            d.bytes = Filler(int(sectorSize) * 2, 4) + file + Filler(9000, 8);
            const Parsed p = ParseWith(name[8] == 'l' ? 17 : 18, d, 2);
            ASSERT_TRUE(p.ok) << name;
            EXPECT_EQ(p.record.Size, quint64(file.size())) << name;
            EXPECT_EQ(p.record.Preview1Offset, 0u);
            EXPECT_EQ(p.record.Preview1Length, quint32(file.size()));
            // The date stands behind StripByteCounts in a sorted directory: not read.
            EXPECT_EQ(p.info, QStringLiteral("FX-200(48x32)")) << name;
            EXPECT_TRUE(p.record.DateText.isEmpty());
            EXPECT_EQ(p.skip, 1) << "a consistent TIFF is stepped over";
        }
    }
}

TEST(TiffRecogniser, OneStripBehindTheDirectory)
{
    for (bool be : {false, true}) {
        const int stripAt = 600, stripBytes = 300;
        const QByteArray tiff = Tiff({Inline(0x0100, 3, 1, Short(64, be)), Inline(0x0101, 3, 1, Short(40, be)),
                                      Inline(0x0111, 4, 1, stripAt), Inline(0x0117, 4, 1, stripBytes)},
                                     be);
        const Parsed p = ParseImage(tiff + QByteArray(stripAt - tiff.size() + stripBytes, '\x44'));
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.record.Size, quint64(stripAt + stripBytes));
        EXPECT_EQ(p.info, QStringLiteral("(64x40)"));
    }
}

TEST(TiffRecogniser, DirectoryBehindAStripAtEight)
{
    const int stripBytes = 200, ifd = 8 + stripBytes;
    const QByteArray tiff = Tiff({Inline(0x0100, 3, 1, 20), Inline(0x0101, 3, 1, 10), Inline(0x0111, 4, 1, 8),
                                  Inline(0x0117, 4, 1, stripBytes)},
                                 false, ifd);
    const Parsed p = ParseImage(tiff);
    ASSERT_TRUE(p.ok);
    // The directory ends the file: its count, four entries and its link.
    EXPECT_EQ(p.record.Size, quint64(ifd) + 2 + 12 * 4 + 4);
}

// A value written after the last directory (imagemagick puts the WhitePoint
// rationals there) belongs to the file: the size reaches every directory,
// out-of-line value and strip, whichever ends last.
TEST(TiffRecogniser, ValuesBehindTheLastDirectoryAreKept)
{
    const QByteArray file = ReadFixture(QStringLiteral("formats/tiff_trailing_values.tif"));
    ASSERT_GT(file.size(), 200);
    MemoryDevice d;
    d.bytes = file + Filler(4096, 5);
    const Parsed p = ParseWith(kTiff, d);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(file.size()));
    EXPECT_EQ(p.skip, 1);

    // The same made by hand: strip, directory, the last entry's values, and
    // the WhitePoint rationals of an earlier entry last of all.
    const QByteArray white = U32(313, false) + U32(1000, false) + U32(329, false) + U32(1000, false);
    const QByteArray primaries(48, '\x11');
    const int after = 8 + 100 + 2 + 12 * 4 + 4;
    const QByteArray tiff = Tiff({Inline(0x0111, 4, 1, 8), Inline(0x0117, 4, 1, 100),
                                  Inline(0x013E, 5, 2, after + primaries.size()), Inline(0x013F, 5, 6, after)},
                                 false, 108)
        + primaries + white;
    const Parsed q = ParseImage(tiff);
    ASSERT_TRUE(q.ok);
    EXPECT_EQ(q.record.Size, quint64(tiff.size()));
}

// A TIFF whose values run past the end of the range is cut there, not sized
// as if the range went on (and not stepped over: its structure does not hold).
TEST(TiffRecogniser, FilesEndWhereTheRangeEnds)
{
    const QByteArray tiff = Tiff({Inline(0x0111, 4, 1, 8), Inline(0x0117, 4, 1, 900000)}, false, 200);
    MemoryDevice d;
    d.bytes = tiff + Filler(1 << 20, 6);
    QString info;
    ParserContext ctx = d.Context(0, &info);
    ctx.bytesLeft = 4096;
    tagNTDIR record;
    char skip = 0;
    ASSERT_EQ(ParserTable::Run(kTiff, ctx, &record, &skip, 0), ParseOutcome::Accepted);
    EXPECT_EQ(record.Size, 4096u);
    EXPECT_EQ(skip, 0);
}

TEST(TiffRecogniser, CameraRawMarksAreRefused)
{
    const IfdEntry strips = Inline(0x0111, 4, 1, 100), counts = Inline(0x0117, 4, 1, 10);
    const struct { QList<IfdEntry> entries; bool ok; } cases[] = {
        {{Inline(0x014A, 4, 1, 0), strips, counts}, false},                          // SubIFDs
        {{strips, counts, Inline(0xC612, 1, 4, 0)}, false},                          // DNGVersion
        {{Inline(0x014A, 4, 1, 0), strips, counts, Inline(0x83BB, 4, 1, 0)}, true}, // SubIFDs then IPTC
        {{Inline(0x83BB, 4, 1, 0), Inline(0x014A, 4, 1, 0), strips, counts}, false},
    };
    for (const auto &c : cases) {
        const Parsed p = ParseImage(Tiff(c.entries, false), 200);
        EXPECT_EQ(p.ok, c.ok);
        if (!c.ok) {
            EXPECT_TRUE(p.info.isEmpty());
        }
    }
}

TEST(TiffRecogniser, TextsBeforeStripByteCountsNameTheFile)
{
    for (bool be : {false, true}) {
        const QByteArray tiff = Tiff({{0x010D, 2, 13, QByteArray("NEW0001.tiff\0", 13)},
                                      {0x0132, 2, 20, QByteArray("2010:01:05 10:23:45\0", 20)},
                                      {0x0110, 2, 7, QByteArray("FX-200\0", 7)},
                                      Inline(0x0100, 3, 1, Short(640, be)), Inline(0x0101, 3, 1, Short(480, be)),
                                      Inline(0x0111, 4, 1, 1000), Inline(0x0117, 4, 1, 50)},
                                     be);
        const Parsed p = ParseImage(tiff, 1050);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.info, QStringLiteral("NEW0001(Jan 05, 2010 10-23 AM)FX-200(640x480)"));
        EXPECT_EQ(p.record.DateText, QByteArray("20100105102345"));
    }
    // A document name not starting "NEW" names nothing.
    const QByteArray plain = Tiff({{0x010D, 2, 6, QByteArray("Scan1\0", 6)}, Inline(0x0111, 4, 1, 1000),
                                   Inline(0x0117, 4, 1, 50)},
                                  false);
    const Parsed p = ParseImage(plain, 1050);
    ASSERT_TRUE(p.ok);
    EXPECT_TRUE(p.info.isEmpty());
}

TEST(TiffRecogniser, BigEndianLongWidthGivesNoDimensions)
{
    const QByteArray tiff = Tiff({Inline(0x0100, 4, 1, 640), Inline(0x0101, 4, 1, 480), Inline(0x0111, 4, 1, 300),
                                  Inline(0x0117, 4, 1, 50)},
                                 true);
    const Parsed p = ParseImage(tiff, 350);
    ASSERT_TRUE(p.ok);
    EXPECT_TRUE(p.info.isEmpty());
}

TEST(TiffRecogniser, SeveralStripsReachTheLastOne)
{
    // Offsets 1000, 2000, 3000 and counts 500 each; the directory's last
    // value (the counts' offset) is small, so the first estimate is SO + SBC.
    QByteArray arrays = U32(1000, false) + U32(2000, false) + U32(3000, false) + U32(500, false)
                        + U32(500, false) + U32(500, false);
    const QByteArray tiff = Tiff({{0x0111, 4, 3, arrays.left(12)}, {0x0117, 4, 3, arrays.mid(12)}}, false);
    const Parsed p = ParseImage(tiff, 3500);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, 3500u);
}

TEST(TiffRecogniser, JpegPreviewStoredLast)
{
    const QByteArray jpeg = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(300, 'j') + QByteArray("\xFF\xD9", 2);
    const QByteArray tiff = Tiff({Inline(0x0111, 4, 1, 8), Inline(0x0117, 4, 1, 4), {0x9999, 7, quint32(jpeg.size()), jpeg}},
                                 false);
    const Parsed p = ParseImage(tiff);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(tiff.size()));
    EXPECT_EQ(p.record.Preview1Offset, quint64(tiff.indexOf(jpeg)));
    EXPECT_EQ(p.record.Preview1Length, quint32(jpeg.size()));

    // Without its end marker the JPEG is no preview.
    const QByteArray cut = jpeg.left(200);
    const QByteArray open = Tiff({Inline(0x0111, 4, 1, 8), Inline(0x0117, 4, 1, 4), {0x9999, 7, quint32(cut.size()), cut}},
                                 false);
    const Parsed q = ParseImage(open);
    ASSERT_TRUE(q.ok);
    EXPECT_EQ(q.record.Preview1Offset, 0u);
    EXPECT_EQ(q.record.Preview1Length, quint32(q.record.Size));
}

// Next-directory links that come back to a directory already walked end the
// walk instead of going round for ever.
TEST(TiffRecogniser, DirectoryCyclesEnd)
{
    for (bool self : {true, false}) {
        const quint32 ifd1 = 600;
        QByteArray tiff = Tiff({Inline(0x0111, 4, 1, 40), Inline(0x0117, 4, 1, 20)}, false, 8, ifd1);
        tiff.append(QByteArray(int(ifd1) - tiff.size(), '\0'));
        // IFD1: one StripByteCounts entry, next = itself or IFD0.
        tiff += U16(1, false) + U16(0x0117, false) + U16(4, false) + U32(1, false) + U32(70, false)
                + U32(self ? ifd1 : 8, false);
        const Parsed p = ParseImage(tiff);
        ASSERT_TRUE(p.ok) << self;
        // The last directory ends the file; the chain never ends, so the
        // file is not stepped over.
        EXPECT_EQ(p.record.Size, quint64(ifd1) + 2 + 12 + 4) << self;
        EXPECT_EQ(p.skip, 0) << self;
    }
}

TEST(TiffRecogniser, DamagedAndTruncatedFilesEndCleanly)
{
    EXPECT_FALSE(ParseImage(QByteArray("II*\0", 4) + U32(0x7FFFFFF0, false)).ok); // IFD0 past the end
    EXPECT_FALSE(ParseImage(QByteArray("IX*\0", 4) + U32(8, false)).ok);
    // A directory with no StripByteCounts runs off its buffer: size 0.
    EXPECT_FALSE(ParseImage(Tiff({Inline(0x0100, 3, 1, 5)}, false)).ok);
    // Entry counts of every sign over garbage.
    for (quint16 n : {quint16(0), quint16(1), quint16(0x7FFF), quint16(0x8000), quint16(0xFFFF)}) {
        QByteArray tiff = QByteArray("MM\0*", 4) + U32(8, true) + U16(n, true) + Filler(3000, n);
        ParseImage(tiff);
    }
    const QByteArray file = ReadFixture(QStringLiteral("media/picture_le.tif"));
    ASSERT_FALSE(file.isEmpty());
    for (int cut : {8, 100, 1000, 4000, int(file.size()) - 1}) {
        MemoryDevice d;
        d.bytes = file.left(cut);
        ParseWith(kTiff, d);
    }
    MemoryDevice d;
    d.bytes = file;
    bool abort = true;
    EXPECT_FALSE(ParseWith(kTiff, d, 0, &abort).ok);
}
