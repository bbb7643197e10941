// The shared parts every recogniser reads and searches through: the scan's
// read-ahead, the byte searches and what they remember, the walk memo.
#include "MemoryDevice.h"

#include "formats/ByteSearch.h"
#include "formats/FileBytes.h"
#include "formats/ParserState.h"
#include "formats/WalkMemo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Bytes with the needle planted at chosen places, including across the
// read-ahead's 64 KiB blocks.
QByteArray Planted(int size, const QByteArray &needle, const QList<int> &at)
{
    QByteArray bytes = Filler(size, 9);
    for (int p : at)
        bytes.replace(p, needle.size(), needle);
    return bytes;
}

int NaiveFirst(const QByteArray &b, const QByteArray &needle, int from, int to)
{
    for (int p = from; p < to && p + needle.size() <= b.size(); ++p)
        if (std::memcmp(b.constData() + p, needle.constData(), size_t(needle.size())) == 0)
            return p;
    return -1;
}

int NaiveLast(const QByteArray &b, const QByteArray &needle, int from, int to)
{
    for (int p = qMin(to, int(b.size()) - int(needle.size()) + 1) - 1; p >= from; --p)
        if (std::memcmp(b.constData() + p, needle.constData(), size_t(needle.size())) == 0)
            return p;
    return -1;
}

quint64 Expect(int naive)
{
    return naive < 0 ? ParserContext::NotFound : quint64(naive);
}

} // namespace

TEST(ReadAhead, ReadsAcrossBlocksEndShortAndFailWhereTheDeviceFails)
{
    MemoryDevice d;
    d.bytes = Filler(200000, 2);
    QString info;
    const ParserContext ctx = d.Context(1, &info);
    QByteArray buf(4096, '\0');
    // Across the first block boundary (64 KiB from the hit).
    ASSERT_EQ(ctx.ReadSectors(127, buf.data(), 1024), 1024);
    EXPECT_EQ(buf.left(1024), d.bytes.mid(512 * 128, 1024));
    // Short at the end of the device, nothing past it.
    const quint64 last = quint64(d.bytes.size()) / 512;
    EXPECT_EQ(ctx.ReadSectors(last - 1, buf.data(), 2048), int(d.bytes.size() % 512));
    EXPECT_EQ(ctx.ReadSectors(last + 5, buf.data(), 512), 0);
    EXPECT_EQ(ctx.BytesLeft(), quint64(d.bytes.size()) - 512);

    // A read reaching a failed stretch fails; one before it does not.
    MemoryDevice bad;
    bad.bytes = Filler(100000, 3);
    bad.unreadableFrom = 3000;
    const ParserContext b = bad.Context(0, &info);
    EXPECT_EQ(b.ReadSectors(0, buf.data(), 2048), 2048);
    EXPECT_EQ(b.ReadSectors(4, buf.data(), 1024), -1);

    // The range ends reads and files as the device end would.
    ParserContext ranged = d.Context(0, &info);
    ranged.bytesLeft = 1000;
    EXPECT_EQ(ranged.ReadSectors(0, buf.data(), 2048), 1000);
    EXPECT_EQ(ranged.BytesLeft(), 1000u);
}

// The scan's read-ahead also serves other hits and counts the reads once.
TEST(ReadAhead, ScanStateServesEveryHitFromTheSameBlocks)
{
    MemoryDevice d;
    d.bytes = Filler(300000, 4);
    ParserState state;
    state.Cache().Configure(QStringLiteral("memory"), 512, 0, quint64(d.bytes.size()), [&d](ReadCache::Block &b) {
        const int n = d.Read(b.Start / 512, b.Bytes.data(), quint32(b.Bytes.size()));
        b.Valid = n > 0 ? quint64(n) : 0;
        b.EndOfDevice = n >= 0 && quint64(n) < b.Bytes.size();
    });
    QString info;
    QByteArray buf(512, '\0');
    for (quint64 hit = 0; hit < 100; ++hit) {
        ParserContext ctx = d.Context(hit, &info);
        ctx.state = &state;
        ASSERT_EQ(ctx.ReadSectors(0, buf.data(), 512), 512);
        EXPECT_EQ(buf, d.bytes.mid(int(hit) * 512, 512));
    }
    EXPECT_EQ(d.reads, 1) << "one 64 KiB block serves the first 128 sectors";
}

