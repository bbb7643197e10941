#include "device/RobustReader.h"
#include "device/ScopedSectorSource.h"
#include "platform/fake/FakeSectorSource.h"

#include <QByteArray>
#include <QSet>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr quint32 Unit = 512;

QByteArray ReadPattern(int size)
{
    QByteArray b(size, '\0');
    char *bytes = b.data();
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 512 + 1) & 0xFF);
    return b;
}

// A source that fails chosen units, ends early, shrinks after its first
// read, goes away, answers from its cache only, or has a stop requested
// after some reads. Its probe reads past the cache in a window of
// probeWindow bytes around the offset (a direct read of a page, where the
// file takes no smaller one): a bad unit anywhere in it fails the probe.
struct ScriptedSource
{
    QByteArray bytes;
    QSet<quint64> badUnits;      // a read touching one of these fails
    qint64 shrinkTo = -1;        // after the first read, the source holds this many bytes
    bool gone = false;           // every read fails, the probe too
    bool cachedOnly = false;     // reads answer, the probe past the cache fails
    int stopAfterReads = -1;     // the stop flag is set after this many reads
    quint64 probeWindow = Unit;  // bytes a probe reads, aligned
    std::atomic<bool> stop{false};
    int reads = 0;
    int probes = 0;
    QSet<quint64> failedUnits;     // units a read of one unit, or a probe, failed at so far
    QList<quint64> probesOnFailed; // offsets of probes made at a unit that had failed before

    qint64 Read(quint64 offset, void *buffer, size_t count)
    {
        ++reads;
        if (stopAfterReads >= 0 && reads >= stopAfterReads)
            stop = true;
        if (reads == 1 && shrinkTo >= 0)
            bytes.truncate(int(shrinkTo)); // cut as the request is made
        const quint64 size = quint64(bytes.size());
        if (gone)
            return -1;
        if (offset >= size)
            return 0;
        const quint64 n = qMin<quint64>(count, size - offset);
        for (quint64 u = offset / Unit; u * Unit < offset + n; ++u)
            if (badUnits.contains(u)) {
                if (count <= Unit)
                    failedUnits.insert(u);
                return -1;
            }
        std::memcpy(buffer, bytes.constData() + offset, size_t(n));
        return qint64(n);
    }

    qint64 Probe(quint64 offset)
    {
        ++probes;
        const quint64 first = offset / probeWindow * probeWindow;
        const quint64 size = quint64(bytes.size());
        if (failedUnits.contains(offset / Unit))
            probesOnFailed << offset;
        if (gone || cachedOnly)
            return -1;
        if (first >= size)
            return 0;
        const quint64 last = qMin(first + probeWindow, size);
        for (quint64 u = first / Unit; u * Unit < last; ++u)
            if (badUnits.contains(u)) {
                for (quint64 v = first / Unit; v * Unit < last; ++v)
                    failedUnits.insert(v);
                return -1;
            }
        return qint64(last - first);
    }

    RobustReader Reader(quint64 end = ~quint64(0))
    {
        return RobustReader([this](quint64 o, void *b, size_t c) { return Read(o, b, c); },
                            [this](quint64 o) { return Probe(o); }, Unit, end, &stop);
    }
};

struct ReadCase
{
    const char *name;
    int size;            // bytes of the source
    quint64 offset;      // the read
    quint64 length;
    QList<quint64> bad;  // units that fail
    qint64 shrinkTo;     // -1: stays
    bool gone;
    int stopAfterReads;  // -1: never
    quint64 end;         // the reader's end bound
    // expected
    quint64 requested, fromSource, unread, failedUnits, readUpTo;
    bool ended, stopped, lost;
    int maxReads;        // reads at most (-1: any)
};

const quint64 NoEnd = ~quint64(0);

const ReadCase kReadCases[] = {
    {"whole", 8192, 512, 4096, {}, -1, false, -1, NoEnd, 4096, 4096, 0, 0, 4096, false, false, false, 1},
    {"one bad unit", 8192, 0, 4096, {3}, -1, false, -1, NoEnd, 4096, 3584, 512, 1, 4096, false, false, false, 9},
    {"bad units, unaligned range", 8192, 700, 2000, {1, 3}, -1, false, -1, NoEnd, 2000, 2000 - 324 - 512, 324 + 512,
     2, 2000, false, false, false, -1},
    {"ends inside", 5000, 4096, 2048, {}, -1, false, -1, NoEnd, 2048, 904, 1144, 0, 904, true, false, false, 3},
    {"past its end", 4096, 8192, 1024, {}, -1, false, -1, NoEnd, 1024, 0, 1024, 0, 0, true, false, false, 2},
    {"shrinks during the read", 8192, 0, 8192, {}, 1024, false, -1, NoEnd, 8192, 1024, 7168, 0, 1024, true, false,
     false, 4},
    {"shrinks to nothing", 8192, 0, 8192, {}, 0, false, -1, NoEnd, 8192, 0, 8192, 0, 0, true, false, false, 2},
    {"gone", 8192, 0, 2048, {}, -1, true, -1, NoEnd, 2048, 0, 2048, 2, 1024, false, false, true, 3},
    {"stopped", 8192, 0, 4096, {0}, -1, false, 3, NoEnd, 4096, 512, 3584, 1, 1024, false, true, false, 3},
    {"end bound", 8192, 3072, 2048, {}, -1, false, -1, 4096, 1024, 1024, 0, 0, 1024, false, false, false, 1},
    {"end bound, failing", 8192, 3072, 2048, {6}, -1, false, -1, 4096, 1024, 512, 512, 1, 1024, false, false, false,
     3},
    {"at the end bound", 8192, 4096, 512, {}, -1, false, -1, 4096, 0, 0, 0, 0, 0, false, false, false, 0},
};

} // namespace

TEST(RobustReader, ReadsWhatTheSourceGivesAndCountsTheRest)
{
    for (const ReadCase &c : kReadCases) {
        SCOPED_TRACE(c.name);
        ScriptedSource source;
        source.bytes = ReadPattern(c.size);
        const QByteArray original = source.bytes;
        for (quint64 u : c.bad)
            source.badUnits.insert(u);
        source.shrinkTo = c.shrinkTo;
        source.gone = c.gone;
        source.stopAfterReads = c.stopAfterReads;
        std::vector<quint64> unreadAt;
        quint64 unreadTold = 0;
        QByteArray out(int(c.length), char(0x55));
        const RobustReader::Result r =
            source.Reader(c.end).Read(c.offset, out.data(), size_t(c.length), [&](quint64 at, quint64 length) {
                unreadAt.push_back(at);
                unreadTold += length;
            });
        EXPECT_EQ(r.Requested, c.requested);
        EXPECT_EQ(r.FromSource, c.fromSource);
        EXPECT_EQ(r.UnreadBytes, c.unread);
        EXPECT_EQ(r.FailedUnits, c.failedUnits);
        EXPECT_EQ(r.ReadUpTo, c.readUpTo);
        EXPECT_EQ(r.SourceEnded, c.ended);
        EXPECT_EQ(r.Stopped, c.stopped);
        EXPECT_EQ(r.SourceLost, c.lost);
        EXPECT_EQ(unreadTold, c.unread);
        if (c.maxReads >= 0) {
            EXPECT_LE(source.reads, c.maxReads);
        }
        // Every byte is the source's own or a zero where it was not read;
        // bytes the source no longer holds are zeros.
        const qint64 held = c.shrinkTo >= 0 ? c.shrinkTo : c.size;
        quint64 zeros = 0;
        for (quint64 i = 0; i < c.length; ++i) {
            const quint64 at = c.offset + i;
            const bool readable = at < c.end && qint64(at) < held && !c.gone && !c.bad.contains(at / Unit);
            const char want = readable ? original[int(at)] : '\0';
            if (out[int(i)] != want && !(c.stopped && out[int(i)] == 0)) {
                ADD_FAILURE() << "byte " << i;
                break;
            }
            zeros += out[int(i)] == 0 && (!readable || c.stopped) ? 1 : 0;
        }
        EXPECT_GE(zeros, c.unread);
    }
}

// Failures on a source that still answers past the cache never end the read
// as lost, however many; a source that answers from its cache only is found
// out after a bounded run of reads that failed in part, or of unread bytes.
TEST(RobustReader, ProbesPastTheCacheAfterARunOfFailures)
{
    for (const bool cachedOnly : {false, true}) {
        SCOPED_TRACE(cachedOnly ? "cached only" : "answers");
        ScriptedSource source;
        source.bytes = ReadPattern(1 << 20);
        source.badUnits = {5};
        source.cachedOnly = cachedOnly;
        const RobustReader reader = source.Reader();
        const RobustReader copy = reader; // copies count together
        QByteArray out(8192, '\0');
        int lostAt = 0;
        for (int k = 1; k <= 100 && lostAt == 0; ++k)
            if ((k % 2 ? reader : copy).Read(0, out.data(), size_t(out.size())).SourceLost)
                lostAt = k;
        if (cachedOnly)
            EXPECT_EQ(lostAt, int(RobustReader::ProbeAfterFailedReads));
        else
            EXPECT_EQ(lostAt, 0);
        // One judgement ends it (its probes all fail), or one probe every
        // run of failed reads finds the source answering.
        EXPECT_LE(source.probes, cachedOnly ? int(RobustReader::MostProbesPerJudgement)
                                            : 100 / int(RobustReader::ProbeAfterFailedReads) + 1);
    }
    // Megabytes unread in few reads: the probe comes after ProbeAfterUnreadBytes.
    ScriptedSource big;
    big.bytes = ReadPattern(1 << 20);
    big.cachedOnly = true;
    for (quint64 u = 0; u < (1u << 20) / Unit; ++u)
        if (u % 2 != 0)
            big.badUnits.insert(u); // every other unit: 512 KiB of each MiB unread, no two in a row
    QByteArray out(1 << 20, '\0');
    const RobustReader reader = big.Reader();
    int reads = 0;
    while (!reader.Read(0, out.data(), size_t(out.size())).SourceLost && reads < 100)
        ++reads;
    const quint64 perRead = 512 * 1024;
    EXPECT_EQ(quint64(reads + 1), (RobustReader::ProbeAfterUnreadBytes + perRead - 1) / perRead);
}

