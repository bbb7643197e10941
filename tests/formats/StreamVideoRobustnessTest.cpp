#include "StreamVideoFiles.h"

#include <gtest/gtest.h>

#include <random>

// The stream video recognisers over damaged copies of the ffmpeg-made files:
// cut short, bytes overwritten, length fields set to extremes. Each run must
// end (the test would hang otherwise), stay inside its buffers (the
// sanitizers watch) and leave a record with only its own fields written.
namespace {

const char *const kFiles[] = {"clip.mpg",  "clip.m1v", "clip.vob", "clip.m2ts", "clip_ntsc.dv",
                              "clip.mxf",  "clip.mkv", "clip.ogv", "clip.rm"};
const int kTypes[] = {47, 48, 58, 59, 67, 68, 71, 72, 73, 90, 91, 92, 93, 107};

void RunAll(const QByteArray &bytes, const char *what)
{
    for (int typeId : kTypes) {
        MemoryDevice d;
        d.bytes = bytes;
        const Parsed p = ParseWith(typeId, d);
        const tagNTDIR &r = p.record;
        EXPECT_LE(r.DateText.size(), tagNTDIR::MaxDateTextBytes) << what;
        EXPECT_LT(p.info.size(), 1024) << what;
        EXPECT_EQ(r.Location, 0u) << what;
        EXPECT_TRUE(r.Name.isEmpty()) << what;
        if (p.ok) {
            // Never past the device's end as the read-ahead sees it (the end
            // of its last 64 KiB block).
            EXPECT_LE(r.Size, (quint64(bytes.size()) + 0xFFFF) & ~quint64(0xFFFF)) << what << " type " << typeId;
        } else {
            EXPECT_EQ(p.skip, 0) << what << " type " << typeId;
        }
    }
}

} // namespace

TEST(StreamVideoRobustness, TruncatedCopies)
{
    for (const char *name : kFiles) {
        const QByteArray file = StreamFixture(name);
        ASSERT_FALSE(file.isEmpty()) << name;
        for (int i = 1; i <= 12; ++i)
            RunAll(file.left(file.size() * i / 13), name);
    }
}

TEST(StreamVideoRobustness, MutatedCopies)
{
    std::mt19937 gen(20210615);
    const quint32 extremes[] = {0, 1, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    for (const char *name : kFiles) {
        // The structure the walks read sits all through a stream; the first
        // 64 KiB hold enough of it.
        const QByteArray file = StreamFixture(name).left(64 * 1024);
        ASSERT_FALSE(file.isEmpty()) << name;
        for (int round = 0; round < 40; ++round) {
            QByteArray copy = file;
            const int edits = 1 + int(gen() % 6);
            for (int e = 0; e < edits; ++e) {
                const int span = (gen() % 3 == 0) ? int(copy.size()) : qMin<int>(copy.size(), 4096);
                const int at = int(gen() % quint32(qMax(1, span - 4)));
                if (gen() % 2) {
                    const quint32 v = extremes[gen() % 8];
                    for (int k = 0; k < 4; ++k)
                        copy[at + k] = char(v >> (8 * (gen() % 2 ? k : 3 - k)));
                } else {
                    copy[at] = char(gen());
                }
            }
            RunAll(copy + Filler(2048, unsigned(round)), name);
        }
    }
}