// Past the blocks it keeps, the read-ahead loads into blocks it evicted:
// each holds only its own bytes, zeros past what was read (whatever the
// load left there), and a block a reader still holds is never reused.
TEST(ReadAhead, EvictedBlocksServeAgainWithOnlyTheirOwnBytes)
{
    MemoryDevice d;
    d.bytes = Filler(300 * 1024 + 700, 5); // more 1 KiB blocks than are kept
    const quint64 size = quint64(d.bytes.size());
    ReadCache cache;
    cache.Configure(
        QStringLiteral("memory"), 512, 0, size + 4096,
        [&d](ReadCache::Block &b) {
            const int n = d.Read(b.Start / 512, b.Bytes.data(), quint32(b.Bytes.size()));
            b.Valid = n > 0 ? quint64(n) : 0;
            // A careless load: junk past what it read.
            std::fill(b.Bytes.begin() + std::ptrdiff_t(b.Valid), b.Bytes.end(), uchar(0xEE));
            b.EndOfDevice = b.Valid < b.Bytes.size();
        },
        1024);
    const ReadCache::BlockPtr held = cache.BlockAt(0);
    ASSERT_TRUE(held);
    const std::vector<uchar> heldBytes = held->Bytes;
    for (int pass = 0; pass < 2; ++pass) {
        for (quint64 at = 0; at < size; at += 1024) {
            SCOPED_TRACE(at);
            const ReadCache::BlockPtr b = cache.BlockAt(at);
            ASSERT_TRUE(b);
            ASSERT_EQ(b->Start, at);
            const QByteArray want = d.bytes.mid(int(at), 1024);
            ASSERT_EQ(b->Valid, quint64(want.size()));
            EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(b->Bytes.data()), want.size()), want);
            EXPECT_TRUE(std::all_of(b->Bytes.begin() + want.size(), b->Bytes.end(), [](uchar c) { return c == 0; }));
        }
    }
    EXPECT_EQ(cache.End(), size);
    EXPECT_TRUE(held->Bytes == heldBytes);
}

// The cache keeps the blocks it is given room for (the default when given
// none), the oldest going first: a block still kept serves without a load,
// one pushed out is loaded again.
TEST(ReadAhead, KeepsAsManyBlocksAsItIsGiven)
{
    struct Case
    {
        size_t given;
        size_t kept;
    };
    for (const Case c : {Case{0, ReadCache::DefaultMaxBlocks}, Case{1, 1}, Case{4, 4}, Case{32, 32}}) {
        SCOPED_TRACE(c.given);
        MemoryDevice d;
        d.bytes = Filler(int(c.kept + 2) * 1024, 7);
        ReadCache cache;
        int loads = 0;
        cache.Configure(
            QStringLiteral("memory"), 512, 0, quint64(d.bytes.size()),
            [&d, &loads](ReadCache::Block &b) {
                ++loads;
                const int n = d.Read(b.Start / 512, b.Bytes.data(), quint32(b.Bytes.size()));
                b.Valid = n > 0 ? quint64(n) : 0;
            },
            1024, c.given);
        const auto touch = [&cache](size_t block) { return bool(cache.BlockAt(quint64(block) * 1024)); };
        for (size_t i = 0; i < c.kept; ++i)
            ASSERT_TRUE(touch(i));
        EXPECT_EQ(loads, int(c.kept));
        ASSERT_TRUE(touch(0)); // all still kept
        EXPECT_EQ(loads, int(c.kept));
        ASSERT_TRUE(touch(c.kept)); // one more: the oldest, block 0, goes
        EXPECT_EQ(loads, int(c.kept) + 1);
        if (c.kept > 1) {
            ASSERT_TRUE(touch(1));
            EXPECT_EQ(loads, int(c.kept) + 1);
        }
        ASSERT_TRUE(touch(0));
        EXPECT_EQ(loads, int(c.kept) + 2);
    }
}

