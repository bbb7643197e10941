// The parts the FAT and exFAT readers share: bounded reads with a sector
// retry, the bit vector and chain follower, the table store, the wanted-file
// test, read plans and copying found files out.
#include "fs/common/ChainFollower.h"
#include "fs/common/ClusterBits.h"
#include "fs/common/DeletedFileClaims.h"
#include "fs/common/FoundFileCopier.h"
#include "fs/common/ReadPlan.h"
#include "fs/common/TableStore.h"
#include "fs/common/TypeSignatureProbe.h"
#include "fs/common/VolumeIo.h"
#include "fs/common/WantedTypes.h"
#include "device/RobustReader.h"
#include "device/ScopedSectorSource.h"
#include "platform/fake/FakeSectorSource.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <unordered_map>

namespace {

// A device of 64 sectors of 512 bytes whose byte k is k % 251; reads that
// touch [badFrom, badTo) fail.
struct MemoryDevice
{
    QByteArray bytes;
    quint64 badFrom = 0, badTo = 0;
    int reads = 0;

    MemoryDevice() : bytes(64 * 512, '\0')
    {
        for (int k = 0; k < bytes.size(); ++k)
            bytes[k] = char(k % 251);
    }
    VolumeIo::ByteReadFn Fn()
    {
        return [this](quint64 offset, void *buffer, size_t count) -> qint64 {
            ++reads;
            if (offset < badTo && badFrom < offset + count)
                return -1;
            if (offset >= quint64(bytes.size()))
                return 0;
            const size_t n = qMin<size_t>(count, size_t(bytes.size()) - offset);
            std::memcpy(buffer, bytes.constData() + offset, n);
            return qint64(n);
        };
    }
};

} // namespace

TEST(VolumeIo, ReadsStayInsideTheVolume)
{
    MemoryDevice dev;
    const VolumeIo io(QStringLiteral("/dev/x"), 512, 8, 16, dev.Fn()); // sectors 8..15
    QByteArray buf(2048, 'x');
    VolumeIo::Outcome o = io.Read(7 * 512, buf.data(), 2048);
    EXPECT_EQ(o.InVolume, 512u);
    EXPECT_EQ(o.FromDevice, 512u);
    EXPECT_EQ(buf.left(512), dev.bytes.mid(15 * 512, 512));
    EXPECT_EQ(buf.mid(512), QByteArray(1536, '\0'));
    o = io.Read(8 * 512, buf.data(), 16);
    EXPECT_FALSE(o.Ok());
    EXPECT_EQ(buf.left(16), QByteArray(16, '\0'));
    o = io.ReadAbsolute(0, buf.data(), 512); // before the volume
    EXPECT_FALSE(o.Ok());
}

TEST(VolumeIo, FailedReadIsRetriedSectorBySectorAndBadSectorsStayZero)
{
    MemoryDevice dev;
    dev.badFrom = 3 * 512 + 10;
    dev.badTo = 3 * 512 + 11;
    const VolumeIo io(QStringLiteral("/dev/x"), 512, 0, 64, dev.Fn());
    QByteArray buf(8 * 512, 'x');
    const VolumeIo::Outcome o = io.Read(0, buf.data(), size_t(buf.size()));
    EXPECT_EQ(o.BadSectors, 1u);
    EXPECT_EQ(o.FromDevice, 7u * 512);
    QByteArray want = dev.bytes.left(8 * 512);
    std::memset(want.data() + 3 * 512, 0, 512);
    EXPECT_EQ(buf, want);
}

// The stretches left as zeros are told from the volume's start: a bad
// sector of a volume that begins at sector 8 is told at its place in the
// volume, nothing past the volume's end is told.
TEST(VolumeIo, UnreadStretchesAreToldFromTheVolumesStart)
{
    MemoryDevice dev;
    dev.badFrom = 11 * 512;
    dev.badTo = 11 * 512 + 1;
    const VolumeIo io(QStringLiteral("/dev/x"), 512, 8, 16, dev.Fn()); // sectors 8..15
    QByteArray buf(10 * 512, 'x');
    QList<QPair<quint64, quint64>> told;
    const VolumeIo::Outcome o =
        io.Read(2 * 512, buf.data(), size_t(buf.size()), [&told](quint64 at, quint64 n) { told.append({at, n}); });
    EXPECT_EQ(o.BadSectors, 1u);
    EXPECT_EQ(told, (QList<QPair<quint64, quint64>>{{3 * 512, 512}}));
}

