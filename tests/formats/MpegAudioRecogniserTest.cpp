#include "AudioFileBuilders.h"
#include "AudioTestFiles.h"

#include "formats/MpegAudioHeader.h"
#include "formats/ParserState.h"

#include <gtest/gtest.h>

using namespace audiofiles;

namespace {

constexpr int kMpegAudio = 62;
constexpr int kMp3 = 24;
constexpr int kMp3Id3 = 23;
constexpr int kMp3Mpeg2 = 105;

// MPEG-2 Layer I, 256 kbit/s, 24 kHz: frames of exactly 512 bytes, so every
// sector of a stream of them starts with a frame.
constexpr quint32 kSectorFrame = 0xFFF7E400;
// MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, no padding: 417-byte frames.
constexpr quint32 kMp3Frame = 0xFFFB9064;

} // namespace

TEST(MpegAudioHeader, FrameLengthsFollowTheStandardsTables)
{
    const struct { quint32 word; quint32 length; int rate; int bitrate; } cases[] = {
        {0xFFFB9064, 417, 44100, 128}, // MPEG-1 Layer III
        {0xFFFB9264, 418, 44100, 128}, // the same with padding
        {0xFFF340C4, 104, 22050, 32},  // MPEG-2 Layer III
        {0xFFE31800, 72, 8000, 8},     // MPEG-2.5 Layer III at 8 kHz
        {0xFFFD40C4, 208, 44100, 64},  // MPEG-1 Layer II
        {0xFFFF1000, 32, 44100, 32},   // MPEG-1 Layer I
        {kSectorFrame, 512, 24000, 256},
    };
    for (const auto &c : cases) {
        const MpegAudioHeader h(c.word);
        EXPECT_TRUE(h.IsValid()) << std::hex << c.word;
        EXPECT_EQ(h.FrameLength(), c.length) << std::hex << c.word;
        EXPECT_EQ(h.SampleRate(), c.rate) << std::hex << c.word;
        EXPECT_EQ(h.Bitrate(), c.bitrate) << std::hex << c.word;
    }
    // Free format, bit rate index 15, the reserved sample rate, version and
    // layer, and emphasis 2 are no headers.
    for (quint32 word : {0xFFFB0064u, 0xFFFBF064u, 0xFFFB9C64u, 0xFFEB9064u, 0xFFF99064u, 0xFFFB9066u})
        EXPECT_FALSE(MpegAudioHeader(word).IsValid()) << std::hex << word;
}

TEST(MpegAudioRecogniser, NeedsThreeFramesAndTakesTheTagsBehindThem)
{
    const QByteArray two = MpegFrames(0xFFFD40C4, 208, 2);
    EXPECT_FALSE(ParseBytes(kMpegAudio, two).ok);

    MemoryDevice d;
    d.bytes = QByteArray(5 * 512, '\x20') + MpegFrames(0xFFFD40C4, 208, 3) + Id3v1("Morning") + Filler(2048);
    const Parsed p = ParseWith(kMpegAudio, d, 5);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, 3u * 208 + 128);
    EXPECT_EQ(p.info, QStringLiteral("Morning-5"));
    EXPECT_EQ(p.skip, 1);

    // An APE tag with its header is as long as the header says; an ID3v1 tag
    // behind it gives the title.
    const QByteArray ape = ApeTag("Evening");
    const Parsed withApe = ParseBytes(kMpegAudio, MpegFrames(0xFFFD40C4, 208, 4) + ape);
    ASSERT_TRUE(withApe.ok);
    EXPECT_EQ(withApe.record.Size, quint64(4 * 208 + ape.size()));
    EXPECT_EQ(withApe.info, QStringLiteral("Evening-0"));
    const Parsed both = ParseBytes(kMpegAudio, MpegFrames(0xFFFD40C4, 208, 4) + ape + Id3v1("Night"));
    EXPECT_EQ(both.record.Size, quint64(4 * 208 + ape.size() + 128));
    EXPECT_EQ(both.info, QStringLiteral("Night-0"));

    // No title: no name text.
    const Parsed plain = ParseBytes(kMpegAudio, MpegFrames(0xFFFD40C4, 208, 4));
    EXPECT_EQ(plain.record.Size, 4u * 208);
    EXPECT_TRUE(plain.info.isEmpty());
}

TEST(MpegAudioRecogniser, SizesTheRealLayerTwoFile)
{
    EXPECT_EQ(ParseWholeFixture(kMpegAudio, "tune.mp2").skip, 1);
}

// A read that fails inside the stream is a failure, not a find of size 0.
TEST(MpegAudioRecogniser, AFailedReadInsideTheStreamRefusesTheFile)
{
    MemoryDevice d;
    d.bytes = MpegFrames(0xFFFD40C4, 208, 40) + Filler(4096);
    d.unreadableFrom = 4096;
    EXPECT_FALSE(ParseWith(kMpegAudio, d).ok);
    // A stream that the device's end cuts off is a find up to there.
    MemoryDevice cut;
    cut.bytes = MpegFrames(0xFFFD40C4, 208, 40).left(5000);
    const Parsed p = ParseWith(kMpegAudio, cut);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, 5000u);
}