// Through the platform's read gate: the probe is a read past its cache.
TEST(RobustReader, ProbesThroughTheGatePastItsCache)
{
    auto fake = std::make_shared<FakeSectorSource>();
    const QString path = QStringLiteral("/dev/fake");
    fake->SetImage(path, ReadPattern(64 * 1024));
    fake->AddUnreadable(path, 8192, 512);
    const RobustReader reader = RobustReader::ForSource(fake, path, Unit);
    QByteArray out(16384, '\0');
    RobustReader::Result r = reader.Read(0, out.data(), size_t(out.size()));
    EXPECT_EQ(r.UnreadBytes, 512u);
    EXPECT_FALSE(r.SourceLost);
    EXPECT_TRUE(reader.SourceAnswers());
    fake->SetCachedOnly(path, true);
    const int before = fake->UncachedReadCount();
    EXPECT_FALSE(reader.SourceAnswers());
    // The last sector read well, then the spread (it read well in one region only).
    EXPECT_GT(fake->UncachedReadCount(), before + 1);
    EXPECT_LE(fake->UncachedReadCount(), before + int(RobustReader::MostProbesPerJudgement));
    fake->RemoveImage(path);
    r = reader.Read(0, out.data(), size_t(out.size()));
    EXPECT_TRUE(r.SourceLost);
    EXPECT_EQ(r.FromSource, 0u);
}

// A medium that dies during the reads (every read past the cache fails; pages
// read before still answer): the read that meets its death finds out within
// a few units, and every later read of the piece of work fails at once,
// copies of the reader too, without asking the device. A new piece of work
// asks afresh: a card put back in reads again.
TEST(RobustReader, AMediumThatDiesIsFoundOutWithinAFewUnitsAndNotAskedAgain)
{
    auto fake = std::make_shared<FakeSectorSource>();
    const QString path = QStringLiteral("/dev/dying");
    const QByteArray image = ReadPattern(4 << 20);
    fake->SetImage(path, image);
    RobustReader::BeginNewWork();
    const RobustReader reader = RobustReader::ForSource(fake, path, Unit);
    const RobustReader copy = reader;
    QByteArray out(1 << 20, '\0');
    ASSERT_TRUE(reader.Read(0, out.data(), 64 * 1024).Complete()); // read well, and cached
    fake->DieAfterReads(path, 0);

    // A chunk of 2048 units, none cached: the request, then a few units.
    RobustReader::Result r = reader.Read(1 << 20, out.data(), size_t(out.size()));
    EXPECT_TRUE(fake->Died(path));
    EXPECT_TRUE(r.SourceLost);
    EXPECT_EQ(r.FromSource, 0u);
    EXPECT_EQ(r.UnreadBytes, quint64(out.size()));
    EXPECT_TRUE(reader.SourceLost());
    EXPECT_TRUE(copy.SourceLost());
    const int found = fake->ReadsSinceDeath(path);
    EXPECT_LE(found, 1 + int(RobustReader::ProbeAfterFailedUnits) + int(RobustReader::MostProbesPerJudgement));
    EXPECT_EQ(out, QByteArray(out.size(), '\0'));

    // Later reads, cached bytes or not, the copy's too: nothing is asked.
    for (const RobustReader *one : {&reader, &copy}) {
        out.fill('\x55');
        r = one->Read(0, out.data(), 4096);
        EXPECT_TRUE(r.SourceLost);
        EXPECT_EQ(r.FromSource, 0u);
        EXPECT_EQ(out.left(4096), QByteArray(4096, '\0'));
        EXPECT_FALSE(one->SourceAnswers());
    }
    EXPECT_EQ(fake->ReadsSinceDeath(path), found);

    // The card put back in: the next scan or save reads it again.
    fake->DieAfterReads(path, -1);
    EXPECT_TRUE(reader.Read(2 << 20, out.data(), 4096).SourceLost);
    RobustReader::BeginNewWork();
    EXPECT_FALSE(reader.SourceLost());
    r = copy.Read(2 << 20, out.data(), 4096);
    EXPECT_TRUE(r.Complete());
    EXPECT_FALSE(r.SourceLost);
    EXPECT_EQ(out.left(4096), image.mid(2 << 20, 4096));
}

// Found lost by one piece of work, a medium that still opens but reads
// nothing is asked afresh by the next (the next volume's scan, the save),
// before that has read anything well: it is found out within a few units
// again, where opening alone would have let every unit of it be tried.
TEST(RobustReader, AMediumFoundLostIsFoundOutAgainByTheNextWorkBeforeAnyGoodRead)
{
    auto fake = std::make_shared<FakeSectorSource>();
    const QString path = QStringLiteral("/dev/dead-again");
    fake->SetImage(path, ReadPattern(4 << 20));
    RobustReader::BeginNewWork();
    const RobustReader reader = RobustReader::ForSource(fake, path, Unit);
    QByteArray out(1 << 20, '\0');
    ASSERT_TRUE(reader.Read(0, out.data(), 64 * 1024).Complete());
    fake->DieAfterReads(path, 0);
    ASSERT_TRUE(reader.Read(1 << 20, out.data(), size_t(out.size())).SourceLost);

    RobustReader::BeginNewWork();
    const RobustReader next = RobustReader::ForSource(fake, path, Unit);
    const int before = fake->ReadsSinceDeath(path);
    const RobustReader::Result r = next.Read(2 << 20, out.data(), size_t(out.size()));
    EXPECT_TRUE(r.SourceLost);
    EXPECT_EQ(r.FromSource, 0u);
    EXPECT_LE(fake->ReadsSinceDeath(path) - before,
              1 + int(RobustReader::ProbeAfterFailedUnits) + int(RobustReader::MostProbesPerJudgement));
    EXPECT_TRUE(next.SourceLost());
}

// A bad region whose neighbours still read is no dead medium, however long,
// and also at the very start, before anything was read well: every byte
// around it is read, the region's bytes are zeros, the source is never taken
// for lost, and the probes stay few beside the region's failed units.
TEST(RobustReader, ABadRegionIsReadPastHoweverLong)
{
    const struct
    {
        const char *name;
        quint64 offset;
        quint64 length;
    } cases[] = {
        {"6 MiB in the middle", 5 << 20, 6 << 20},
        {"3 MiB at the start", 0, 3 << 20},
        {"a sector's worth short of 2 MiB, unaligned", (1 << 20) + 512, (2 << 20) - 1024},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto fake = std::make_shared<FakeSectorSource>();
        const QString path = QStringLiteral("/dev/bad-region");
        const QByteArray image = ReadPattern(16 << 20);
        fake->SetImage(path, image);
        fake->AddUnreadable(path, c.offset, c.length);
        RobustReader::BeginNewWork();
        const RobustReader reader = RobustReader::ForSource(fake, path, Unit);
        QByteArray out(1 << 20, '\0');
        quint64 unread = 0;
        for (quint64 at = 0; at < quint64(image.size()); at += quint64(out.size())) {
            const RobustReader::Result r = reader.Read(at, out.data(), size_t(out.size()));
            ASSERT_FALSE(r.SourceLost) << "at " << at;
            unread += r.UnreadBytes;
            static const char zeros[Unit] = {};
            for (quint64 i = 0; i < quint64(out.size()); i += Unit) {
                const bool bad = at + i < c.offset + c.length && c.offset < at + i + Unit;
                const char *want = bad ? zeros : image.constData() + at + i;
                ASSERT_EQ(std::memcmp(out.constData() + i, want, Unit), 0) << "unit at " << at + i;
            }
        }
        EXPECT_FALSE(reader.SourceLost());
        const quint64 badUnits = (c.offset + c.length + Unit - 1) / Unit - c.offset / Unit;
        EXPECT_EQ(unread, badUnits * Unit);
        EXPECT_LE(quint64(fake->UncachedReadCount()), 2 * (badUnits / 32 + 16));
    }
}