TEST(VolumeIo, ShortReadAtTheDeviceEndLeavesZeros)
{
    MemoryDevice dev;
    dev.bytes.truncate(10 * 512 + 100);
    const VolumeIo io(QStringLiteral("/dev/x"), 512, 0, 20, dev.Fn());
    QByteArray buf(2 * 512, 'x');
    const VolumeIo::Outcome o = io.Read(10 * 512, buf.data(), size_t(buf.size()));
    EXPECT_EQ(o.FromDevice, 100u);
    EXPECT_FALSE(o.Complete());
    EXPECT_EQ(buf.mid(100), QByteArray(2 * 512 - 100, '\0'));
}

TEST(ClusterBits, SetTestAndNextClearAcrossWords)
{
    ClusterBits bits(200);
    for (quint64 i = 0; i < 130; ++i)
        bits.Set(i);
    EXPECT_TRUE(bits.Test(129));
    EXPECT_FALSE(bits.Test(130));
    EXPECT_EQ(bits.NextClear(5), 130u);
    EXPECT_FALSE(bits.TestAndSet(130));
    EXPECT_TRUE(bits.TestAndSet(130));
    bits.Set(500); // past the end: ignored
    EXPECT_FALSE(bits.Test(500));
    EXPECT_EQ(bits.CountSet(), 131u);
    for (quint64 i = 131; i < 200; ++i)
        bits.Set(i);
    EXPECT_EQ(bits.NextClear(0), 200u);
}

TEST(ChainFollower, ChainsEndAtMarksLoopsAndTheTableEnd)
{
    std::unordered_map<quint32, quint32> fat;
    auto next = [&fat](quint32 c, quint32 *n) {
        auto it = fat.find(c);
        if (it == fat.end())
            return false;
        *n = it->second;
        return true;
    };
    ChainFollower chains;
    fat = {{5, 6}, {6, 7}, {7, 0xFFFFFFFF}};
    EXPECT_EQ(chains.Follow(5, 100, next), (std::vector<quint32>{5, 6, 7}));
    fat = {{5, 6}, {6, 5}};
    EXPECT_EQ(chains.Follow(5, 100, next), (std::vector<quint32>{5, 6}));
    // The bits of the last chain are cleared: the same chain again.
    EXPECT_EQ(chains.Follow(5, 100, next), (std::vector<quint32>{5, 6}));
    fat = {{5, 0}};
    EXPECT_EQ(chains.Follow(5, 100, next), (std::vector<quint32>{5}));
    EXPECT_TRUE(chains.Follow(100, 100, next).empty());
    EXPECT_TRUE(chains.Follow(1, 100, next).empty());
    fat = {{99, 100}}; // the end of the table: 99 has a next past the clusters
    EXPECT_EQ(chains.Follow(99, 100, next), (std::vector<quint32>{99}));
}

TEST(ChainFollower, LongChainThatLoopsBackCostsItsLength)
{
    constexpr quint32 n = 1u << 20;
    ChainFollower chains;
    const auto chain = chains.Follow(
        2, n + 2, [](quint32 c, quint32 *next) {
            *next = c + 1 < n + 2 ? c + 1 : 2;
            return true;
        });
    EXPECT_EQ(chain.size(), size_t(n));
}

