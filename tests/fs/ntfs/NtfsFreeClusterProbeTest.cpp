// The look at the free clusters beside the walk: it keeps exactly the free
// clusters a signature matches in, and the free-cluster sweep that skips the
// chunks it found nothing in files the same finds, in the same order, as the
// sweep that reads every chunk.

#include "NtfsTestSupport.h"

#include "fs/ntfs/NtfsBootSector.h"
#include "fs/ntfs/NtfsFileTyping.h"
#include "fs/ntfs/NtfsFreeClusterProbe.h"
#include "fs/ntfs/NtfsFreeClusters.h"
#include "fs/ntfs/NtfsMft.h"
#include "fs/ntfs/NtfsPublisher.h"
#include "fs/ntfs/NtfsRawFinds.h"
#include "fs/ntfs/NtfsRawSweeps.h"
#include "fs/ntfs/NtfsRecordReader.h"

#include <algorithm>
#include <cstring>
#include <limits>

using namespace ntfstest;

namespace {

struct Filed
{
    qint64 Id = 0;
    qint64 Parent = 0;
    quint64 Location = 0;
    quint64 Size = 0;
    QString Name;
    bool operator==(const Filed &o) const
    {
        return Id == o.Id && Parent == o.Parent && Location == o.Location && Size == o.Size && Name == o.Name;
    }
};

// A data finder for an image in memory that reports every all-zero 4 KiB
// block as a hole, as a sparse image file's file system would.
NtfsVolume::DataFinder ZeroBlockFinder(std::shared_ptr<QByteArray> image)
{
    return [image](quint64 offset, quint64 *dataStart, quint64 *dataEnd) {
        constexpr quint64 Block = 4096;
        const quint64 size = quint64(image->size());
        const auto zeros = [&](quint64 block) {
            const quint64 from = block * Block;
            const quint64 n = qMin(Block, size - from);
            const char *p = image->constData() + from;
            return std::all_of(p, p + n, [](char b) { return b == 0; });
        };
        quint64 block = offset / Block;
        while (block * Block < size && zeros(block))
            ++block;
        if (block * Block >= size) {
            *dataStart = *dataEnd = ~quint64(0);
            return true;
        }
        *dataStart = qMax(offset, block * Block);
        while (block * Block < size && !zeros(block))
            ++block;
        *dataEnd = qMin(size, block * Block);
        return true;
    };
}

void PrintTo(const Filed &f, std::ostream *os)
{
    *os << f.Id << ' ' << f.Name.toStdString() << " @" << f.Location << " (" << f.Size << ')';
}

class NtfsFreeClusterProbeTest : public FuseImageTest
{
protected:
    void SetUp() override
    {
        FuseImageTest::SetUp();
        if (IsSkipped())
            return;
        volume = NtfsVolume(MemoryReader(image, 512), 512, 0, Sectors());
        const auto geometry = NtfsBootSector::Parse(reinterpret_cast<const unsigned char *>(image->constData()),
                                                    512, 512);
        ASSERT_TRUE(geometry);
        volume.SetGeometry(*geometry);
        auto loaded = NtfsMft::Load(volume);
        ASSERT_TRUE(loaded);
        mft = std::make_shared<const NtfsMft>(std::move(*loaded));
        env.Headers = Headers();
    }

    NtfsFreeClusters FreeClusters() const
    {
        NtfsRecordReader records(volume, *mft);
        return NtfsFreeClusters::Read(records);
    }

    // The free-cluster sweep alone (no walk: the deleted files' clusters are
    // free too), with the given look-ahead.
    std::vector<Filed> Sweep(const NtfsFreeClusterProbe::Result *probe)
    {
        RecordingSink sink;
        NtfsScanEnvironment sweepEnv = env;
        sweepEnv.Sink = &sink;
        std::atomic<quint32> entries{0}, folders{0}, files{0};
        std::atomic<quint64> bytes{0};
        QuietEvents events;
        NtfsPublisher publisher(sweepEnv, NtfsCounters{&entries, &folders, &files, &bytes}, events);
        NtfsFileTyping typing(sweepEnv);
        NtfsRawFinds finds(publisher);
        NtfsRawSweeps(volume, typing, publisher, finds).SweepFreeClusters(FreeClusters(), 1000, probe);
        std::vector<Filed> out;
        for (qint64 id : std::as_const(sink.order)) {
            const Entry &e = sink.entries[id];
            out.push_back({id, e.Record.ParentId, e.Record.Location, e.Record.Size, e.Name});
        }
        return out;
    }

    NtfsFreeClusterProbe::Result Look(const std::function<bool()> &stop = {}) const
    {
        NtfsFileTyping typing(env);
        return NtfsFreeClusterProbe::Look(volume, *mft, typing.ProbeIndex(), stop);
    }