// One bad sector in the first 4 KiB of a bare volume, beside the only places
// that read well (the boot sector, the sectors after it), with a probe that
// reads a whole page past the cache: the sector's failure, and failures
// elsewhere after it, never pass for a lost source. Before, the probe asked
// only the last place read well and the first sector, both in the bad page,
// and the source was judged lost at the first read of which nothing came.
TEST(RobustReader, ABadSectorBesideThePlacesThatReadWellIsNoDeadMedium)
{
    const struct
    {
        const char *name;
        quint64 window; // bytes of the probe's read
    } cases[] = {{"a probe of a page", 4096}, {"a probe of a sector", Unit}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSource source;
        source.bytes = ReadPattern(8 << 20);
        source.probeWindow = c.window;
        source.badUnits = {3, 4000, 4001}; // a reserved sector, then a folder's sectors
        const RobustReader reader = source.Reader();
        QByteArray out(4096, '\0');
        ASSERT_TRUE(reader.Read(0, out.data(), 512).Complete());   // the boot sector
        ASSERT_TRUE(reader.Read(512, out.data(), 512).Complete()); // the next one
        RobustReader::Result r = reader.Read(3 * Unit, out.data(), 512);
        EXPECT_FALSE(r.SourceLost);
        EXPECT_EQ(r.FromSource, 0u);
        for (int k = 0; k < 40; ++k) {
            r = reader.Read(4000 * Unit, out.data(), 1024);
            ASSERT_FALSE(r.SourceLost) << "read " << k;
            r = reader.Read(3 * Unit, out.data(), 1024);
            ASSERT_FALSE(r.SourceLost) << "read " << k;
        }
        EXPECT_FALSE(reader.SourceLost());
        EXPECT_TRUE(reader.SourceAnswers());
        r = reader.Read(4 << 20, out.data(), size_t(out.size()));
        EXPECT_TRUE(r.Complete());
        EXPECT_EQ(out, source.bytes.mid(4 << 20, out.size()));
    }
}

// A medium that is dead before the robust read reads anything of it (dead
// from its first read, or after reads that went past it: the partition
// walk's, the size probe's), opened as a whole disk or as a volume: the
// first read finds it out within a few units and the probes, where before a
// source that still opened was taken for answering and every unit of it
// tried. A healthy medium whose first megabytes cannot be read is read on.
TEST(RobustReader, AMediumDeadBeforeAnythingReadWellIsFoundOutWithinAFewReads)
{
    const struct
    {
        const char *name;
        int readsBeforeDeath; // plain reads through the gate before it dies
        quint64 end;          // the reader's end bound
    } cases[] = {
        {"dead from its first read, a whole disk", 0, ~quint64(0)},
        {"dead after plain reads, a whole disk", 5, ~quint64(0)},
        {"dead from its first read, a volume", 0, 6 << 20},
        {"dead after plain reads, a volume from 1 MiB", 5, 6 << 20},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto fake = std::make_shared<FakeSectorSource>();
        const QString path = QStringLiteral("/dev/dead-early");
        fake->SetImage(path, ReadPattern(8 << 20));
        RobustReader::BeginNewWork();
        char sector[Unit];
        for (int i = 0; i < c.readsBeforeDeath; ++i)
            ASSERT_EQ(fake->ReadAt(path, quint64(i) << 20, sector, Unit), qint64(Unit));
        fake->DieAfterReads(path, 0);
        const RobustReader reader = RobustReader::ForSource(fake, path, Unit, c.end);
        QByteArray out(1 << 20, '\x55');
        const quint64 at = c.readsBeforeDeath ? 1 << 20 : 0;
        const RobustReader::Result r = reader.Read(at, out.data(), size_t(out.size()));
        EXPECT_TRUE(r.SourceLost);
        EXPECT_EQ(r.FromSource, 0u);
        EXPECT_EQ(out, QByteArray(out.size(), '\0'));
        EXPECT_LE(fake->ReadsSinceDeath(path),
                  1 + int(RobustReader::ProbeAfterFailedUnits) + int(RobustReader::MostProbesPerJudgement));
    }
}

// The judgement "lost" belongs to its source. A card judged lost in one
// piece of work: a reader of it made afterwards in that work fails at once
// without asking it. A healthy disk read in the next piece of work, whose
// first 64 KiB cannot be read, is read on; before, once any source had
// been lost and nothing had read well since, such a disk was judged lost
// at its first failed read.
TEST(RobustReader, TheJudgementLostBelongsToItsSource)
{
    auto fake = std::make_shared<FakeSectorSource>();
    const QString card = QStringLiteral("/dev/card-pulled");
    const QString disk = QStringLiteral("/dev/disk-healthy");
    const QByteArray image = ReadPattern(4 << 20);
    fake->SetImage(card, image);
    fake->SetImage(disk, image);
    fake->AddUnreadable(disk, 0, 64 * 1024);

    RobustReader::BeginNewWork();
    QByteArray out(1 << 20, '\0');
    const RobustReader first = RobustReader::ForSource(fake, card, Unit);
    ASSERT_TRUE(first.Read(0, out.data(), 64 * 1024).Complete());
    fake->DieAfterReads(card, 0);
    ASSERT_TRUE(first.Read(1 << 20, out.data(), size_t(out.size())).SourceLost);
    const int asked = fake->ReadsSinceDeath(card);
    const RobustReader later = RobustReader::ForSource(fake, card, Unit);
    EXPECT_TRUE(later.SourceLost());
    EXPECT_TRUE(later.Read(2 << 20, out.data(), size_t(out.size())).SourceLost);
    EXPECT_EQ(fake->ReadsSinceDeath(card), asked) << "a source judged lost is not asked again in this work";

    RobustReader::BeginNewWork();
    const RobustReader other = RobustReader::ForSource(fake, disk, Unit);
    RobustReader::Result r = other.Read(0, out.data(), size_t(out.size()));
    EXPECT_FALSE(r.SourceLost);
    EXPECT_EQ(r.UnreadBytes, 64u * 1024);
    EXPECT_EQ(out.mid(64 * 1024), image.mid(64 * 1024, out.size() - 64 * 1024));
    r = other.Read(1 << 20, out.data(), size_t(out.size()));
    EXPECT_TRUE(r.Complete());
    EXPECT_FALSE(other.SourceLost());
    // The card, still dead, is found out by its own reads in this work.
    EXPECT_TRUE(RobustReader::ForSource(fake, card, Unit).Read(3 << 20, out.data(), 4096).SourceLost);
}

namespace {

// The platform's fake behind a log of every read made through it: where, how
// many bytes, past the cache or not, and whether it failed. It may deny a
// way past its cache, or knowing one medium from another.
class LoggedSource : public SectorSource
{
public:
    struct Logged
    {
        quint64 offset;
        size_t count;
        bool pastCache;
        bool failed;
    };

    explicit LoggedSource(std::shared_ptr<FakeSectorSource> fake) : m_fake(std::move(fake)) {}

    bool wayPastCache = true; // false: ReadsThroughCache says no, as a plain gate does
    bool tellsMedia = true;   // false: IdentifyMedium cannot tell
    std::vector<Logged> log;

    qint64 ReadAt(const QString &path, quint64 offset, void *buffer, size_t count) override
    {
        const qint64 n = m_fake->ReadAt(path, offset, buffer, count);
        log.push_back({offset, count, false, n < 0});
        return n;
    }
    qint64 ReadUpToFailure(const QString &path, quint64 offset, void *buffer, size_t count,
                           quint64 *readWell) override
    {
        const qint64 n = m_fake->ReadUpToFailure(path, offset, buffer, count, readWell);
        log.push_back({offset, count, false, n < 0});
        return n;
    }
    qint64 ReadUncached(const QString &path, quint64 offset, void *buffer, size_t count) override
    {
        const qint64 n = m_fake->ReadUncached(path, offset, buffer, count);
        log.push_back({offset, count, true, n < 0});
        return n;
    }
    bool ReadsThroughCache(const QString &path) override
    {
        return wayPastCache && m_fake->ReadsThroughCache(path);
    }
    bool IdentifyMedium(const QString &path, SourceMedium *medium) override
    {
        return tellsMedia && m_fake->IdentifyMedium(path, medium);
    }

    int Count(bool pastCache, bool failed) const
    {
        int n = 0;
        for (const Logged &l : log)
            n += l.pastCache == pastCache && l.failed == failed ? 1 : 0;
        return n;
    }

private:
    std::shared_ptr<FakeSectorSource> m_fake;
};

} // namespace

