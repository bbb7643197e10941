/*
 * Builds small Matroska and Ogg files byte by byte and checks the size, name and date their
 * recognisers report. Element nests inside itself to make EBML trees, while Page wraps a packet
 * that VorbisComments or a test supplies. The pieces are joined into a file and handed to a parse
 * helper; ParseUncut serves where the declared size runs far past the device's end.
 */
#include "StreamVideoFiles.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

using namespace TestBytes;

namespace {

const int kMkv = 67, kOgm = 71;

// An EBML element with a one-byte size (data below 127 bytes) or an 8-byte
// size field.
QByteArray Element(const QByteArray &id, const QByteArray &data, bool longSize = false)
{
    // The top bit marks a one-byte size, so 8 data bytes give 0x88. A length of 127 must take the
    // long form, since 0xFF is EBML's unknown size.
    if (!longSize && data.size() < 127)
        return id + char(0x80 | data.size()) + data;
    // The 01 marker is followed by seven big-endian bytes, three zeros and the 32-bit length: 3000
    // becomes 01 00 00 00 00 00 0B B8.
    QByteArray size = QByteArray::fromHex("01") + U32(0, true).mid(1) + U32(quint32(data.size()), true);
    return id + size + data;
}

const QByteArray kEbml = QByteArray::fromHex("1A45DFA3");
const QByteArray kSegment = QByteArray::fromHex("18538067");
const QByteArray kInfo = QByteArray::fromHex("1549A966");
const QByteArray kCluster = QByteArray::fromHex("1F43B675");

QByteArray Header()
{
    return Element(kEbml, Element(QByteArray::fromHex("4282"), "matroska"));
}

// An Ogg page of one packet (below 255 bytes).
QByteArray Page(const QByteArray &packet, quint32 serial = 7)
{
    // The explicit length keeps the NUL version byte, which would otherwise end the string.
    QByteArray p("OggS\0\2", 6);
    p += QByteArray(8, '\0') + U32(serial, false) + U32(0, false) + U32(0, false);
    p += char(1);
    // The single segment-table entry is the packet length; 255 would mean that the packet goes on,
    // hence the limit.
    p += char(packet.size());
    return p + packet;
}

QByteArray VorbisComments(const QByteArray &vendor, const QList<QByteArray> &comments)
{
    QByteArray c = QByteArray("\3vorbis") + U32(quint32(vendor.size()), false) + vendor
        + U32(quint32(comments.size()), false);
    for (const QByteArray &t : comments)
        c += U32(quint32(t.size()), false) + t;
    return c;
}

} // namespace

TEST(MkvOgmRecogniser, FfmpegFilesAreTakenWhole)
{
    const Parsed mkv = ParseWholeStream(kMkv, "clip.mkv");
    EXPECT_EQ(mkv.info, QStringLiteral("Fixture Clip"));
    ParseWholeStream(kOgm, "clip.ogv");
}

TEST(MkvOgmRecogniser, MatroskaIsSizedByItsSegment)
{
    const QByteArray info = Element(kInfo, Element(QByteArray::fromHex("2AD7B1"), U32(1000000, true))
                                               + Element(QByteArray::fromHex("7BA9"), "Holiday"));
    const QByteArray body = info + Element(kCluster, QByteArray(3000, '\x42'), true);
    const QByteArray file = Header() + Element(kSegment, body, true);
    const Parsed p = ParseStream(kMkv, file);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(file.size()));
    EXPECT_EQ(p.info, QStringLiteral("Holiday"));

    // No Info element: sized all the same, without a name.
    const QByteArray bare = Header() + Element(kSegment, Element(kCluster, QByteArray(300, 'x'), true), true);
    const Parsed b = ParseStream(kMkv, bare);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.record.Size, quint64(bare.size()));
    EXPECT_TRUE(b.info.isEmpty());

    // A Segment past 4 GiB keeps its whole size (cut by the device's end).
    QByteArray huge = Header() + kSegment + QByteArray::fromHex("0100000140000000") + info;
    const Parsed h = ParseUncut(kMkv, huge);
    ASSERT_TRUE(h.ok);
    // 16 header bytes, 4 of id and 8 of size, then 5 GiB; keeping only the low 32 bits would give
    // 1 GiB.
    EXPECT_EQ(h.record.Size, quint64(Header().size()) + 12 + 0x140000000ULL);

    // Something else behind the EBML header: no Matroska file.
    EXPECT_FALSE(ParseStream(kMkv, Header() + Element(kInfo, "x")).ok);
}

TEST(MkvOgmRecogniser, AnOpenSegmentEndsAfterItsLastWholeElement)
{
    const QByteArray clusters = Element(kCluster, QByteArray(700, 'a'), true) + Element(kCluster, QByteArray(900, 'b'), true);
    // A size field of all ones means unknown length in EBML, so the end has to come from the
    // clusters: 28 + 712 + 912 = 1652 bytes.
    const QByteArray file = Header() + kSegment + QByteArray::fromHex("01FFFFFFFFFFFFFF") + clusters;
    const Parsed p = ParseStream(kMkv, file);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(file.size()));
}

TEST(MkvOgmRecogniser, OggVideoIsWalkedPageByPage)
{
    const QByteArray theora = Page(QByteArray("\x80theora") + QByteArray(35, '\x01'));
    // Serial 8 against the video's 7 puts the comments in another logical stream, which the size
    // and the name must still take in.
    const QByteArray comments = Page(VorbisComments("Xiph.Org libVorbis I 20050304", {"ARTIST=Me", "TITLE=Trip"}), 8);
    const QByteArray data = Page(QByteArray(200, '\x05'));
    const QByteArray file = theora + comments + data;
    const Parsed p = ParseStream(kOgm, file);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(file.size()));
    // The date is the vendor string's last eight digits; with no time there it reads as midnight.
    EXPECT_EQ(p.info, QStringLiteral("Trip(Mar 04, 2005 12-00 AM)"));
    EXPECT_EQ(p.record.DateText, QByteArray("20050304"));

    // A vendor that is not the Xiph library names nothing.
    const QByteArray other = theora + Page(VorbisComments("Lavf", {"TITLE=Trip"}), 8) + data;
    const Parsed o = ParseStream(kOgm, other);
    ASSERT_TRUE(o.ok);
    EXPECT_TRUE(o.info.isEmpty());

    // Cut inside a page: measured to that page's end as declared.
    const Parsed cut = ParseStream(kOgm, file.left(file.size() - 50));
    ASSERT_TRUE(cut.ok);
    // 150 of the last packet's 200 bytes remain, but its segment table still says 200, so the size
    // stays 397.
    EXPECT_EQ(cut.record.Size, quint64(file.size()));

    // Audio alone is no video.
    EXPECT_FALSE(ParseStream(kOgm, Page(QByteArray("\1vorbis") + QByteArray(23, '\1')) + data).ok);
}

TEST(MkvOgmRecogniser, MatroskaPast4GiBIsSizedWhole)
{
    const quint64 segment = (5ULL << 30) + 12345;
    QByteArray head = Header() + kSegment + QByteArray::fromHex("01");
    // Seven bytes, highest first, complete the 8-byte size field begun by 01.
    for (int shift = 48; shift >= 0; shift -= 8)
        head += char((segment >> shift) & 0xFF);
    const quint64 end = quint64(head.size()) + segment;
    const Parsed p = ParseSparse(kMkv, {{0, head}}, end + 8192);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, end);
}