    // The look through a volume that counts the bytes it reads, with or
    // without a data finder that knows the image's zero blocks.
    NtfsFreeClusterProbe::Result CountedLook(const SignatureIndex &index, bool holes, quint64 *bytesRead) const
    {
        auto counter = std::make_shared<std::atomic<quint64>>(0);
        const SectorReadFn plain = MemoryReader(image, 512);
        NtfsVolume counted([plain, counter](quint64 sector, void *buffer, quint32 count) {
            *counter += count;
            return plain(sector, buffer, count);
        }, 512, 0, Sectors());
        counted.SetGeometry(volume.Geometry());
        if (holes)
            counted.SetDataFinder(ZeroBlockFinder(image));
        NtfsFreeClusterProbe::Result r = NtfsFreeClusterProbe::Look(counted, *mft, index, {});
        *bytesRead = counter->load();
        return r;
    }

    NtfsVolume volume;
    std::shared_ptr<const NtfsMft> mft;
    NtfsScanEnvironment env;
};

TEST_F(NtfsFreeClusterProbeTest, KeepsEveryFreeClusterASignatureMatchesIn)
{
    const NtfsFreeClusters free = FreeClusters();
    ASSERT_FALSE(free.Ranges().empty());
    NtfsFileTyping typing(env);
    const quint32 cb = volume.ClusterBytes();
    std::vector<quint64> expected;
    std::vector<unsigned char> sector(512);
    for (const NtfsFreeRange &r : free.Ranges())
        for (quint64 c = r.First; c < r.End(); ++c) {
            volume.ReadRobust(c * cb, sector.data(), 512);
            if (typing.Probe(sector.data()))
                expected.push_back(c);
        }
    ASSERT_FALSE(expected.empty()); // the deleted photos' first clusters

    const NtfsFreeClusterProbe::Result looked = Look();
    EXPECT_EQ(looked.Free, free.Ranges());
    EXPECT_EQ(looked.Candidates, expected);
    EXPECT_EQ(looked.CoveredEnd, std::numeric_limits<quint64>::max());

    // Stopped at once: nothing looked at, nothing may be passed over.
    const NtfsFreeClusterProbe::Result stopped = Look([] { return true; });
    EXPECT_TRUE(stopped.Candidates.empty());
    EXPECT_EQ(stopped.CoveredEnd, 0u);
    EXPECT_FALSE(stopped.NoneIn(0, 1, free));
}

TEST_F(NtfsFreeClusterProbeTest, TheSweepFilesTheSameFindsWhateverTheLookAheadGotTo)
{
    const std::vector<Filed> everyChunk = Sweep(nullptr);
    ASSERT_GE(everyChunk.size(), 3u); // the folders and the deleted photos
    const NtfsFreeClusterProbe::Result whole = Look();
    ASSERT_GE(whole.Candidates.size(), 2u);

    // Looked at up to the second match only (stopped, or out of room).
    NtfsFreeClusterProbe::Result part = whole;
    part.CoveredEnd = part.Candidates[1];
    part.Candidates.resize(1);
    // Looked at nothing.
    NtfsFreeClusterProbe::Result none;
    none.Free = whole.Free;

    const struct
    {
        const char *what;
        const NtfsFreeClusterProbe::Result *probe;
    } cases[] = {{"whole", &whole}, {"part", &part}, {"none", &none}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Sweep(c.probe), everyChunk);
    }

    // A look that saw no match anywhere lets the sweep pass over every
    // chunk: the chunks really go unread.
    NtfsFreeClusterProbe::Result blind = whole;
    blind.Candidates.clear();
    EXPECT_TRUE(Sweep(&blind).empty());
}