// Hits inside a stream that an earlier hit walked take its end, with their
// own count of frames: the same answers as fresh walks.
TEST(MpegAudioRecogniser, LaterHitsInAWalkedStreamAnswerAsFreshWalks)
{
    MemoryDevice d;
    d.bytes = MpegFrames(kSectorFrame, 512, 10) + Filler(4096);
    ParserState shared;
    for (quint64 sector : {0, 4, 7, 8, 9}) {
        Parsed joined;
        ParserContext ctx = d.Context(sector, &joined.info);
        ctx.state = &shared;
        joined.ok = ParserTable::Run(kMpegAudio, ctx, &joined.record, &joined.skip, 0) == ParseOutcome::Accepted;
        MemoryDevice fresh = d;
        const Parsed alone = ParseWith(kMpegAudio, fresh, sector);
        EXPECT_EQ(joined.ok, alone.ok) << sector;
        EXPECT_EQ(joined.record.Size, alone.record.Size) << sector;
        EXPECT_EQ(joined.ok, sector <= 7) << sector;
        if (joined.ok) {
            EXPECT_EQ(joined.record.Size, (10 - sector) * 512) << sector;
        }
    }
}

TEST(Mp3Recogniser, SizesTheRealFilesByFramesAndByXingHeader)
{
    const Parsed walked = ParseWholeFixture(kMp3Id3, "song_frames.mp3");
    // 32 kbit/s: 536596 bytes play 134 seconds.
    EXPECT_EQ(walked.info, QStringLiteral("Fixture Song-00-02-14-0"));
    EXPECT_EQ(walked.skip, 1);

    const Parsed sized = ParseWholeFixture(kMp3Id3, "song_xing.mp3");
    EXPECT_EQ(sized.info, QStringLiteral("Fixture Xing-0"));
    // The ID3v1 tag stands where the Xing header says the audio ends.
    EXPECT_EQ(sized.skip, 1);
}

// A Xing header's length alone is taken, but not stepped over; no frame was
// walked by its length, so the name has no playing time.
TEST(Mp3Recogniser, AXingLengthWithoutATagBehindIsNotSteppedOver)
{
    // MPEG-1 Layer III, 40 kbit/s, 32 kHz, mono: "Xing" 21 bytes in, the
    // audio's length 12 bytes behind it.
    QByteArray first = MpegFrames(0xFFFB28C0, 180, 1);
    first.replace(21, 4, "Xing");
    first.replace(25, 4, Be32(0x0F));
    first.replace(33, 4, Be32(600000));
    const Parsed p = ParseUncut(kMp3, first + MpegFrames(0xFFFB28C0, 180, 3400));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, 600000u);
    EXPECT_EQ(p.skip, 0);
    EXPECT_EQ(p.info, QStringLiteral("0"));
}

TEST(Mp3Recogniser, RefusesFilesOfHalfAMebibyteOrLess)
{
    QByteArray file = AudioFixture("song_frames.mp3");
    ASSERT_GT(file.size(), 524288 + 4096);
    // 1256 frames of 417 bytes: 523,752 bytes.
    EXPECT_FALSE(ParseBytes(kMp3, MpegFrames(kMp3Frame, 417, 1256)).ok);
    EXPECT_TRUE(ParseBytes(kMp3, MpegFrames(kMp3Frame, 417, 1258)).ok);
    // The real file cut short of its tags and of 512 KiB.
    EXPECT_FALSE(ParseBytes(kMp3Id3, file.left(500000)).ok);
    // The real sample: an ID3v2 tag and no audio data.
    const QByteArray sample = SampleFile("MP3.mp3");
    if (!sample.isEmpty()) {
        EXPECT_FALSE(ParseBytes(kMp3Id3, sample).ok);
    }
}

TEST(Mp3Recogniser, WalksFromBehindTheId3v2TagAndOverJunkBetweenFrames)
{
    // Size field 00 00 02 01: 257 + 10 bytes of tag.
    const QByteArray tag = Id3v2(QByteArray::fromHex("00000201"), 257);
    ASSERT_EQ(tag.size(), 267);
    const QByteArray head = MpegFrames(kMp3Frame, 417, 700);
    const QByteArray tail = MpegFrames(kMp3Frame, 417, 700);
    const Parsed p = ParseBytes(kMp3Id3, tag + head + "\x21\x22\x23" + tail);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(267 + head.size() + 3 + tail.size()));
    // 128 kbit/s: 584,070 bytes play 36 seconds.
    EXPECT_EQ(p.info, QStringLiteral("00-00-36-0"));

    // Junk whose search window runs over the end of a 64 KiB read-ahead
    // block (156 frames end 217 bytes before it).
    const QByteArray early = MpegFrames(kMp3Frame, 417, 156);
    const QByteArray rest = MpegFrames(kMp3Frame, 417, 1300);
    const Parsed edge = ParseBytes(kMp3Id3, tag + early + "\x21\x22\x23" + rest);
    ASSERT_TRUE(edge.ok);
    EXPECT_EQ(edge.record.Size, quint64(267 + early.size() + 3 + rest.size()));

    // Junk longer than about a sector ends the file at the last frame.
    const Parsed cut = ParseBytes(kMp3Id3, tag + tail + tail + QByteArray(1200, '\x21') + head);
    ASSERT_TRUE(cut.ok);
    EXPECT_EQ(cut.record.Size, quint64(267 + 2 * tail.size()));
}

// MPEG-2 Layer III frames without a CRC (FF F3) open a stream as the others do.
TEST(Mp3Recogniser, TakesMpeg2StreamsWithoutCrc)
{
    // 32 kbit/s at 22.05 kHz: 104-byte frames.
    const QByteArray frames = MpegFrames(0xFFF340C4, 104, 5100);
    const Parsed p = ParseBytes(kMp3Mpeg2, frames + Id3v1("Low Rate"));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(frames.size() + 128));
    // 530,528 bytes at 32 kbit/s: 132 seconds.
    EXPECT_EQ(p.info, QStringLiteral("Low Rate-00-02-12-0"));
}
