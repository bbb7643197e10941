#include "MovieBytes.h"
#include "StreamVideoFiles.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

using MovieBytes::TimedPackets;
using namespace TestBytes;

namespace {

const int kMts = 68, kTod = 92, kTodServiceFirst = 93;

} // namespace

TEST(TransportStreamRecogniser, FfmpegM2tsIsTakenWholeByItsRegistration)
{
    // ffmpeg writes no mark at byte 215 but registers the stream as HDMV in
    // its program map.
    const Parsed p = ParseWholeStream(kMts, "clip.m2ts");
    EXPECT_EQ(p.skip, 1);
    EXPECT_FALSE(ParseStream(kTod, StreamFixture("clip.m2ts")).ok);
}

TEST(TransportStreamRecogniser, MarksTellTodAndMtsApart)
{
    struct Case
    {
        int typeId;
        const char *mark;
        bool taken;
    } cases[] = {
        {kTod, "SDVC", true}, {kTod, "TSHV", true}, {kTodServiceFirst, "SDVS", true}, {kTod, "HDMV", false},
        {kMts, "HDMV", true}, {kMts, "HDPR", true}, {kMts, "SDVC", false},          {kMts, nullptr, false},
    };
    for (const Case &c : cases) {
        const QByteArray ts = TimedPackets(40, 1000, 600, c.mark);
        const Parsed p = ParseStream(c.typeId, ts);
        EXPECT_EQ(p.ok, c.taken) << c.typeId << " " << (c.mark ? c.mark : "none");
        if (c.taken) {
            EXPECT_EQ(p.record.Size, quint64(ts.size())) << c.mark;
            EXPECT_EQ(p.skip, 1);
        }
    }
    // Without 47 40 at bytes 4-5 the mark counts for nothing.
    QByteArray broken = TimedPackets(10, 0, 600, "SDVC");
    broken[5] = '\x00';
    EXPECT_FALSE(ParseStream(kTod, broken).ok);
}

TEST(TransportStreamRecogniser, MtsClipsBackToBackAreTwoFiles)
{
    const QByteArray first = TimedPackets(30, 5000000, 600, "HDMV");
    const QByteArray second = TimedPackets(20, 1000, 600, "HDMV");
    const Parsed p = ParseStream(kMts, first + second);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(first.size()));

    // Equal times go on; a TOD run only ends at a broken sync byte.
    const QByteArray still = TimedPackets(30, 7000, 0, "HDMV");
    EXPECT_EQ(ParseStream(kMts, still).record.Size, quint64(still.size()));
    const QByteArray tod = TimedPackets(30, 5000000, 600, "SDVC") + TimedPackets(20, 1000, 600, "SDVC");
    EXPECT_EQ(ParseStream(kTod, tod).record.Size, quint64(tod.size()));

    // The 30-bit clock wrapping round is no new clip.
    const QByteArray wrap = TimedPackets(30, 0x3FFFFFFF - 10 * 600, 600, "HDMV");
    EXPECT_EQ(ParseStream(kMts, wrap).record.Size, quint64(wrap.size()));
}

TEST(TransportStreamRecogniser, ARunCutByTheDeviceEndsThere)
{
    const QByteArray ts = TimedPackets(50, 0, 600, "SDVC");
    const Parsed p = ParseStream(kTod, ts.left(ts.size() - 100), false);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(ts.size() - 100));
    // A broken sync byte ends the run at that packet's start.
    QByteArray broken = ts;
    broken[4 + 192 * 20] = '\x46';
    EXPECT_EQ(ParseStream(kTod, broken).record.Size, quint64(20 * 192));
}