// Free clusters the device knows to hold only zeros (the holes of a sparse
// image) go unread, and the look keeps exactly what reading them gives;
// when a zero cluster itself matches a signature, nothing is passed over.
TEST_F(NtfsFreeClusterProbeTest, PassesOverKnownZerosWithTheSameResult)
{
    NtfsFileTyping typing(env);
    QList<USERHEADER> withZeros = env.Headers;
    USERHEADER zeros;
    zeros.TypeId = USERHEADER::FirstUserTypeId;
    zeros.Enabled = 1;
    zeros.SignatureOffset = 0;
    zeros.SignatureLength = 8;
    withZeros.append(zeros);
    const SignatureIndex zeroIndex(withZeros);
    std::vector<int> matches;
    const std::vector<unsigned char> zeroCluster(volume.ClusterBytes(), 0);
    zeroIndex.Match(zeroCluster.data(), &matches);
    ASSERT_FALSE(matches.empty()); // the index a zero cluster matches in

    const struct
    {
        const char *what;
        const SignatureIndex &index;
        bool skips;
    } cases[] = {{"built-in signatures", typing.ProbeIndex(), true}, {"a zero signature too", zeroIndex, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        quint64 plainBytes = 0;
        quint64 holeBytes = 0;
        const NtfsFreeClusterProbe::Result plain = CountedLook(c.index, false, &plainBytes);
        const NtfsFreeClusterProbe::Result skipped = CountedLook(c.index, true, &holeBytes);
        ASSERT_FALSE(plain.Candidates.empty());
        EXPECT_EQ(skipped.Free, plain.Free);
        EXPECT_EQ(skipped.Candidates, plain.Candidates);
        EXPECT_EQ(skipped.CoveredEnd, plain.CoveredEnd);
        if (c.skips)
            EXPECT_LT(holeBytes, plainBytes);
        else
            EXPECT_EQ(holeBytes, plainBytes);
    }
}

// Unreadable free clusters: the look reads them as the sweep reads data,
// about one failed read a bad sector, and asks nothing of a cluster whose
// first sector is known to fail already (the volume's start behind a boot
// sector that could not be read, met by the probes of the volume). It keeps
// what looking at each first sector on its own keeps (the photo behind the
// bad area too), and the sweep over it files what the sweep reading every
// chunk files.
TEST_F(NtfsFreeClusterProbeTest, ABadAreaAmongFreeClustersIsReadAsDataAndKnownFailuresAreNotAsked)
{
    const NtfsFreeClusters free = FreeClusters();
    const quint32 cb = volume.ClusterBytes();
    ASSERT_GE(cb, 1024u);
    quint64 photo = 0;
    for (quint64 c : Look().Candidates)
        if (c >= 2 && free.IsFree(c - 1) && free.IsFree(c - 2)) {
            photo = c;
            break;
        }
    ASSERT_NE(photo, 0u) << "no deleted photo behind two free clusters";
    const struct
    {
        const char *what;
        quint64 first;     // the first bad cluster
        quint64 clusters;  // bad clusters
        bool knownBefore;  // the first bad sector failed a read before the look
        int mostFailed;    // failed reads of the look at most
    } cases[] = {// As file data: 1.5 failed reads a bad sector at most.
                 {"two clusters before the photo", photo - 2, 2, false, int(2 * cb / 512 * 3 / 2)},
                 // Where the look begins: the volume's first free cluster.
                 {"a cluster whose first sector is known to fail", free.Ranges().front().First, 1, true, 0}};
    const NtfsVolume intact = volume;
    const SectorReadFn plain = MemoryReader(image, 512);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const quint64 bad = c.first * cb;
        const quint64 badLength = c.clusters * cb;
        auto failed = std::make_shared<std::atomic<int>>(0);
        volume = NtfsVolume([plain, failed, bad, badLength](quint64 sector, void *buffer, quint32 count) -> int {
            if (sector * 512 < bad + badLength && bad < sector * 512 + count) {
                ++*failed;
                return -1;
            }
            return plain(sector, buffer, count);
        }, 512, 0, Sectors());
        volume.SetGeometry(intact.Geometry());
        std::vector<unsigned char> sector(512);
        if (c.knownBefore) {
            volume.ReadRobust(bad, sector.data(), 512);
            ASSERT_TRUE(volume.KnownToFail(bad, 512));
        }
        const int before = failed->load();

        const NtfsFreeClusterProbe::Result looked = Look();
        EXPECT_LE(failed->load() - before, c.mostFailed) << "the look asked the bad area more than it needs";
        NtfsFileTyping typing(env);
        std::vector<quint64> expected;
        for (const NtfsFreeRange &r : free.Ranges())
            for (quint64 k = r.First; k < r.End(); ++k) {
                volume.ReadRobust(k * cb, sector.data(), 512);
                if (typing.Probe(sector.data()))
                    expected.push_back(k);
            }
        EXPECT_EQ(looked.Candidates, expected);
        EXPECT_NE(std::find(looked.Candidates.begin(), looked.Candidates.end(), photo), looked.Candidates.end());
        EXPECT_EQ(looked.CoveredEnd, std::numeric_limits<quint64>::max());
        EXPECT_EQ(Sweep(&looked), Sweep(nullptr));
    }
    volume = intact;
}

TEST_F(NtfsFreeClusterProbeTest, TheThreadHandsOverWhatTheLookFindsAndEndsOnAStop)
{
    NtfsFileTyping typing(env);
    NtfsFreeClusterProbe probe(volume, mft, typing.ProbeIndex(), {});
    probe.Start();
    const NtfsFreeClusterProbe::Result looked = probe.Take();
    const NtfsFreeClusterProbe::Result direct = Look();
    EXPECT_EQ(looked.Candidates, direct.Candidates);
    EXPECT_EQ(looked.Free, direct.Free);
    EXPECT_EQ(looked.CoveredEnd, direct.CoveredEnd);

    std::atomic<bool> stop{true};
    NtfsFreeClusterProbe stopped(volume, mft, typing.ProbeIndex(), [&stop] { return stop.load(); });
    stopped.Start();
    EXPECT_EQ(stopped.Take().CoveredEnd, 0u);
    // Destroyed while running: the thread is stopped and joined.
    NtfsFreeClusterProbe dropped(volume, mft, typing.ProbeIndex(), {});
    dropped.Start();
}

} // namespace
