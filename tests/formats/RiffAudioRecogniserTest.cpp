#include "AudioFileBuilders.h"
#include "AudioTestFiles.h"

#include <gtest/gtest.h>

using namespace audiofiles;

namespace {

constexpr int kWav = 22;
constexpr int kAcd = 74;
constexpr int kAt3 = 77;

QByteArray Data(int n)
{
    return RiffChunk("data", Payload(n));
}

} // namespace

TEST(WavRecogniser, NamesTheFileByItsInfoListAndPlayingTime)
{
    // 205 seconds at 1000 bytes a second.
    const QByteArray audio = Data(205000 - 100);
    const struct {
        const char *what;
        QList<QPair<QByteArray, QByteArray>> items;
        const char *name;
    } cases[] = {
        {"artist, then product", {{"IART", "Artist"}, {"IPRD", "Album"}}, "Album00-03-25"},
        {"artist alone", {{"IART", "Artist"}}, "Artist00-03-25"},
        {"title first", {{"INAM", "Title"}, {"IPRD", "Album"}}, "Title00-03-25"},
        // An even artist text has no pad byte: the product is not where it
        // is looked for, so the artist names the file.
        {"even artist text", {{"IART", "Artists"}, {"IPRD", "Album"}}, "Artists00-03-25"},
    };
    for (const auto &c : cases) {
        const QByteArray file = Wave(InfoList(c.items) + audio, 1000, 205000 - 8);
        const Parsed p = ParseBytes(kWav, file);
        ASSERT_TRUE(p.ok) << c.what;
        EXPECT_EQ(p.record.Size, 205000u) << c.what;
        EXPECT_EQ(p.info, QLatin1String(c.name)) << c.what;
    }
}

TEST(WavRecogniser, FindsTheInfoListBehindOtherListsAndSteps)
{
    const QByteArray other = RiffChunk("LIST", "adtl" + Payload(40));
    const QByteArray chunks = other + Data(3000) + InfoList({{"IPRD", "Later Album"}});
    const QByteArray file = Wave(chunks, 0);
    const Parsed p = ParseBytes(kWav, file);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(file.size()));
    // A byte rate of 0 gives no playing time.
    EXPECT_EQ(p.info, QStringLiteral("Later Album"));
    // The chunks fill the RIFF length: the scan may step over the file.
    EXPECT_EQ(p.skip, 1);

    // A RIFF length that the chunks do not confirm is taken, but not stepped over.
    const Parsed loose = ParseUncut(kWav, Wave(Data(3000), 8000, 900000));
    ASSERT_TRUE(loose.ok);
    EXPECT_EQ(loose.record.Size, 900008u);
    EXPECT_EQ(loose.skip, 0);
}

// An INFO text longer than its sub-chunk or the window is cut there.
TEST(WavRecogniser, InfoTextsStayInsideTheirSubChunk)
{
    const QByteArray file = Wave(InfoList({{"INAM", "Short"}}) + Payload(2000), 8000);
    const Parsed p = ParseBytes(kWav, file);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.info, QStringLiteral("Short"));
    // Length field far beyond the window, text without a zero.
    const QByteArray longText = "LIST" + Le32(4000) + "INFO" + "INAM" + Le32(3000) + Payload(2000);
    const Parsed cut = ParseBytes(kWav, Wave(longText, 0));
    ASSERT_TRUE(cut.ok);
    EXPECT_EQ(cut.info.size(), 256);
}

TEST(WavRecogniser, LeavesFilesWithAFactChunkToTheAtrac3Recogniser)
{
    const QByteArray file = Wave(RiffChunk("fact", Le32(8000)) + Data(4000), 4000);
    EXPECT_FALSE(ParseBytes(kWav, file).ok);
    const Parsed p = ParseBytes(kAt3, file);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(file.size()));
    EXPECT_EQ(p.skip, 1);
    // A plain WAVE file is not the ATRAC3 recogniser's.
    EXPECT_FALSE(ParseBytes(kAt3, Wave(Data(4000), 4000)).ok);
}

TEST(RiffAudio, SizesTheRealFilesFfmpegWrote)
{
    EXPECT_EQ(ParseWholeFixture(kWav, "tune_info.wav").info, QStringLiteral("Fixture Album00-00-01"));
    EXPECT_FALSE(ParseBytes(kAt3, AudioFixture("tune_info.wav")).ok);
    ParseWholeFixture(kAt3, "tune_fact.wav");
    EXPECT_FALSE(ParseBytes(kWav, AudioFixture("tune_fact.wav")).ok);
    ParseWholeFixture(kAcd, "tune.w64");

    // The real sample: "fmt ", then an INFO list with a creation date first;
    // its RIFF length leaves out the 16 bytes at its end.
    const QByteArray sample = SampleFile("RIFF.wav");
    if (!sample.isEmpty()) {
        const Parsed s = ParseBytes(kWav, sample, false);
        ASSERT_TRUE(s.ok);
        EXPECT_EQ(s.record.Size, 208u);
        EXPECT_EQ(s.info, QStringLiteral("2005-08-08"));
    }
}

// Long recordings are what the layout is for: a length past 20 MiB or 4 GiB
// is taken whole, and cut only where the device ends.
TEST(AcdRecogniser, TakesTheWhole64BitLength)
{
    QByteArray head = QByteArray("riff\x2E\x91\xCF\x11\xA5\xD6\x28\xDB\x04\xC1\x00\x00", 16);
    const Parsed big = ParseUncut(kAcd, head + Le32(30000000) + Le32(0) + Payload(200));
    ASSERT_TRUE(big.ok);
    EXPECT_EQ(big.record.Size, 30000000u);
    const Parsed huge = ParseUncut(kAcd, head + Le32(0x100) + Le32(1) + Payload(200));
    ASSERT_TRUE(huge.ok);
    EXPECT_EQ(huge.record.Size, 0x100000100ull);
    const QByteArray file = head + Le32(0x100) + Le32(1) + Payload(200);
    const Parsed cut = ParseBytes(kAcd, file);
    ASSERT_TRUE(cut.ok);
    EXPECT_EQ(cut.record.Size, quint64(file.size()) + 4096); // to the device's end
    EXPECT_FALSE(ParseBytes(kAcd, "RIFF" + head.mid(4) + Le32(3000) + Payload(200)).ok);
}

// Chunks of length 0 step 8 bytes at a time: the walks end all the same.
TEST(RiffAudio, ZeroLengthChunksEndTheWalks)
{
    QByteArray zeros;
    for (int i = 0; i < 40000; ++i)
        zeros += RiffChunk("data", QByteArray());
    const Parsed wav = ParseBytes(kWav, Wave(zeros, 8000));
    EXPECT_TRUE(wav.ok);
    const Parsed at3 = ParseBytes(kAt3, Wave(RiffChunk("fact", Le32(1)) + zeros, 8000));
    ASSERT_TRUE(at3.ok);
    EXPECT_LT(at3.record.Size, 8u * 1024);
}
