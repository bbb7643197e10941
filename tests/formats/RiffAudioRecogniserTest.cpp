#include "AudioFileBuilders.h"
#include "AudioTestFiles.h"

#include "formats/AcdRecogniser.h"

#include <gtest/gtest.h>

#include <cstring>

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
// is taken whole where the device holds it; a longer one ends where the
// range ends or, with no range given, where the device does.
TEST(AcdRecogniser, TakesTheWhole64BitLengthUpToTheRange)
{
    const QByteArray head = QByteArray("riff\x2E\x91\xCF\x11\xA5\xD6\x28\xDB\x04\xC1\x00\x00", 16);
    const auto header = [&head](quint64 length) {
        return head + Le32(quint32(length)) + Le32(quint32(length >> 32)) + Payload(200);
    };
    // A device of `deviceBytes` zeros with the header at its start, read
    // through the recogniser alone (so nothing but it cuts the size).
    const auto sizeOn = [](const QByteArray &file, quint64 deviceBytes, quint64 range) {
        ParserContext ctx;
        ctx.devicePath = QStringLiteral("sparse");
        ctx.bytesLeft = range;
        ctx.readSectors = [&file, deviceBytes](quint64 sector, void *buffer, quint32 count) -> int {
            const quint64 from = sector * 512;
            if (from >= deviceBytes)
                return 0;
            const quint64 n = qMin<quint64>(count, deviceBytes - from);
            memset(buffer, 0, size_t(n));
            if (from < quint64(file.size()))
                memcpy(buffer, file.constData() + from, size_t(qMin<quint64>(n, quint64(file.size()) - from)));
            return int(n);
        };
        tagNTDIR record;
        EXPECT_TRUE(AcdRecogniser::GetAcdFileSize(ctx, &record));
        return record.Size;
    };
    const quint64 unbounded = ParserContext::Unbounded;
    const quint64 past4GiB = 0x100000100ull;
    EXPECT_EQ(sizeOn(header(30000000), 30000000, unbounded), 30000000u);
    EXPECT_EQ(sizeOn(header(past4GiB), past4GiB + 4096, unbounded), past4GiB);
    EXPECT_EQ(sizeOn(header(past4GiB), 1 << 20, unbounded), quint64(1) << 20);
    EXPECT_EQ(sizeOn(header(past4GiB), past4GiB, 70000), 70000u);
    EXPECT_EQ(sizeOn(header(~quint64(0)), 5000, unbounded), 5000u);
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
