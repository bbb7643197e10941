#include "StreamVideoFiles.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

using namespace TestBytes;

namespace {

const int kProgram = 47, kElementary = 48, kVob = 73;

QByteArray Code(uchar code)
{
    return QByteArray("\0\0\1", 3) + char(code);
}

// An MPEG-1 pack header: 12 bytes.
QByteArray Pack1()
{
    return Code(0xBA) + QByteArray::fromHex("2100010001A19D15");
}

// An MPEG-2 pack header without stuffing: 14 bytes.
QByteArray Pack2()
{
    return Code(0xBA) + QByteArray::fromHex("4400040004010189C3F8");
}

QByteArray Packet(uchar stream, int length)
{
    return Code(stream) + U16(quint16(length), true) + QByteArray(length, '\x55');
}

QByteArray SystemHeader()
{
    return Code(0xBB) + U16(6, true) + QByteArray::fromHex("80000104E1FF");
}

QByteArray Sequence()
{
    // Sequence header, then a group of pictures at offset 12, a picture and
    // the sequence end.
    return Code(0xB3) + QByteArray::fromHex("0400301300000000") + Code(0xB8) + QByteArray::fromHex("00080040")
        + Code(0x00) + QByteArray(40, '\x33') + Code(0xB7);
}

} // namespace

TEST(MpegRecogniser, FfmpegFilesAreTakenWhole)
{
    const Parsed program = ParseWholeStream(kProgram, "clip.mpg");
    EXPECT_EQ(program.skip, 1);
    EXPECT_TRUE(program.info.isEmpty());
    const Parsed elementary = ParseWholeStream(kElementary, "clip.m1v");
    EXPECT_EQ(elementary.skip, 0); // an elementary stream's end is a search result
    const Parsed vob = ParseWholeStream(kVob, "clip.vob");
    EXPECT_EQ(vob.skip, 1);
}

TEST(MpegRecogniser, ProgramStreamNeedsASystemHeaderOrAProgramEnd)
{
    const QByteArray body = Pack1() + Packet(0xE0, 100) + Pack1() + Packet(0xC0, 60);
    EXPECT_FALSE(ParseStream(kProgram, body).ok);

    const QByteArray ended = body + Code(0xB9);
    const Parsed p = ParseStream(kProgram, ended);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(ended.size()));
    EXPECT_EQ(p.skip, 1);

    // With a system header the packets make the stream count.
    const QByteArray withSystem = Pack1() + SystemHeader() + Packet(0xE0, 100) + Pack1() + Packet(0xE0, 0);
    const Parsed s = ParseStream(kProgram, withSystem + QByteArray(64, '\0'));
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.record.Size, quint64(withSystem.size()));
}

TEST(MpegRecogniser, ConcatenatedProgramStreamsAreOneFile)
{
    const QByteArray first = Pack1() + SystemHeader() + Packet(0xE0, 300) + Code(0xB9);
    const QByteArray second = Pack1() + Packet(0xE0, 2000) + Code(0xB9);
    const Parsed p = ParseStream(kProgram, first + second);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(first.size() + second.size()));
}

TEST(MpegRecogniser, ElementaryStreamsEndAtTheLastJoinedSequence)
{
    const Parsed one = ParseStream(kElementary, Sequence());
    ASSERT_TRUE(one.ok);
    EXPECT_EQ(one.record.Size, quint64(Sequence().size()));

    const QByteArray joined = Sequence() + Sequence() + Sequence();
    const Parsed three = ParseStream(kElementary, joined);
    ASSERT_TRUE(three.ok);
    EXPECT_EQ(three.record.Size, quint64(joined.size()));

    // Anything else behind an end code ends the file there.
    const Parsed apart = ParseStream(kElementary, Sequence() + "xxxx" + Sequence());
    ASSERT_TRUE(apart.ok);
    EXPECT_EQ(apart.record.Size, quint64(Sequence().size()));

    // No end code: recognised but empty.
    const Parsed open = ParseStream(kElementary, Sequence().left(60));
    ASSERT_TRUE(open.ok);
    EXPECT_EQ(open.record.Size, 0u);

    // A sequence header without a group of pictures or user data is refused.
    QByteArray bare = Sequence();
    bare[15] = '\x44';
    EXPECT_FALSE(ParseStream(kElementary, bare).ok);
}

TEST(MpegRecogniser, VobIsAChainOfPacks)
{
    const QByteArray vob = Pack2() + Packet(0xE0, 2034) + Pack2() + Packet(0xBD, 500) + Packet(0xBE, 1520);
    const Parsed p = ParseStream(kVob, vob);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(vob.size()));
    EXPECT_EQ(p.skip, 1);

    // A pack with nothing behind it is no video object.
    EXPECT_FALSE(ParseStream(kVob, Pack2()).ok);
    // Nor is anything without a pack start.
    EXPECT_FALSE(ParseStream(kVob, Packet(0xE0, 100)).ok);
}

TEST(MpegRecogniser, StreamsRunningToTheDeviceEndStopThere)
{
    const QByteArray vob = Pack2() + Packet(0xE0, 2034) + Pack2() + Packet(0xE0, 2034);
    const Parsed cut = ParseStream(kVob, vob.left(vob.size() - 1000), false);
    ASSERT_TRUE(cut.ok);
    EXPECT_EQ(cut.record.Size, quint64(vob.size() - 1000));

    const QByteArray program = Pack1() + SystemHeader() + Packet(0xE0, 4000);
    const Parsed p = ParseStream(kProgram, program.left(3000), false);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, 3000u);
}

TEST(MpegRecogniser, HitsInsideAStreamTakeTheEarlierWalksEnd)
{
    // A VOB of many packs, hit at every pack as a scan would (with one scan
    // state): each later hit joins the first walk and ends where it ended.
    QByteArray vob;
    for (int i = 0; i < 200; ++i)
        vob += Pack2() + Packet(0xE0, 2048 - 14 - 6);
    MemoryDevice d;
    d.bytes = vob + Filler(4096, 3);
    ParserState state;
    for (int i = 0; i < 200; ++i) {
        QString info;
        ParserContext ctx = d.Context(quint64(i) * 4, &info);
        ctx.state = &state;
        tagNTDIR rec;
        char skip = 0;
        ASSERT_EQ(ParserTable::Run(kVob, ctx, &rec, &skip, 0), ParseOutcome::Accepted);
        EXPECT_EQ(rec.Size, quint64(2048) * quint64(200 - i));
    }
}