// A device read through the kernel's page cache fails a whole 4 KiB page for
// one bad sector. A unit that fails through the cache and shares its page
// with others is read again past the cache, as are the units after it in
// that page: only the bad sectors are lost, each counted once, at the cost of
// at most one more failed read per page. A unit that fills its pages is not
// read again (the cache failed it for its own sectors; those after it are
// read past the cache for a while), and a gate without a
// way past its cache reads as it always did. Before, every unit of the page
// was lost.
TEST(RobustReader, ThroughAPageCacheABadSectorCostsOnlyItsOwnUnit)
{
    const struct
    {
        const char *name;
        quint32 unit;
        quint64 offset, length;   // the read
        QList<quint64> badSectors; // 512-byte sectors that fail
        bool wayPastCache;
        quint64 unread;           // bytes left as zeros
        quint64 failedUnits;
    } cases[] = {
        {"sectors", 512, 0, 16384, {10}, true, 512, 1},
        {"two sectors of one page", 512, 0, 16384, {9, 14}, true, 1024, 2},
        {"a read from the middle of a page", 512, 2560, 8192, {10}, true, 512, 1},
        {"the last sector of a page, then the first of the next", 512, 0, 16384, {15, 16}, true, 1024, 2},
        {"clusters of 1 KiB", 1024, 0, 16384, {10}, true, 1024, 1},
        {"units of a page", 4096, 0, 16384, {10}, true, 4096, 1},
        {"no way past the cache", 512, 0, 16384, {10}, false, 4096, 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto fake = std::make_shared<FakeSectorSource>();
        const QString path = QStringLiteral("/dev/page-cached");
        const QByteArray image = ReadPattern(1 << 20);
        fake->SetImage(path, image);
        fake->SetPageCache(path, true);
        for (quint64 s : c.badSectors)
            fake->AddUnreadable(path, s * Unit, Unit);
        auto logged = std::make_shared<LoggedSource>(fake);
        logged->wayPastCache = c.wayPastCache;
        RobustReader::ForgetSources(); // nothing known of the path from the case before
        RobustReader::BeginNewWork();
        const RobustReader reader = RobustReader::ForSource(logged, path, c.unit);
        QByteArray out(int(c.length), '\x55');
        const RobustReader::Result r = reader.Read(c.offset, out.data(), size_t(c.length));
        EXPECT_FALSE(r.SourceLost);
        EXPECT_EQ(r.UnreadBytes, c.unread);
        EXPECT_EQ(r.FailedUnits, c.failedUnits);
        // Every byte but those of the failed units is the source's own.
        QSet<quint64> failedPages;
        for (quint64 i = 0; i < c.length; ++i) {
            const quint64 at = c.offset + i;
            const quint64 unitFrom = at / c.unit * c.unit;
            bool bad = false;
            for (quint64 s : c.badSectors)
                bad = bad || (s * Unit < unitFrom + c.unit && unitFrom < (s + 1) * Unit);
            if (!c.wayPastCache)
                for (quint64 s : c.badSectors)
                    bad = bad || s * Unit / 4096 == at / 4096;
            if (bad)
                failedPages.insert(at / 4096);
            ASSERT_EQ(out[int(i)], bad ? '\0' : image[int(at)]) << "byte " << at;
        }
        // The request, then at most one failed read per unit that failed and
        // one more per page holding one.
        const int failedReads = logged->Count(false, true) + logged->Count(true, true);
        EXPECT_LE(failedReads, 1 + int(c.failedUnits) + failedPages.size());
        if (c.unit % 4096 == 0) {
            // The unit the cache failed is not asked again (the units after
            // it are read past the cache, where another bad one costs one
            // failed read, not the kernel's two).
            EXPECT_EQ(logged->Count(true, true), 0);
        }
    }

    // A medium that dies: a unit that fails through the cache and past it
    // counts once, so the judgement comes after as many failed units as
    // ever, and the way past the cache costs one read more.
    auto fake = std::make_shared<FakeSectorSource>();
    const QString path = QStringLiteral("/dev/page-cached-dying");
    fake->SetImage(path, ReadPattern(4 << 20));
    fake->SetPageCache(path, true);
    RobustReader::BeginNewWork();
    const RobustReader reader = RobustReader::ForSource(fake, path, Unit);
    QByteArray out(1 << 20, '\0');
    ASSERT_TRUE(reader.Read(0, out.data(), 64 * 1024).Complete());
    fake->DieAfterReads(path, 0);
    const RobustReader::Result r = reader.Read(1 << 20, out.data(), size_t(out.size()));
    EXPECT_TRUE(r.SourceLost);
    EXPECT_EQ(r.FailedUnits, quint64(RobustReader::ProbeAfterFailedUnits));
    EXPECT_LE(fake->ReadsSinceDeath(path),
              1 + int(RobustReader::ProbeAfterFailedUnits) + 1 + int(RobustReader::MostProbesPerJudgement));
}

// The judgement never asks a place that failed in the current piece of work:
// not the start where the failed read began there, not a place an earlier
// read or probe failed at, not a place that read well before and failed
// since. Before, the spread asked the start and every place but the last
// that failed, and the places that read well whatever failed there since.
TEST(RobustReader, NoProbeAsksAPlaceThatFailed)
{
    // Units (of 512 bytes) past a failure at unit f that the spread asks:
    // 64 KiB, 256 KiB and 1 MiB on; then the start.
    const quint64 f = 3;
    const QList<quint64> spread = {f + 128, f + 512, f + 2048};
    const struct
    {
        const char *name;
        QList<quint64> readFirst; // units read alone first (each fails)
        quint64 probeWindow;
    } cases[] = {
        {"the start and the spread failed before", spread, Unit},
        {"the start failed before, the spread not yet", {}, Unit},
        {"probes of a page", spread, 4096},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RobustReader::BeginNewWork();
        ScriptedSource source;
        source.bytes = ReadPattern(9 << 20);
        source.probeWindow = c.probeWindow;
        source.badUnits = {0, 1, 2, 3};
        for (quint64 u : spread)
            source.badUnits.insert(u);
        const RobustReader reader = source.Reader();
        QByteArray out(4096, '\0');
        for (quint64 u : c.readFirst)
            EXPECT_FALSE(reader.Read(u * Unit, out.data(), Unit).SourceLost);
        // A read that begins at the start, whose first units fail: a
        // judgement after ProbeAfterFailedUnits of them.
        RobustReader::Result r = reader.Read(0, out.data(), 4096);
        EXPECT_FALSE(r.SourceLost);
        EXPECT_EQ(r.FailedUnits, 4u);
        EXPECT_GT(source.probes, 0);
        EXPECT_EQ(source.probesOnFailed, QList<quint64>());

        // A place that read well, failing since: not asked again.
        source.probesOnFailed.clear();
        ASSERT_TRUE(reader.Read(8 << 20, out.data(), Unit).Complete());
        source.badUnits.insert((8 << 20) / Unit);
        for (int k = 0; k < 3; ++k) {
            r = reader.Read(8 << 20, out.data(), Unit);
            EXPECT_FALSE(r.SourceLost);
            EXPECT_EQ(r.FromSource, 0u);
        }
        EXPECT_TRUE(reader.SourceAnswers());
        EXPECT_EQ(source.probesOnFailed, QList<quint64>());
    }
}

// What read well belongs to the medium it was read from. A card read well
// far out, then a much smaller one in the same reader whose first sector
// fails: the places the first one read well lie past the second's end, and
// the second is judged by its own reads, not found lost (before, it was
// judged lost at its first failed read, the spread of probes skipped for
// the places recorded). So where the gate tells media apart, in the same
// piece of work or the next, and where it cannot (a place past the end does
// not count as one that read well). Where it tells them apart, another card
// of the same size whose sectors fail where the first read well is judged by
// its own reads too. A medium that read well and has no bytes now is lost,
// as before.
TEST(RobustReader, WhatReadWellBelongsToItsMedium)
{
    const quint64 places[] = {0, quint64(2) << 20, quint64(5) << 20, quint64(12) << 20};
    const struct
    {
        const char *name;
        bool tellsMedia;
        bool newWork;     // the second card is read by the next piece of work
        int secondBytes;  // the card put in after (0: a medium gone to nothing)
        bool badAtPlaces; // its sectors fail where the first read well
        bool lost;
    } cases[] = {
        {"a smaller card, a gate that tells media apart", true, false, 1 << 20, false, false},
        {"a smaller card, the next piece of work", true, true, 1 << 20, false, false},
        {"a smaller card, a gate that cannot tell them apart", false, false, 1 << 20, false, false},
        {"a card of the same size failing where the first read well", true, false, 16 << 20, true, false},
        {"gone to nothing", true, false, 0, false, true},
        {"gone to nothing, a gate that cannot tell", false, false, 0, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto fake = std::make_shared<FakeSectorSource>();
        auto logged = std::make_shared<LoggedSource>(fake);
        logged->tellsMedia = c.tellsMedia;
        const QString path = QStringLiteral("/dev/card-reader");
        fake->SetImage(path, QByteArray(16 << 20, '\x5a'));
        RobustReader::ForgetSources(); // nothing known of the path from the case before
        RobustReader::BeginNewWork();
        QByteArray out(4096, '\0');
        const RobustReader first = RobustReader::ForSource(logged, path, Unit);
        for (quint64 at : places)
            ASSERT_TRUE(first.Read(at, out.data(), 4096).Complete());

        QByteArray second(c.secondBytes, '\0');
        for (int i = 0; i < second.size(); i += 4096)
            second[i + 1] = char(i / 4096 + 1);
        fake->SetImage(path, second);
        if (c.secondBytes)
            fake->AddUnreadable(path, 0, Unit);
        if (c.badAtPlaces)
            for (quint64 at : places)
                fake->AddUnreadable(path, at, 4096);
        if (c.newWork)
            RobustReader::BeginNewWork();
        const RobustReader reader = RobustReader::ForSource(logged, path, Unit);
        RobustReader::Result r = reader.Read(0, out.data(), Unit);
        EXPECT_EQ(r.FromSource, 0u);
        EXPECT_EQ(r.SourceLost, c.lost);
        EXPECT_EQ(reader.SourceLost(), c.lost);
        if (c.lost)
            continue;
        r = reader.Read(4096, out.data(), 4096);
        EXPECT_TRUE(r.Complete());
        EXPECT_EQ(out, second.mid(4096, 4096));
    }
}

// A card pulled while it is read, put back (a preview asks it afresh, and it
// answers), and pulled again: the places that failed while it was away are
// forgotten once it answers, so its second death is found out in as few
// reads as its first (each failed read of a card may wait seconds for a
// time-out); and once it is back for good, what failed while it was away
// reads.
TEST(RobustReader, ACardPutBackForgetsThePlacesThatFailedWhileItWasAway)
{
    auto fake = std::make_shared<FakeSectorSource>();
    const QString card = QStringLiteral("/dev/card-away");
    const QByteArray image = ReadPattern(4 << 20);
    fake->SetImage(card, image);
    const auto probe = RobustReader::UncachedProbe(fake, card);
    RobustReader::BeginNewWork();
    const RobustReader reader = RobustReader::ForSource(fake, card, Unit, quint64(image.size()));
    QByteArray out(64 * 1024, '\0');
    ASSERT_TRUE(reader.Read(0, out.data(), 4096).Complete()); // one place known to read well

    // Pulled: the same read each time, at a place away from the one that read well.
    const auto readsToBeFoundOut = [&] {
        fake->DieAfterReads(card, 0, FakeSectorSource::AfterDeath::NothingAnswers);
        EXPECT_TRUE(reader.Read(2 << 20, out.data(), size_t(out.size())).SourceLost);
        return fake->ReadsSinceDeath(card);
    };
    const int firstDeath = readsToBeFoundOut();
    fake->DieAfterReads(card, -1);
    ASSERT_TRUE(RobustReader::AskAfresh(card, probe));
    const int secondDeath = readsToBeFoundOut();
    EXPECT_LE(secondDeath, firstDeath) << "the places that failed while it was away were still avoided";

    fake->DieAfterReads(card, -1);
    ASSERT_TRUE(RobustReader::AskAfresh(card, probe));
    const RobustReader::Result back = reader.Read(2 << 20, out.data(), size_t(out.size()));
    EXPECT_TRUE(back.Complete());
    EXPECT_EQ(out, image.mid(2 << 20, out.size()));
}

// A preview the user asks for while a scan of another source goes on asks
// its own source afresh, alone: a card still dead costs one probe past the
// cache and stays lost; a card put back reads again, while the judgement of
// the other source stands and that source is not asked; a source not judged
// lost, or never read, is asked nothing.
TEST(RobustReader, OneSourceAskedAfreshLeavesTheOthersJudged)
{
    auto fake = std::make_shared<FakeSectorSource>();
    const QString card = QStringLiteral("/dev/card-reseated");
    const QString other = QStringLiteral("/dev/card-other");
    const QString healthy = QStringLiteral("/dev/disk-answering");
    const QByteArray image = ReadPattern(4 << 20);
    for (const QString &path : {card, other, healthy})
        fake->SetImage(path, image);
    const auto probeOf = [&](const QString &path) { return RobustReader::UncachedProbe(fake, path); };

    RobustReader::BeginNewWork();
    QByteArray out(1 << 20, '\0');
    const RobustReader cardReader = RobustReader::ForSource(fake, card, Unit);
    const RobustReader otherReader = RobustReader::ForSource(fake, other, Unit);
    const RobustReader healthyReader = RobustReader::ForSource(fake, healthy, Unit);
    for (const RobustReader *reader : {&cardReader, &otherReader, &healthyReader})
        ASSERT_TRUE(reader->Read(0, out.data(), 64 * 1024).Complete());
    for (const QString &path : {card, other})
        fake->DieAfterReads(path, 0);
    ASSERT_TRUE(cardReader.Read(1 << 20, out.data(), size_t(out.size())).SourceLost);
    ASSERT_TRUE(otherReader.Read(1 << 20, out.data(), size_t(out.size())).SourceLost);

    // Still dead: one probe, and its reads fail at once as before.
    int cardAsked = fake->ReadsSinceDeath(card);
    const int otherAsked = fake->ReadsSinceDeath(other);
    EXPECT_FALSE(RobustReader::AskAfresh(card, probeOf(card)));
    EXPECT_EQ(fake->ReadsSinceDeath(card), cardAsked + 1);
    EXPECT_TRUE(cardReader.SourceLost());
    EXPECT_TRUE(cardReader.Read(2 << 20, out.data(), 4096).SourceLost);
    EXPECT_EQ(fake->ReadsSinceDeath(card), cardAsked + 1);

    // Put back: it reads again; the other card stays judged and unasked.
    fake->DieAfterReads(card, -1);
    EXPECT_TRUE(RobustReader::AskAfresh(card, probeOf(card)));
    EXPECT_FALSE(cardReader.SourceLost());
    const RobustReader::Result r = cardReader.Read(2 << 20, out.data(), 4096);
    EXPECT_TRUE(r.Complete());
    EXPECT_EQ(out.left(4096), image.mid(2 << 20, 4096));
    EXPECT_TRUE(otherReader.SourceLost());
    EXPECT_TRUE(otherReader.Read(2 << 20, out.data(), 4096).SourceLost);
    EXPECT_EQ(fake->ReadsSinceDeath(other), otherAsked);

    // Nothing to ask of a source that answers or was never read.
    const int uncached = fake->UncachedReadCount();
    EXPECT_TRUE(RobustReader::AskAfresh(healthy, probeOf(healthy)));
    EXPECT_TRUE(RobustReader::AskAfresh(QStringLiteral("/dev/never-read"), probeOf(QStringLiteral("/dev/never-read"))));
    EXPECT_EQ(fake->UncachedReadCount(), uncached);
}

namespace {

// The whole image at path read in reads of a MiB, as ask says, its bad area
// (sectors from the first) failing: every other sector comes back, the bad
// ones are zeros, counted as failed once each.
void ReadWholeAroundABadArea(const std::shared_ptr<FakeSectorSource> &fake, const QString &path,
                             const QByteArray &image, quint64 first, quint64 sectors, RobustReader::Ask ask)
{
    RobustReader::BeginNewWork();
    const RobustReader reader = RobustReader::ForSource(fake, path, Unit);
    QByteArray out(1 << 20, '\0');
    quint64 failedUnits = 0;
    for (quint64 at = 0; at < quint64(image.size()); at += quint64(out.size())) {
        const RobustReader::Result r = reader.Read(at, out.data(), size_t(out.size()), {}, ask);
        ASSERT_FALSE(r.SourceLost);
        failedUnits += r.FailedUnits;
        for (quint64 i = 0; i < quint64(out.size()); i += Unit) {
            const quint64 sector = (at + i) / Unit;
            const bool bad = sector >= first && sector < first + sectors;
            ASSERT_EQ(out.mid(int(i), Unit), bad ? QByteArray(Unit, '\0') : image.mid(int(at + i), Unit))
                << "sector " << sector;
        }
    }
    EXPECT_EQ(failedUnits, sectors);
}

} // namespace

// A bad area read through a page cache (one that fails a whole 4 KiB page
// for one bad sector) a MiB at a time, as a save reads a file: the read that
// meets it fails once through the cache, and from there each sector is asked
// once past it, up to the first page that reads whole; the cache serves the
// rest. A lone bad sector costs two failed reads, a bad area about one per
// sector, wherever it lies against the pages and the reads. Before, every
// unit of a page that failed was asked through the cache and then past it:
// two failed reads a sector and more. On a disk of 4096-byte sectors read in
// 512-byte units, a bad sector is asked past the cache as the one sector it
// is, not as eight units that each fail (the medium reads its whole sector
// for each).
TEST(RobustReader, ABadAreaCostsAboutOneFailedReadASector)
{
    const struct
    {
        const char *name;
        quint64 first;   // the area's first 512-byte unit
        quint64 sectors; // its length in such units
        quint32 device;  // the disk's sector: what a read past the cache asks at least
    } cases[] = {
        {"a lone sector", 2048 + 5, 1, 512},
        {"eight sectors across a page's end", 2048 + 4, 8, 512},
        {"a hundred sectors", 3000, 100, 512},
        {"a thousand sectors across a read's end", 2048 - 300, 1000, 512},
        {"a lone sector of 4096 bytes", 2048 + 8, 8, 4096},
        {"three sectors of 4096 bytes", 2048 + 16, 24, 4096},
        {"a hundred sectors of 4096 bytes across a read's end", 2048 - 400, 800, 4096},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto fake = std::make_shared<FakeSectorSource>();
        const QString path = QStringLiteral("/dev/bad-area");
        const QByteArray image = ReadPattern(4 << 20);
        fake->SetImage(path, image);
        fake->SetPageCache(path, true);
        fake->AddUnreadable(path, c.first * Unit, c.sectors * Unit);
        fake->SetUncachedUnit(path, c.device);
        ReadWholeAroundABadArea(fake, path, image, c.first, c.sectors, RobustReader::Ask::ThroughCache);
        // The failed reads: those through the cache (one a read that met the
        // area) and one past it for each bad sector.
        const int reads = (c.first % 2048 + c.sectors + 2047) / 2048;
        const int badSectors = int(c.sectors * Unit / c.device);
        EXPECT_LE(fake->FailedReadCount() - fake->FailedUncachedReadCount(), reads);
        EXPECT_LE(fake->FailedReadCount(), reads + badSectors);
        EXPECT_LE(fake->FailedReadCount(), badSectors == 1 ? 2 : badSectors * 3 / 2);
    }
}

// A found file's data read past the cache in pieces, as a save reads it:
// through the cache, the first failed read of a bad area costs the kernel's
// read of the page and that read again, then one past the cache a bad
// sector, so two bad sectors cost four. Past the cache a piece that fails
// costs one, and each bad sector one: an area across two pieces is split on
// into the second, not asked there again.
TEST(RobustReader, AFoundFilesDataReadPastTheCacheCostsOneFailedReadAPieceAndOneABadSector)
{
    constexpr quint64 Piece = RobustReader::PastCachePieceBytes / Unit;
    const struct
    {
        const char *name;
        quint64 first;   // the area's first 512-byte unit
        quint64 sectors; // its length in such units
        quint32 device;  // the disk's sector
        int pieces;      // pieces of the reads that meet it
    } cases[] = {
        {"two sectors", 2048 + 9, 2, 512, 1},
        {"three sectors across a page's end", 2048 + 6, 3, 512, 1},
        {"two sectors across two pieces", 3 * Piece - 1, 2, 512, 1},
        {"two sectors across two reads", 2048 - 1, 2, 512, 2},
        {"a thousand sectors", 5000, 1000, 512, 5},
        {"two sectors of 4096 bytes", 2048 + 16, 16, 4096, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto fake = std::make_shared<FakeSectorSource>();
        const QString path = QStringLiteral("/dev/bad-file-data");
        const QByteArray image = ReadPattern(4 << 20);
        fake->SetImage(path, image);
        fake->SetPageCache(path, true);
        fake->AddUnreadable(path, c.first * Unit, c.sectors * Unit);
        fake->SetUncachedUnit(path, c.device);
        ReadWholeAroundABadArea(fake, path, image, c.first, c.sectors, RobustReader::Ask::PastCache);
        EXPECT_EQ(fake->FailedReadCount(), fake->FailedUncachedReadCount()) << "nothing failed through the cache";
        const int badSectors = int(c.sectors * Unit / c.device);
        EXPECT_LE(fake->FailedReadCount(), c.pieces + badSectors);
        EXPECT_LE(fake->FailedReadCount() * 2, badSectors * 3 + (c.pieces - 1) * 2);
    }
}

namespace {

// A medium whose failed reads take a while, as a card reader waits for its
// time-out: readers in other threads go on meanwhile.
class SlowToFail : public FakeSectorSource
{
public:
    qint64 ReadUpToFailure(const QString &path, quint64 offset, void *buffer, size_t count,
                           quint64 *readWell) override
    {
        return Slowly(FakeSectorSource::ReadUpToFailure(path, offset, buffer, count, readWell));
    }
    qint64 ReadUncached(const QString &path, quint64 offset, void *buffer, size_t count) override
    {
        return Slowly(FakeSectorSource::ReadUncached(path, offset, buffer, count));
    }

private:
    static qint64 Slowly(qint64 n)
    {
        if (n < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return n;
    }
};

} // namespace

// Two readers of a card that died, each in a thread of its own (a walk and
// its read-ahead): one judges the card, and the other waits for its word
// instead of asking the card more meanwhile. Before, the second went on
// splitting its read, then judged the card itself: each of those failed
// reads a card reader's time-out of a second or more.
TEST(RobustReader, ReadersOfADeadSourceWaitForTheJudgementUnderWay)
{
    auto fake = std::make_shared<SlowToFail>();
    const QString path = QStringLiteral("/dev/dead-card");
    fake->SetImage(path, ReadPattern(8 << 20));
    fake->SetPageCache(path, true);
    RobustReader::BeginNewWork();
    const RobustReader reader = RobustReader::ForSource(fake, path, Unit);
    QByteArray sector(Unit, '\0');
    for (const quint64 at : {quint64(0), quint64(1) << 20, quint64(4) << 20, quint64(7) << 20})
        ASSERT_TRUE(reader.Read(at, sector.data(), Unit).Complete());
    fake->DieAfterReads(path, 0, FakeSectorSource::AfterDeath::NothingAnswers);
    std::atomic<int> lost{0};
    const auto readMiB = [&](quint64 at) {
        QByteArray out(1 << 20, '\x55');
        lost += reader.Read(at, out.data(), size_t(out.size())).SourceLost ? 1 : 0;
    };
    std::thread first(readMiB, quint64(2) << 20);
    std::thread second(readMiB, quint64(5) << 20);
    first.join();
    second.join();
    EXPECT_EQ(lost.load(), 2);
    // Each read's request, the units in a row before a judgement is due,
    // one more of each reader under way then, and the judgement's probes.
    EXPECT_LE(fake->FailedReadsSinceDeath(path),
              2 + int(RobustReader::ProbeAfterFailedUnits) + 2 + int(RobustReader::MostKnownGoodProbes));
}

// Two readers of one card reading the same stretch at once (a walk's
// threads), three bad sectors in it: each bad sector is asked past the cache
// once, by whichever reader comes to it first. Before, both asked each one.
TEST(RobustReader, ReadersSplittingOneBadAreaAskEachBadSectorOnce)
{
    auto fake = std::make_shared<SlowToFail>();
    const QString path = QStringLiteral("/dev/shared-bad-area");
    const QByteArray image = ReadPattern(2 << 20);
    fake->SetImage(path, image);
    fake->SetPageCache(path, true);
    constexpr quint64 Bad = (1 << 20) + 7 * Unit;
    fake->AddUnreadable(path, Bad, 3 * Unit);
    RobustReader::BeginNewWork();
    const RobustReader reader = RobustReader::ForSource(fake, path, Unit);
    std::atomic<quint64> failedUnits{0};
    const auto readIt = [&] {
        QByteArray out(64 << 10, '\x55');
        const RobustReader::Result r = reader.Read(1 << 20, out.data(), size_t(out.size()));
        EXPECT_FALSE(r.SourceLost);
        failedUnits += r.FailedUnits;
        QByteArray want = image.mid(1 << 20, out.size());
        want.replace(7 * Unit, 3 * Unit, QByteArray(3 * Unit, '\0'));
        EXPECT_EQ(out, want);
    };
    std::thread first(readIt);
    std::thread second(readIt);
    first.join();
    second.join();
    EXPECT_EQ(failedUnits.load(), 6u); // each reader's three
    EXPECT_EQ(fake->FailedUncachedReadCount(), 3);
}

// A disk of 4096-byte sectors read in 512-byte units, as the partition walk
// reads one: its first sector is bad. The walk reads it, then the units
// after it one at a time (a header in the second unit, the third...): each
// of them would be asked past the cache, where the medium reads (and fails)
// the whole sector again. The sector is asked past the cache once.
TEST(RobustReader, ABadSectorOfALargerSectorDiskIsAskedOnceForAllItsUnits)
{
    auto fake = std::make_shared<FakeSectorSource>();
    const QString path = QStringLiteral("/dev/disk-4k");
    const QByteArray image = ReadPattern(1 << 20);
    fake->SetImage(path, image);
    fake->SetPageCache(path, true);
    fake->SetUncachedUnit(path, 4096);
    fake->AddUnreadable(path, 0, 4096);
    RobustReader::BeginNewWork();
    const RobustReader reader = RobustReader::ForSource(fake, path, Unit);
    QByteArray out(Unit, '\x55');
    for (quint64 unit = 0; unit < 8; ++unit) {
        const RobustReader::Result r = reader.Read(unit * Unit, out.data(), Unit);
        EXPECT_EQ(r.FailedUnits, 1u) << "unit " << unit;
        EXPECT_FALSE(r.SourceLost);
    }
    EXPECT_EQ(fake->FailedUncachedReadCount(), 1);
    EXPECT_EQ(fake->FailedReadCount(), 2); // through the cache, then past it
    EXPECT_EQ(reader.Read(4096, out.data(), Unit).FailedUnits, 0u);
    EXPECT_EQ(out, image.mid(4096, Unit));
}

// A bad sector, once found, is asked no more while the medium is the same:
// every later read of it in the piece of work (a whole read, one never split,
// a read of the sectors around it) and in the next piece of work leaves it
// as zeros without asking, and reads the sectors beside it past the cache
// (through the cache, their page would fail again). Another medium put in at
// the path is asked afresh. Before, every read asked it again, through the
// cache and past it.
TEST(RobustReader, ABadSectorIsAskedOnceWhileTheMediumStays)
{
    auto fake = std::make_shared<FakeSectorSource>();
    const QString path = QStringLiteral("/dev/bad-once");
    const QByteArray image = ReadPattern(4 << 20);
    fake->SetImage(path, image);
    fake->SetPageCache(path, true);
    const quint64 bad = (1 << 20) + 5 * Unit;
    fake->AddUnreadable(path, bad, Unit);
    RobustReader::BeginNewWork();
    const RobustReader reader = RobustReader::ForSource(fake, path, Unit);
    QByteArray out(1 << 20, '\0');
    const auto expectAround = [&](quint64 at, const QByteArray &got) {
        for (quint64 i = 0; i < quint64(got.size()); i += Unit)
            ASSERT_EQ(got.mid(int(i), Unit), at + i == bad ? QByteArray(Unit, '\0') : image.mid(int(at + i), Unit))
                << "at " << at + i;
    };
    RobustReader::Result r = reader.Read(1 << 20, out.data(), size_t(out.size()));
    EXPECT_EQ(r.FailedUnits, 1u);
    expectAround(1 << 20, out);
    const int found = fake->FailedReadCount();
    EXPECT_LE(found, 2);

    const struct
    {
        const char *name;
        std::function<RobustReader::Result()> read;
        quint64 at, length;
    } again[] = {
        {"the MiB again", [&] { return reader.Read(1 << 20, out.data(), size_t(out.size())); }, 1 << 20, 1 << 20},
        {"its page", [&] { return reader.Read(1 << 20, out.data(), 4096); }, 1 << 20, 4096},
        {"its page, never split", [&] { return reader.ReadOnce(1 << 20, out.data(), 4096); }, 1 << 20, 4096},
        {"the sector alone, in units of a page",
         [&] { return reader.WithUnit(4096).Read(bad, out.data(), Unit); }, bad, Unit},
        {"the next piece of work",
         [&] {
             RobustReader::BeginNewWork();
             return RobustReader::ForSource(fake, path, Unit).Read(1 << 20, out.data(), size_t(out.size()));
         },
         1 << 20, 1 << 20},
    };
    for (const auto &a : again) {
        SCOPED_TRACE(a.name);
        out.fill('\x55');
        r = a.read();
        EXPECT_FALSE(r.SourceLost);
        EXPECT_EQ(r.FailedUnits, 1u);
        expectAround(a.at, out.left(int(a.length)));
        EXPECT_EQ(fake->FailedReadCount(), found);
    }

    // Another card of the same bytes, the sector as bad: asked again.
    fake->SetImage(path, image);
    RobustReader::BeginNewWork();
    r = RobustReader::ForSource(fake, path, Unit).Read(1 << 20, out.data(), size_t(out.size()));
    EXPECT_EQ(r.FailedUnits, 1u);
    EXPECT_GT(fake->FailedReadCount(), found);
}

// A card whose first reads failed, then another card in the same reader (a
// loop device's number taken again by another image): the places that failed
// were the first card's, and the second one is read whole. Before, a medium
// was told apart only once one had been looked at, which a read that failed
// from its start never did: the first card's failures were kept for the
// second and its sectors left as zeros, never asked.
TEST(RobustReader, FailuresNotedBeforeAnythingReadWellBelongToTheirMedium)
{
    const QString path = QStringLiteral("/dev/failed-first");
    const QByteArray image = ReadPattern(4 << 20);
    for (const bool pageCache : {true, false}) {
        SCOPED_TRACE(pageCache ? "through a page cache" : "without a cache");
        auto first = std::make_shared<FakeSectorSource>();
        first->SetImage(path, image);
        first->SetPageCache(path, pageCache);
        first->AddUnreadable(path, 0, Unit);
        RobustReader::BeginNewWork();
        QByteArray out(16384, '\x55');
        // Its first sector, which fails: nothing read well before the card went.
        RobustReader::Result r = RobustReader::ForSource(first, path, Unit).Read(0, out.data(), Unit);
        ASSERT_FALSE(r.SourceLost) << "the rest of the card answers";
        ASSERT_EQ(r.FailedUnits, 1u);
        ASSERT_TRUE(RobustReader::ForSource(first, path, Unit).KnownToFail(0, Unit));

        auto second = std::make_shared<FakeSectorSource>();
        second->SetImage(path, image);
        second->SetPageCache(path, pageCache);
        RobustReader::BeginNewWork();
        const RobustReader reader = RobustReader::ForSource(second, path, Unit);
        EXPECT_FALSE(reader.KnownToFail(0, out.size()));
        out.fill('\x55');
        r = reader.Read(0, out.data(), size_t(out.size()));
        EXPECT_FALSE(r.SourceLost);
        EXPECT_EQ(r.UnreadBytes, 0u);
        EXPECT_EQ(r.FailedUnits, 0u);
        EXPECT_EQ(out, image.left(out.size()));
        RobustReader::ForgetSources();
    }
}

// A medium that dies while some of its pages stay cached, read in units of
// a page (a file system's blocks): cached and lost pages alternate, and
// every failed read counts toward the judgement, whatever the cache gave
// between them. The source is found lost within a few failed reads. Before,
// each page the cache gave cut the run of failures short, and only a run of
// sixteen reads that failed in part brought the judgement: a thousand
// failed reads and more, each a time-out of a card reader.
TEST(RobustReader, ADeathBehindCachedPagesIsFoundWithinAFewFailedReads)
{
    for (const quint32 unit : {4096u, Unit}) {
        SCOPED_TRACE(unit);
        auto fake = std::make_shared<FakeSectorSource>();
        const QString path = QStringLiteral("/dev/dies-behind-cache");
        fake->SetImage(path, ReadPattern(16 << 20));
        fake->SetPageCache(path, true);
        RobustReader::BeginNewWork();
        const RobustReader reader = RobustReader::ForSource(fake, path, unit);
        // Every other page of 8 MiB read (and cached), then the death.
        const int cachedReads = 1 + (8 << 20) / 8192;
        fake->DieAfterReads(path, cachedReads);
        QByteArray out(1 << 20, '\0');
        ASSERT_TRUE(reader.Read(0, out.data(), 64 * 1024).Complete());
        for (quint64 at = 1 << 20; at < (9 << 20); at += 8192)
            ASSERT_TRUE(reader.Read(at, out.data(), 4096).Complete());
        ASSERT_FALSE(fake->Died(path));
        bool lost = false;
        for (quint64 at = 1 << 20; at < (9 << 20) && !lost; at += quint64(out.size()))
            lost = reader.Read(at, out.data(), size_t(out.size())).SourceLost;
        EXPECT_TRUE(lost);
        // The read that met the death, a few units past the cache, the probes.
        EXPECT_LE(fake->FailedReadsSinceDeath(path),
                  1 + int(RobustReader::ProbeAfterFailedUnits + RobustReader::MostKnownGoodProbes));
    }
}

// A disk read straight from its medium (past the page cache), as a walk and
// a save read it: small reads that follow one another (the first clusters
// of files, a parser's blocks), then the sweep's chunk over the same area,
// then a found file's data. A bad area costs the one request that met it
// and each of its bad sectors, whichever read met it first; the small reads
// are served from what was read ahead of them, a request for many of them.
// Through the cache the same area cost the kernel's two reads of the page
// that failed each time a read met it.
TEST(RobustReader, ABadAreaOfADiskReadStraightCostsTheRequestThatMetItAndItsSectors)
{
    struct Case
    {
        const char *what;
        quint64 bad;     // the area's first byte
        quint64 sectors; // its sectors
        bool smallFirst; // the small reads meet it before the chunk
    };
    const Case cases[] = {
        {"two sectors met by small reads", (1 << 20) + 37 * Unit, 2, true},
        {"three sectors across a page, met by small reads", (1 << 20) + 4096 - Unit, 3, true},
        {"two sectors met by the chunk", (1 << 20) + 300 * Unit, 2, false},
        {"a lone sector met by small reads", (1 << 20) + 9 * Unit, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto fake = std::make_shared<FakeSectorSource>();
        const QString path = QStringLiteral("/dev/straight");
        const QByteArray image = ReadPattern(4 << 20);
        fake->SetImage(path, image);
        fake->SetStraightFromMedium(path, true);
        fake->AddUnreadable(path, c.bad, c.sectors * Unit);
        RobustReader::BeginNewWork();
        const RobustReader reader = RobustReader::ForSource(fake, path, Unit);
        QByteArray want = image;
        want.replace(int(c.bad), int(c.sectors * Unit), QByteArray(int(c.sectors * Unit), '\0'));

        const auto smallReads = [&] {
            // A unit every 2 KiB over 256 KiB around the area, in order.
            QByteArray unit(Unit, '\x55');
            for (quint64 at = (1 << 20) - (64 << 10); at < (1 << 20) + (192 << 10); at += 2048) {
                const RobustReader::Result r = reader.Read(at, unit.data(), Unit);
                ASSERT_EQ(unit, want.mid(int(at), Unit)) << "at " << at;
                EXPECT_FALSE(r.SourceLost);
            }
        };
        const auto chunk = [&] {
            QByteArray out(1 << 20, '\x55');
            const RobustReader::Result r = reader.Read((1 << 20) - (512 << 10), out.data(), size_t(out.size()));
            EXPECT_EQ(r.FailedUnits, c.sectors);
            EXPECT_EQ(out, want.mid((1 << 20) - (512 << 10), out.size()));
        };
        if (c.smallFirst) {
            smallReads();
            chunk();
        } else {
            chunk();
            smallReads();
        }
        QByteArray file(64 << 10, '\x55');
        reader.Read(c.bad - (16 << 10), file.data(), size_t(file.size()), {}, RobustReader::Ask::PastCache);
        EXPECT_EQ(file, want.mid(int(c.bad - (16 << 10)), file.size()));
        EXPECT_EQ(fake->FailedReadCount(), int(c.sectors) + 1);
    }
}

// Small reads that follow one another on a disk read straight from its
// medium are served from what was read ahead of them: 512 of them over
// 1 MiB, in two streams that take turns (a walk's folders and its files'
// first clusters), ask the medium a few times, not once each.
TEST(RobustReader, SmallReadsOfADiskReadStraightAreReadAheadOf)
{
    auto fake = std::make_shared<FakeSectorSource>();
    const QString path = QStringLiteral("/dev/straight-ahead");
    const QByteArray image = ReadPattern(4 << 20);
    fake->SetImage(path, image);
    fake->SetStraightFromMedium(path, true);
    RobustReader::BeginNewWork();
    const RobustReader reader = RobustReader::ForSource(fake, path, Unit);
    QByteArray unit(Unit, '\0');
    for (quint64 k = 0; k < 256; ++k) {
        for (const quint64 base : {quint64(0), quint64(2) << 20}) {
            const quint64 at = base + k * 4096;
            ASSERT_TRUE(reader.Read(at, unit.data(), Unit).Complete());
            ASSERT_EQ(unit, image.mid(int(at), Unit)) << "at " << at;
        }
    }
    // Each stream's first read, then a request every 128 KiB.
    EXPECT_LE(fake->ReadCount(), 2 * (1 + 8 + 1));
}

// Small reads that follow one another across a bad sector, then a copy of
// a structure beside it read as a ReadOnce reads it (the bad sector is not
// the structure's): the structure's bytes are asked and read, though the
// stretch read ahead of the small reads failed over them.
TEST(RobustReader, AStructureBesideAReadAheadThatFailedIsStillRead)
{
    auto fake = std::make_shared<FakeSectorSource>();
    const QString path = QStringLiteral("/dev/straight-structure");
    const QByteArray image = ReadPattern(1 << 20);
    fake->SetImage(path, image);
    fake->SetStraightFromMedium(path, true);
    const quint64 bad = 64 * 1024 + 3 * Unit;
    fake->AddUnreadable(path, bad, Unit);
    RobustReader::BeginNewWork();
    const RobustReader reader = RobustReader::ForSource(fake, path, Unit);
    QByteArray unit(Unit, '\0');
    ASSERT_TRUE(reader.Read(60 * 1024, unit.data(), Unit).Complete());
    ASSERT_TRUE(reader.Read(62 * 1024, unit.data(), Unit).Complete()); // the stretch from it fails
    QByteArray structure(8192, '\x55');
    const RobustReader::Result r = reader.ReadOnce(80 * 1024, structure.data(), size_t(structure.size()));
    EXPECT_TRUE(r.Complete());
    EXPECT_EQ(structure, image.mid(80 * 1024, structure.size()));
    EXPECT_EQ(fake->FailedReadCount(), 1);
}

// A disk read straight from its medium that dies under a stream of small
// reads: what was read ahead of them answers a little longer, then the
// failed requests and units bring the judgement within a few failed reads.
TEST(RobustReader, ADiskReadStraightThatDiesIsFoundWithinAFewFailedReads)
{
    auto fake = std::make_shared<FakeSectorSource>();
    const QString path = QStringLiteral("/dev/straight-dies");
    fake->SetImage(path, ReadPattern(16 << 20));
    fake->SetStraightFromMedium(path, true);
    RobustReader::BeginNewWork();
    const RobustReader reader = RobustReader::ForSource(fake, path, Unit);
    QByteArray unit(Unit, '\0');
    ASSERT_TRUE(reader.Read(0, unit.data(), Unit).Complete());
    fake->DieAfterReads(path, 3);
    bool lost = false;
    for (quint64 at = 4096; at < (8 << 20) && !lost; at += 4096)
        lost = reader.Read(at, unit.data(), Unit).SourceLost;
    EXPECT_TRUE(lost);
    EXPECT_LE(fake->FailedReadsSinceDeath(path),
              2 + int(RobustReader::ProbeAfterFailedUnits + RobustReader::MostProbesPerJudgement));
}

// Two readers of one disk read straight, one counting its offsets from the
// disk's start, the other from a volume's (a reader given a read function of
// its own): what the first read ahead of its small reads is never served to
// the second, whose bytes at the same offsets are others.
TEST(RobustReader, WhatOneReaderReadAheadIsNotServedToAnotherOfTheSameDisk)
{
    auto fake = std::make_shared<FakeSectorSource>();
    const QString path = QStringLiteral("/dev/straight-two-readers");
    const QByteArray image = ReadPattern(1 << 20);
    fake->SetImage(path, image);
    fake->SetStraightFromMedium(path, true);
    const ScopedSectorSource gate(fake); // the gate the second reader asks how its source is read
    RobustReader::BeginNewWork();
    const RobustReader disk = RobustReader::ForSource(fake, path, Unit);
    constexpr quint64 VolumeStart = 64 * 1024;
    RobustReader::PlacedReadFn volumeRead = [fake, path](quint64 offset, void *buffer, size_t count,
                                                         quint64 *readWell) {
        return fake->ReadUpToFailure(path, offset + VolumeStart, buffer, count, readWell);
    };
    const RobustReader volume(volumeRead, RobustReader::UncachedProbe(fake, path), Unit, ~quint64(0), nullptr,
                              path, {});
    QByteArray unit(Unit, '\0');
    for (quint64 at = 0; at < 64 * 1024; at += 1024)
        ASSERT_TRUE(disk.Read(at, unit.data(), Unit).Complete());
    for (quint64 at = 0; at < 64 * 1024; at += 1024) {
        ASSERT_TRUE(volume.Read(at, unit.data(), Unit).Complete());
        ASSERT_EQ(unit, image.mid(int(VolumeStart + at), Unit)) << "at " << at;
    }
}

// A found file's data read as a save reads it (past the cache) on a source
// whose cache holds it whole already (an image file the walk read): it is
// read through the cache, which asks the medium nothing; data the cache
// does not hold is read past it as before.
TEST(RobustReader, AFoundFilesDataTheCacheHoldsIsReadThroughIt)
{
    auto fake = std::make_shared<FakeSectorSource>();
    const QString path = QStringLiteral("/dev/cache-holds");
    const QByteArray image = ReadPattern(2 << 20);
    fake->SetImage(path, image);
    fake->SetPageCache(path, true);
    fake->SetTellsCachedPages(path, true);
    RobustReader::BeginNewWork();
    const RobustReader reader = RobustReader::ForSource(fake, path, Unit);
    QByteArray walked(256 << 10, '\0');
    ASSERT_TRUE(reader.Read(0, walked.data(), size_t(walked.size())).Complete());
    const int pastCache = fake->UncachedReadCount();
    QByteArray file(64 << 10, '\x55');
    ASSERT_TRUE(reader.Read(64 << 10, file.data(), size_t(file.size()), {}, RobustReader::Ask::PastCache).Complete());
    EXPECT_EQ(file, image.mid(64 << 10, file.size()));
    EXPECT_EQ(fake->UncachedReadCount(), pastCache);
    ASSERT_TRUE(reader.Read(1 << 20, file.data(), size_t(file.size()), {}, RobustReader::Ask::PastCache).Complete());
    EXPECT_EQ(file, image.mid(1 << 20, file.size()));
    EXPECT_GT(fake->UncachedReadCount(), pastCache);
}

// The small files of a folder saved one after another, past the cache, in
// the order of the disk or the other way round: served from stretches read
// ahead of them, a request every stretch, not one a file.
TEST(RobustReader, SmallFilesSavedOneAfterAnotherAreReadAheadOfEitherWay)
{
    for (const bool backwards : {false, true}) {
        SCOPED_TRACE(backwards ? "backwards" : "onwards");
        auto fake = std::make_shared<FakeSectorSource>();
        const QString path = QStringLiteral("/dev/small-files");
        const QByteArray image = ReadPattern(4 << 20);
        fake->SetImage(path, image);
        fake->SetPageCache(path, true);
        RobustReader::BeginNewWork();
        const RobustReader reader = RobustReader::ForSource(fake, path, Unit);
        QByteArray file(3000, '\0');
        for (quint64 k = 0; k < 256; ++k) {
            const quint64 at = (1 << 20) + (backwards ? 255 - k : k) * 4096;
            ASSERT_TRUE(reader.Read(at, file.data(), size_t(file.size()), {}, RobustReader::Ask::PastCache).Complete());
            ASSERT_EQ(file, image.mid(int(at), file.size())) << "at " << at;
        }
        // 1 MiB: the first file on its own, then a request every 128 KiB.
        EXPECT_LE(fake->UncachedReadCount(), 2 + 8 + 1);
    }
}

// A card whose every failed read waits 3 s for the reader's time-out, read
// over its whole length (so that places spread over it read well), then
// dead: the walk's cluster reads, a found file's data read past the cache,
// or chunks read through a page cache. The word comes within 30 s of the
// death, reads that other readers of the card had under way at the death
// included (one each for the walk's other thread and the save's).
TEST(RobustReader, ACardWhoseFailedReadsTakeSecondsIsSaidLostWithinThirtySeconds)
{
    constexpr int SecondsPerFailedRead = 3;
    constexpr int ReadsUnderWayElsewhere = 2;
    constexpr int MostSeconds = 30;
    struct Case
    {
        const char *what;
        bool straight;        // read straight from the medium (else through a page cache)
        quint32 bytes;        // each read's length
        RobustReader::Ask ask;
    };
    const Case cases[] = {
        {"a walk's cluster reads, read ahead of", true, 4096, RobustReader::Ask::ThroughCache},
        {"a found file's data past the cache", true, 64 * 1024, RobustReader::Ask::PastCache},
        {"chunks through a page cache", false, 256 * 1024, RobustReader::Ask::ThroughCache},
    };
    const QByteArray image = ReadPattern(32 << 20);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto fake = std::make_shared<FakeSectorSource>();
        const QString path = QStringLiteral("/dev/card-dies-slowly");
        fake->SetImage(path, image);
        fake->SetStraightFromMedium(path, c.straight);
        fake->SetPageCache(path, !c.straight);
        RobustReader::BeginNewWork();
        const RobustReader reader = RobustReader::ForSource(fake, path, Unit);
        QByteArray out(int(c.bytes), '\0');
        for (const quint64 at : {quint64(0), quint64(1) << 20, quint64(5) << 20, quint64(12) << 20,
                                 quint64(20) << 20})
            ASSERT_TRUE(reader.Read(at, out.data(), c.bytes, {}, c.ask).Complete());
        fake->DieAfterReads(path, 0, FakeSectorSource::AfterDeath::NothingAnswers);
        bool lost = false;
        for (quint64 at = 24 << 20; at < (32 << 20) && !lost; at += c.bytes)
            lost = reader.Read(at, out.data(), c.bytes, {}, c.ask).SourceLost;
        EXPECT_TRUE(lost);
        const int seconds = (fake->FailedReadsSinceDeath(path) + ReadsUnderWayElsewhere) * SecondsPerFailedRead;
        EXPECT_LE(seconds, MostSeconds) << fake->FailedReadsSinceDeath(path) << " failed reads";
    }
}