// A find is stepped over only up to the end of the first stretch inside it
// that could not be read (rounded up to a unit, at least one); stretches
// that touch are one; a new chunk forgets what lies before it; of more
// stretches than it keeps, the farthest behind go.
TEST(ReadAhead, StepsOverAFindOnlyUpToTheEndOfTheFirstStretchNotRead)
{
    struct Stretch
    {
        quint64 from, to;
    };
    struct Case
    {
        const char *name;
        std::vector<Stretch> unread;
        quint64 from, units, unitBytes, step;
    };
    const Case cases[] = {
        {"nothing unread", {}, 10240, 40, 512, 40},
        {"a stretch inside", {{20480, 23552}}, 10240, 40, 512, 26},
        {"ending inside a unit", {{20480, 23000}}, 10240, 40, 512, 25},
        {"behind the find", {{30720, 31744}}, 10240, 40, 512, 40},
        {"before the find", {{0, 10240}}, 10240, 40, 512, 40},
        {"two that touch", {{15360, 16384}, {16384, 17408}}, 10240, 40, 512, 14},
        {"two apart, noted backwards", {{20480, 21504}, {15360, 16384}}, 10240, 40, 512, 12},
        {"noted twice, overlapping", {{15360, 16000}, {15800, 17408}}, 10240, 40, 512, 14},
        {"clusters of 4 KiB", {{12288, 12800}}, 8192, 4, 4096, 2},
        {"inside the find's first unit", {{8704, 9216}}, 8192, 4, 4096, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReadCache cache;
        for (const Stretch &s : c.unread)
            cache.NoteUnread(s.from, s.to - s.from);
        EXPECT_EQ(cache.UnitsUpToUnread(c.from, c.units, c.unitBytes), c.step);
    }

    ReadCache cache;
    cache.NoteUnread(1000, 1000);
    cache.NoteUnread(4000, 200);
    auto chunk = std::make_shared<ReadCache::Block>();
    chunk->Start = 4096;
    cache.SetChunk(chunk);
    EXPECT_EQ(cache.UnitsUpToUnread(0, 100, 512), 9u); // [4000, 4200) is still ahead of the chunk's start

    cache.Reset();
    for (quint64 k = 0; k <= ReadCache::MaxUnreadStretches; ++k)
        cache.NoteUnread(k * 1024, 512);
    EXPECT_EQ(cache.UnitsUpToUnread(0, 4, 512), 3u); // [0, 512) went, [1024, 1536) is kept
}

TEST(ByteSearch, FindsFirstAndLastAcrossBlockBordersLikeAPlainSearch)
{
    const QByteArray needle("\xFF\xD9\x00\x42", 4);
    const QList<int> at = {10, 65534, 65535, 131071, 140000, 199996};
    MemoryDevice d;
    d.bytes = Planted(200000, needle, at);
    QString info;
    const ParserContext ctx = d.Context(0, &info);
    const struct { int from, to; } spans[] = {{0, 200000}, {11, 200000}, {65535, 65536}, {65536, 131072},
                                              {131072, 199996}, {131072, 199997}, {150000, 190000}, {5, 6}};
    for (const auto &s : spans) {
        EXPECT_EQ(ctx.Find(quint64(s.from), quint64(s.to), needle), Expect(NaiveFirst(d.bytes, needle, s.from, s.to)))
            << s.from << ".." << s.to;
        EXPECT_EQ(ctx.FindLast(quint64(s.from), quint64(s.to), needle),
                  Expect(NaiveLast(d.bytes, needle, s.from, s.to)))
            << s.from << ".." << s.to;
    }
}

// Searches remembered for the scan answer as fresh ones would, whatever the
// order of the hits that ask, and read each stretch once.
TEST(ByteSearch, RememberedSearchesAnswerAsFreshOnes)
{
    const QByteArray needle("\xFF\xD9", 2);
    MemoryDevice d;
    d.bytes = Planted(400000, needle, {70000, 70001, 250000, 399998});
    ParserState state;
    state.Cache().Configure(QStringLiteral("memory"), 512, 0, quint64(d.bytes.size()), [&d](ReadCache::Block &b) {
        const int n = d.Read(b.Start / 512, b.Bytes.data(), quint32(b.Bytes.size()));
        b.Valid = n > 0 ? quint64(n) : 0;
    });
    std::mt19937 gen(5);
    QString info;
    for (int q = 0; q < 300; ++q) {
        const quint64 hit = gen() % 780;
        ParserContext ctx = d.Context(hit, &info);
        ctx.state = &state;
        const quint64 base = hit * 512;
        const quint64 from = gen() % 3000, to = from + gen() % 300000;
        const int first = NaiveFirst(d.bytes, needle, int(base + from), int(qMin<quint64>(base + to, 400000)));
        EXPECT_EQ(ctx.Find(from, to, needle), first < 0 ? ParserContext::NotFound : quint64(first) - base)
            << hit << " " << from << " " << to;
        const int last = NaiveLast(d.bytes, needle, int(base + from), int(qMin<quint64>(base + to, 400000)));
        EXPECT_EQ(ctx.FindLast(from, to, needle), last < 0 ? ParserContext::NotFound : quint64(last) - base)
            << hit << " " << from << " " << to;
    }
    // Searches from every sector to the end read the device about once.
    d.reads = 0;
    ParserState fresh;
    fresh.Cache().Configure(QStringLiteral("memory"), 512, 0, quint64(d.bytes.size()), [&d](ReadCache::Block &b) {
        const int n = d.Read(b.Start / 512, b.Bytes.data(), quint32(b.Bytes.size()));
        b.Valid = n > 0 ? quint64(n) : 0;
    });
    for (quint64 hit = 490; hit < 780; ++hit) {
        ParserContext ctx = d.Context(hit, &info);
        ctx.state = &fresh;
        ctx.Find(2, ParserContext::Unbounded, QByteArrayLiteral("\x01\x02\x03\x04\x05"));
    }
    EXPECT_LE(d.reads, 4);
}

// Hits whose searches begin before the stretch an earlier one searched (a
// header whose length sends the search back) search only the bytes before
// it: searches over a device larger than the read-ahead read it about once.
TEST(ByteSearch, SearchesFromFurtherBackReadOnlyWhatIsNew)
{
    MemoryDevice d;
    d.bytes = Filler(24 << 20, 4);
    ParserState state;
    state.Cache().Configure(QStringLiteral("memory"), 512, 0, quint64(d.bytes.size()), [&d](ReadCache::Block &b) {
        const int n = d.Read(b.Start / 512, b.Bytes.data(), quint32(b.Bytes.size()));
        b.Valid = n > 0 ? quint64(n) : 0;
    });
    QString info;
    const QByteArray needle("\x01\x02\x03\x04\x05\x06", 6);
    // Hits one after the other, each searching from further back than the
    // one before, to the end: never found.
    for (quint64 k = 0; k < 48; ++k) {
        const quint64 hit = k * 8;
        ParserContext ctx = d.Context(hit, &info);
        ctx.state = &state;
        const quint64 from = (24u << 20) - (k + 1) * (512u << 10) - hit * 512;
        EXPECT_EQ(ctx.Find(from, ParserContext::Unbounded, needle), ParserContext::NotFound) << k;
    }
    const int blocks = (24 << 20) / (64 << 10);
    EXPECT_LE(d.reads, blocks + 8);
}

TEST(FileBytes, ReadsFieldsAcrossBlocksAndFailsClosedAtTheEnd)
{
    MemoryDevice d;
    d.bytes = Filler(70000, 8);
    d.bytes.replace(65534, 4, QByteArray("\x12\x34\x56\x78", 4));
    QString info;
    const ParserContext ctx = d.Context(0, &info);
    FileBytes bytes(ctx);
    quint32 v = 0;
    ASSERT_TRUE(bytes.U32(65534, true, v));
    EXPECT_EQ(v, 0x12345678u);
    EXPECT_EQ(bytes.At(65534, 4), nullptr) << "no single block holds it";
    EXPECT_FALSE(bytes.U32(69998, true, v));
    EXPECT_EQ(bytes.U32Or(69998, true, 7), 7u);
    EXPECT_TRUE(bytes.Matches(65534, "\x12\x34", 2));
}

// A walk that meets a position an earlier walk passed takes its outcome;
// after the first 1024 steps every 16th position is noted.
TEST(WalkMemo, JoiningWalksTakeTheEarlierOutcome)
{
    WalkMemo<int> memo;
    {
        WalkTrail<int> trail(memo);
        for (quint64 p = 0; p < 5000; ++p)
            ASSERT_EQ(trail.Step(p * 10), nullptr);
        trail.Finish(42);
    }
    EXPECT_EQ(memo.Size(), 1024u + (5000u - 1024u + 15) / 16);
    WalkTrail<int> later(memo);
    int steps = 0;
    const int *known = nullptr;
    for (quint64 p = 3001; !known && steps < 100; ++p, ++steps)
        known = later.Step(p * 10);
    ASSERT_NE(known, nullptr);
    EXPECT_EQ(*known, 42);
    EXPECT_LE(steps, 16);
}
