/*
 * Builds small RealMedia files chunk by chunk and checks the size, info text and date that the
 * recogniser reports for them. ParseStream puts the bytes at sector 0 with noise behind them, so
 * the end of a file has to come from its chunk lengths and index chain, not from the end of the
 * device.
 */
#include "StreamVideoFiles.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

using namespace TestBytes;

namespace {

const int kRm = 59;

// The length field counts the 8 bytes of identifier and length as well as the fields.
QByteArray Chunk(const char *id, const QByteArray &fields)
{
    return QByteArray(id, 4) + U32(quint32(8 + fields.size()), true) + fields;
}

QByteArray Prop(quint32 durationMs)
{
    // version, then max/avg bit rates, packet sizes, packet count, duration.
    return Chunk("PROP", QByteArray(2 + 20, '\0') + U32(durationMs, true) + QByteArray(18, '\0'));
}

QByteArray DateProperty(const char *name, const QByteArray &value)
{
    return QByteArray(name) + QByteArray(4, '\0') + U16(quint16(value.size()), true) + value;
}

// An index is a 20-byte header plus 14 bytes an entry, so one entry makes 34 bytes and ten make
// 160. `next` is the byte offset of the following index, 0 in the last one.
QByteArray Index(quint32 entries, quint32 next)
{
    QByteArray fields = U16(0, true) + U32(entries, true) + U16(0, true) + U32(next, true);
    QByteArray c = QByteArray("INDX", 4) + U32(quint32(20 + 14 * entries), true) + fields;
    return c + QByteArray(14 * int(entries), '\x09');
}

} // namespace

TEST(RmRecogniser, FfmpegFileWithoutIndexEndsWithItsWholeDataChunk)
{
    ParseWholeStream(kRm, "clip.rm");
    // Its data cut short by a few packets: no file.
    const QByteArray file = StreamFixture("clip.rm");
    EXPECT_FALSE(ParseStream(kRm, file.left(file.size() - 1500)).ok);
}

TEST(RmRecogniser, IndexEndsTheFileAndPropertiesNameIt)
{
    const QByteArray head = Chunk(".RMF", QByteArray(10, '\0')) + Prop(192000)
        + Chunk("MDPR", QByteArray(40, '\0') + DateProperty("Creation Date", "2004/05/06 07:08:09")
                            + DateProperty("Modification Date", "2005:03:04 10:20:30"))
        + Chunk("DATA", QByteArray(5000, '\x33'));
    const QByteArray file = head + Index(10, 0);
    const Parsed p = ParseStream(kRm, file);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(head.size() + 160));
    // 192000 ms are 192 seconds, or 3 minutes 12.
    EXPECT_TRUE(p.info.startsWith(QStringLiteral("00-03-12("))) << qPrintable(p.info);
    // With both dates present the modification date is taken, reduced to its digits.
    EXPECT_EQ(p.record.DateText, QByteArray("20050304102030"));

    // Duration alone.
    const QByteArray plain = Chunk(".RMF", QByteArray(10, '\0')) + Prop(192000) + Index(0, 0);
    const Parsed d = ParseStream(kRm, plain);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.info, QStringLiteral("00-03-12"));

    // Cut before the index: no file.
    EXPECT_FALSE(ParseStream(kRm, head).ok);
}

TEST(RmRecogniser, IndexChainsRunForwardOnly)
{
    const QByteArray head = Chunk(".RMF", QByteArray(10, '\0')) + Chunk("DATA", QByteArray(100, '\0'));
    const int first = head.size();
    const QByteArray second = Index(2, 0);
    // The first index takes 34 bytes, so the second starts at first + 34.
    const QByteArray chained = head + Index(1, quint32(first + 34)) + second;
    const Parsed p = ParseStream(kRm, chained);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(chained.size()));

    // An index pointing at itself ends the walk there.
    const QByteArray self = head + Index(1, quint32(first));
    const Parsed s = ParseStream(kRm, self);
    ASSERT_TRUE(s.ok);
    // The size stops where the index starts: its own 34 bytes are not counted.
    EXPECT_EQ(s.record.Size, quint64(first));

    // A chunk of size 0 ends the walk before any index.
    EXPECT_FALSE(ParseStream(kRm, Chunk(".RMF", QByteArray(10, '\0')) + QByteArray("DATA\0\0\0\0", 8)).ok);
}