TEST(TableStore, SmallTablesInMemoryLargeOnesInTheWorkFolder)
{
    TableStore memory;
    ASSERT_TRUE(memory.Allocate(4096, QString()));
    EXPECT_FALSE(memory.InFile());
    EXPECT_EQ(memory.U32(0), 0u);

    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    TableStore file;
    ASSERT_TRUE(file.Allocate(1 << 16, work.path(), 1024));
    ASSERT_TRUE(file.InFile());
    const QString path = file.FilePath();
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(work.path()).absolutePath());
    file.Data()[4] = 0x78, file.Data()[5] = 0x56, file.Data()[6] = 0x34, file.Data()[7] = 0x12;
    EXPECT_EQ(file.U32(4), 0x12345678u);
    EXPECT_EQ(file.U32((1 << 16) - 2), 0u); // not wholly inside
    EXPECT_EQ(file.U16(4), 0x5678u);
    file.Release();
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(WantedTypes, ExtensionsOfEnabledTypes)
{
    auto type = [](const char *name, bool enabled) {
        USERHEADER h;
        h.TypeName = QString::fromLatin1(name);
        h.Enabled = enabled ? 1 : 0;
        return h;
    };
    const WantedTypes wanted({type("JPEG, JPG", true), type("png", true), type("MP3", false), type("", false),
                              type("ACD, W64", true)});
    struct Case
    {
        const char *name;
        bool want;
    };
    const Case cases[] = {
        {"a.jpg", true},   {"a.JPG", true},    {"a.jpeg", true},  {"a.Jpeg", true}, {"a.jpe", false},
        {"a.PNG", true},   {"a.png", true},    {"a.mp3", false},  {"README", false}, {".jpg", true},
        {"a.jpg.tmp", false}, {"name.", false}, {"tune.w64", true}, {"TUNE.W64", true}, {"tune.acd", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(wanted.IsWantedFile(QString::fromLatin1(c.name)), c.want) << c.name;
    EXPECT_TRUE(WantedTypes({type("", true)}).IsWantedFile(QStringLiteral("name.")));
}

// A deleted file's candidate first cluster is tested against the signatures
// of its extension's type: both names of a paired type count, an extension
// of a disabled type is not known.
TEST(TypeSignatureProbe, ExtensionsOfPairedTypesFitTheirSignatures)
{
    auto type = [](const char *name, const QByteArray &signature, bool enabled) {
        USERHEADER h;
        h.TypeName = QString::fromLatin1(name);
        h.TypeId = 120;
        h.SetSignature(signature);
        h.Enabled = enabled ? 1 : 0;
        return h;
    };
    const TypeSignatureProbe probe({type("JPEG, JPG", QByteArray("\xFF\xD8\xFF"), true),
                                    type("ACD, W64", QByteArray("riff"), true), type("TIF", QByteArray("MM"), true),
                                    type("PNG", QByteArray("\x89PNG"), false)});
    auto unit = [](const QByteArray &start) {
        QByteArray u(512, '\0');
        u.replace(0, start.size(), start);
        return u;
    };
    const QByteArray jpeg = unit("\xFF\xD8\xFF\xE0"), wave64 = unit("riff.\x91\xCF"), tiff = unit("MM\0*"),
                     png = unit("\x89PNG");
    struct Case
    {
        const char *extension;
        const QByteArray &unit;
        bool known, fits;
    };
    const Case cases[] = {
        {"jpg", jpeg, true, true},    {"JPEG", jpeg, true, true},   {"jpg", wave64, true, false},
        {"w64", wave64, true, true},  {"W64", wave64, true, true},  {"acd", wave64, true, true},
        {"w64", jpeg, true, false},   {"tif", tiff, true, true},    {"tiff", tiff, true, true},
        {"png", png, false, false},   {"mp3", jpeg, false, false},  {"", jpeg, false, false},
    };
    for (const Case &c : cases) {
        const QString extension = QString::fromLatin1(c.extension);
        EXPECT_EQ(probe.Knows(extension), c.known) << c.extension;
        EXPECT_EQ(probe.Fits(extension, reinterpret_cast<const unsigned char *>(c.unit.constData())), c.fits)
            << c.extension;
    }
    EXPECT_EQ(TypeSignatureProbe::TypeKey(QStringLiteral("ACD, W64")), QByteArray("ACD"));
    EXPECT_EQ(TypeSignatureProbe::TypeKey(QStringLiteral("jpeg, jpg")), QByteArray("JPEG"));
}

TEST(ReadPlan, MergesNeighboursAndCutsToTheSize)
{
    ReadPlan plan;
    plan.Append(4096, 4096);
    plan.Append(8192, 4096);
    plan.Append(65536, 4096);
    ASSERT_EQ(plan.Extents().size(), 2u);
    EXPECT_EQ(plan.Extents()[0].Length, 8192u);
    plan.Truncate(9000);
    EXPECT_EQ(plan.Bytes(), 9000u);
    ASSERT_EQ(plan.Extents().size(), 2u);
    EXPECT_EQ(plan.Extents()[1].Length, 808u);
    plan.Truncate(100);
    EXPECT_EQ(plan.Extents().size(), 1u);
    EXPECT_EQ(plan.Bytes(), 100u);
}

TEST(FoundFileCopier, CopiesInOrderAndStopsOnWriteFailureOrStop)
{
    MemoryDevice dev;
    const VolumeIo io(QStringLiteral("/dev/x"), 512, 0, 64, dev.Fn());
    ReadPlan plan;
    plan.Append(10 * 512, 512);
    plan.Append(2 * 512, 1024);
    QByteArray out;
    auto collect = [&out](const char *d, qint64 n) {
        out.append(d, qsizetype(n));
        return true;
    };
    EXPECT_EQ(FoundFileCopier::Copy(io, plan, 1200, collect), FoundFileCopier::Outcome::Done);
    EXPECT_EQ(out, dev.bytes.mid(10 * 512, 512) + dev.bytes.mid(2 * 512, 688));
    out.clear();
    EXPECT_EQ(FoundFileCopier::Copy(io, plan, 5000, collect), FoundFileCopier::Outcome::Done);
    EXPECT_EQ(out.size(), 1536); // a shorter plan gives a shorter file
    EXPECT_EQ(FoundFileCopier::Copy(io, plan, 1200, [](const char *, qint64) { return false; }),
              FoundFileCopier::Outcome::WriteFailed);
    EXPECT_EQ(FoundFileCopier::Copy(io, plan, 1200, collect, [] { return true; }), FoundFileCopier::Outcome::Stopped);
}

namespace {

// An image served through the read gate that a test cuts short or makes
// answer from its cache only, between the reads of a copy.
struct GateImage
{
    const QString path = QStringLiteral("/fake/card.img");
    std::shared_ptr<FakeSectorSource> source = std::make_shared<FakeSectorSource>();
    QByteArray bytes;

    explicit GateImage(int size) : bytes(size, '\0')
    {
        for (int k = 0; k < size; ++k)
            bytes[k] = char(k % 251 + 1);
        source->SetImage(path, bytes);
    }
};

} // namespace

// A source image cut short while a file is copied: what it no longer holds is
// zeros counted as unread, never bytes read; cut to nothing, it is lost.
TEST(FoundFileCopier, BytesAnImageNoLongerHoldsAreUnread)
{
    struct Cut
    {
        const char *what;
        int keep;         // bytes the image keeps after the first run
        quint64 unread;   // bytes of the file counted unread
        FoundFileCopier::Outcome outcome;
    };
    const quint64 file = 3u << 20; // three runs, from byte 1 MiB on
    const Cut cuts[] = {
        {"to the middle of the file", int(2u << 20) + 4096, (2u << 20) - 4096, FoundFileCopier::Outcome::Done},
        {"to before the file", 4096, 2u << 20, FoundFileCopier::Outcome::Done},
        {"to nothing", 0, 0, FoundFileCopier::Outcome::SourceLost},
    };
    for (const Cut &c : cuts) {
        SCOPED_TRACE(c.what);
        GateImage image(int(8u << 20));
        ScopedSectorSource scoped(image.source);
        const VolumeIo io(image.path, 512, 0, (8u << 20) / 512);
        ReadPlan plan;
        plan.Append(1u << 20, file);
        QByteArray out;
        int runs = 0;
        auto collect = [&](const char *d, qint64 n) {
            out.append(d, qsizetype(n));
            if (++runs == 1)
                image.source->SetImage(image.path, image.bytes.left(c.keep));
            return true;
        };
        FoundFileCopier::Report report;
        EXPECT_EQ(FoundFileCopier::Copy(io, plan, file, collect, {}, {}, &report), c.outcome);
        if (c.outcome != FoundFileCopier::Outcome::Done)
            continue;
        EXPECT_EQ(report.UnreadBytes, c.unread);
        EXPECT_EQ(report.BadSectors, 0u);
        // Bytes read are the image's; the rest zeros.
        const qint64 held = qMax<qint64>(c.keep, 2 << 20) - (1 << 20);
        EXPECT_EQ(out.left(held), image.bytes.mid(1 << 20, held));
        EXPECT_EQ(out.mid(held), QByteArray(out.size() - held, '\0'));
    }
}

// A source that answers only from its cache (its device stopped responding,
// the pages read before still kept): a copy through a run of failing reads
// ends as lost after a bounded run, not at a crawl with files of zeros; one
// whose reads past the cache still answer goes on to the end.
TEST(FoundFileCopier, ASourceAnsweringFromItsCacheOnlyIsLost)
{
    for (const bool cachedOnly : {true, false}) {
        SCOPED_TRACE(cachedOnly ? "cached only" : "answers");
        GateImage image(int(40u << 20));
        // Every other 64 KiB of the file fails: only some pages are cached.
        for (quint64 at = 1u << 20; at < (33u << 20); at += 128 * 1024)
            image.source->AddUnreadable(image.path, at, 64 * 1024);
        image.source->SetCachedOnly(image.path, cachedOnly);
        ScopedSectorSource scoped(image.source);
        const VolumeIo io(image.path, 512, 0, (40u << 20) / 512);
        ReadPlan plan;
        plan.Append(1u << 20, 32u << 20);
        quint64 written = 0;
        FoundFileCopier::Report report;
        const FoundFileCopier::Outcome o = FoundFileCopier::Copy(
            io, plan, 32u << 20,
            [&](const char *, qint64 n) {
                written += quint64(n);
                return true;
            },
            {}, {}, &report);
        if (cachedOnly) {
            EXPECT_EQ(o, FoundFileCopier::Outcome::SourceLost);
            EXPECT_LE(report.UnreadBytes, RobustReader::ProbeAfterUnreadBytes);
            EXPECT_LE(image.source->UncachedReadCount(), int(RobustReader::MostProbesPerJudgement));
        } else {
            EXPECT_EQ(o, FoundFileCopier::Outcome::Done);
            EXPECT_EQ(written, 32u << 20);
            EXPECT_EQ(report.UnreadBytes, 16u << 20);
        }
    }
}

// Deleted files that share clusters: the one written earlier lost them to
// the later one and is named; of two written at the same time both are; a
// file not listed judges and is never named; a file's own runs never judge
// each other.
TEST(DeletedFileClaims, NamesEachFileALaterOneWroteOver)
{
    struct Run
    {
        quint64 first, end, owner, written;
    };
    constexpr quint64 Hidden = DeletedFileClaims::NotListed;
    struct Case
    {
        const char *what;
        std::vector<Run> runs;
        std::vector<quint64> named;
    };
    const Case cases[] = {
        {"apart", {{0, 4, 1, 10}, {4, 8, 2, 20}}, {}},
        {"the later one over the earlier", {{0, 4, 1, 10}, {3, 8, 2, 20}}, {1}},
        {"the earlier one inside the later", {{10, 40, 1, 30}, {12, 13, 2, 20}}, {2}},
        {"written at once", {{0, 4, 1, 10}, {2, 3, 2, 10}}, {1, 2}},
        {"no time over a known one", {{0, 4, 1, 0}, {2, 3, 2, 5}}, {1}},
        {"a file not listed wrote over it", {{0, 4, 1, 10}, {1, 2, Hidden, 20}}, {1}},
        {"it wrote over a file not listed", {{0, 4, 1, 30}, {1, 2, Hidden, 20}}, {}},
        {"its own runs", {{0, 4, 1, 10}, {2, 6, 1, 10}, {9, 12, 2, 10}}, {}},
        {"a later file between two runs of it", {{0, 4, 1, 10}, {8, 12, 1, 10}, {4, 8, 2, 20}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DeletedFileClaims claims;
        for (const Run &r : c.runs)
            claims.Add(r.first, r.end, r.owner, r.written);
        EXPECT_EQ(claims.Overwritten(), c.named);
    }

    // Many files of few times, against cluster by cluster.
    std::mt19937_64 rng(79);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        constexpr quint64 Clusters = 120;
        std::vector<std::vector<std::pair<quint64, quint64>>> on(Clusters); // (owner, written)
        DeletedFileClaims claims;
        for (quint64 owner = 1, files = 2 + rng() % 14; owner <= files; ++owner) {
            const quint64 who = rng() % 7 == 0 ? Hidden : owner;
            const quint64 written = rng() % 5;
            for (int r = 0, n = 1 + int(rng() % 3); r < n; ++r) {
                const quint64 first = rng() % (Clusters - 10), end = first + 1 + rng() % 10;
                claims.Add(first, end, who, written);
                for (quint64 k = first; k < end; ++k)
                    on[k].push_back({who, written});
            }
        }
        std::set<quint64> expected;
        for (const auto &here : on)
            for (const auto &[owner, written] : here)
                for (const auto &[other, when] : here)
                    if (owner != Hidden && other != owner && when >= written)
                        expected.insert(owner);
        EXPECT_EQ(claims.Overwritten(), std::vector<quint64>(expected.begin(), expected.end()));
    }
}
