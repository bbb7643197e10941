// AMR, DSS, sound banks and NRA chunk files: runs of frames, blocks, entries
// and chunks.
#include "AudioFileBuilders.h"
#include "AudioTestFiles.h"

#include "formats/ParserState.h"

#include <gtest/gtest.h>

using namespace audiofiles;

namespace {

constexpr int kAmr = 76;
constexpr int kDss = 80;
constexpr int kNra = 96;
constexpr int kSnd = 98;

} // namespace

TEST(AmrRecogniser, WalksTheFramesOfTheFirstFramesMode)
{
    const struct { quint8 header; int bytes; bool wideband; } modes[] = {
        {0x04, 13, false}, {0x3C, 32, false}, {0x14, 16, false}, {0x24, 20, false},
        {0x44, 61, true},  {0x34, 27, false}, {0x2C, 21, false}, {0x0C, 14, false}};
    for (const auto &m : modes) {
        const QByteArray file = Amr(m.header, m.bytes, 100, m.wideband);
        const Parsed p = ParseBytes(kAmr, file);
        ASSERT_TRUE(p.ok) << int(m.header);
        EXPECT_EQ(p.record.Size, quint64(file.size())) << int(m.header);
    }
    EXPECT_EQ(ParseBytes(kAmr, Amr(0x3C, 32, 100)).record.Size, 3206u);
    EXPECT_EQ(ParseBytes(kAmr, Amr(0x04, 13, 100)).record.Size, 1306u);
    // 5.9 kbit/s frames may be followed by 12.2 kbit/s ones.
    const QByteArray mixed = Amr(0x14, 16, 10) + Amr(0x3C, 32, 10).mid(6);
    EXPECT_EQ(ParseBytes(kAmr, mixed).record.Size, quint64(mixed.size()));
    // A first frame of 6.7 kbit/s names no mode this recogniser knows.
    EXPECT_FALSE(ParseBytes(kAmr, Amr(0x1C, 18, 100)).ok);
}

TEST(AmrRecogniser, HitsInsideAWalkedRunAnswerAsFreshWalks)
{
    // Frames of 32 bytes: a frame starts 6 bytes into every sector, where a
    // planted magic makes a hit of its own.
    QByteArray file = Amr(0x3C, 32, 200);
    for (int sector : {3, 8})
        file.replace(sector * 512, 6, "#!AMR\n");
    MemoryDevice d;
    d.bytes = file + Filler(1024);
    ParserState shared;
    for (quint64 sector : {0, 3, 8}) {
        Parsed joined;
        ParserContext ctx = d.Context(sector, &joined.info);
        ctx.state = &shared;
        joined.ok = ParserTable::Run(kAmr, ctx, &joined.record, &joined.skip, 0) == ParseOutcome::Accepted;
        ASSERT_TRUE(joined.ok) << sector;
        EXPECT_EQ(joined.record.Size, quint64(file.size()) - sector * 512) << sector;
    }
}

// A walk that stops at its own file's 20 MiB window leaves no end for a hit
// further on, whose window reaches further: that hit walks as far as a hit
// alone would.
TEST(AmrRecogniser, AWalkCutByItsWindowDoesNotCutTheNextHit)
{
    constexpr quint64 kWindow = 20971520;
    // Frames of 32 bytes start 6 bytes into every sector; past both windows.
    QByteArray file = Amr(0x3C, 32, int((kWindow + 8 * 4096) / 32));
    file.replace(8 * 512, 6, "#!AMR\n");
    MemoryDevice d;
    d.bytes = file + Filler(1024);
    const auto parse = [&d](quint64 sector, ParserState *state) {
        Parsed p;
        ParserContext ctx = d.Context(sector, &p.info);
        ctx.state = state;
        p.ok = ParserTable::Run(kAmr, ctx, &p.record, &p.skip, 0) == ParseOutcome::Accepted;
        return p;
    };
    ParserState alone;
    const Parsed fresh = parse(8, &alone);
    ASSERT_TRUE(fresh.ok);
    EXPECT_GE(fresh.record.Size, kWindow);
    ParserState shared;
    const Parsed first = parse(0, &shared);
    ASSERT_TRUE(first.ok);
    EXPECT_GE(first.record.Size, kWindow);
    const Parsed second = parse(8, &shared);
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(second.record.Size, fresh.record.Size);
}

TEST(DssRecogniser, CountsTheMarkedBlocks)
{
    EXPECT_EQ(ParseBytes(kDss, Dss(1)).record.Size, 2048u);
    EXPECT_EQ(ParseBytes(kDss, Dss(30)).record.Size, 1536u + 30 * 512);
    EXPECT_FALSE(ParseBytes(kDss, Dss(0)).ok);
    // The real sample: its header only.
    const QByteArray sample = SampleFile("Olympus.dss");
    if (!sample.isEmpty()) {
        EXPECT_FALSE(ParseBytes(kDss, sample).ok);
    }
}

TEST(SndRecogniser, WalksTheBanksEntries)
{
    const QByteArray bank = SoundBank({1000, 2000});
    const Parsed p = ParseBytes(kSnd, bank);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, 3544u);
    EXPECT_EQ(p.skip, 1);
    // A bank without entries is none.
    EXPECT_FALSE(ParseBytes(kSnd, SoundBank({})).ok);
    // A single sound: its data length and a 32-byte header.
    const Parsed single = ParseBytes(kSnd, ".snd" + Be32(32) + Be32(700) + Payload(800));
    ASSERT_TRUE(single.ok);
    EXPECT_EQ(single.record.Size, 732u);
}

// A step by the value behind "data" must move on: a value of 0 ends the walk.
TEST(SndRecogniser, AStepOfZeroEndsTheWalk)
{
    QByteArray bank = SoundBank({1000});
    const int end = bank.size();
    bank += Payload(40);
    bank.replace(end - 24, 4, "data");
    bank.replace(end, 4, Le32(0));
    const Parsed p = ParseBytes(kSnd, bank);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(end));
    bank.replace(end, 4, Le32(20));
    EXPECT_EQ(ParseBytes(kSnd, bank).record.Size, quint64(end + 20));
}

TEST(NraRecogniser, SizesToTheLastEndChunk)
{
    const QByteArray file = NraChunk("GULP", 8) + NraChunk("GEPM", 100) + NraBust(20);
    const Parsed p = ParseBytes(kNra, file);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, 144u);
    // Runs of chunks, the first one a little into the first sector.
    const QByteArray runs = Payload(40) + NraChunk("GULP", 10) + NraChunk("GULP", 30) + NraChunk("WPMT", 5)
        + NraChunk("GEPM", 60) + NraChunk("GEPM", 70);
    const Parsed r = ParseBytes(kNra, runs);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.record.Size, quint64(runs.size()));
    // Lead chunks alone make no file.
    EXPECT_FALSE(ParseBytes(kNra, NraChunk("GULP", 8) + NraChunk("WPMT", 8)).ok);
    // A chunk that leaves the 2 MiB window ends the walk.
    const Parsed big = ParseBytes(kNra, NraChunk("GEPM", 10) + "GEPM" + Le32(3000000) + Payload(100));
    ASSERT_TRUE(big.ok);
    EXPECT_EQ(big.record.Size, 18u);
}
