// Files whose end lies past their first 20 MiB: the X3F, CRW, MPEG video
// and EPS recognisers look for it to the end of the range, so such a file is
// sized whole. The files are built (or written by ffmpeg) when the test runs.
#include "MemoryDevice.h"
#include "RawFileBuilders.h"
#include "SystemTools.h"

#include "formats/CrwRecogniser.h"
#include "formats/ParserState.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>

namespace {

constexpr int kLongRaw = 21 << 20;
constexpr int kMpegVideo = 48, kEpsText = 109;

Parsed ParseBytes(int typeId, const QByteArray &bytes, quint64 deviceBytes = 0)
{
    MemoryDevice d;
    d.bytes = bytes + Filler(4096, 11);
    if (deviceBytes > quint64(d.bytes.size()))
        d.bytes += QByteArray(qsizetype(deviceBytes) - d.bytes.size(), '\0');
    return ParseWith(typeId, d);
}

QByteArray Le32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (8 * i));
    return b;
}

} // namespace

TEST(LongFinds, CameraFilesPast20MiBAreSizedWhole)
{
    for (const rawfiles::Built &f : {rawfiles::X3f(kLongRaw), rawfiles::Crw(kLongRaw)}) {
        SCOPED_TRACE(f.label.toStdString());
        ASSERT_GT(f.bytes.size(), 20 << 20);
        const Parsed p = ParseBytes(f.typeId, f.bytes);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.record.Size, quint64(f.bytes.size()));
        EXPECT_EQ(p.record.Preview1Offset, f.preview1Offset);
        EXPECT_EQ(p.record.Preview1Length, f.preview1Length);
        EXPECT_EQ(p.record.Preview2Offset, f.preview2Offset);
        EXPECT_EQ(p.record.Preview2Length, f.preview2Length);
        EXPECT_EQ(p.info, f.info);
    }
}

// The X3F directory is the one whose closing word points back at the file's
// header: a directory mark in the image data ends nothing, and a directory
// that points elsewhere is not this file's.
TEST(LongFinds, X3fDirectoryIsConfirmedByItsBackPointer)
{
    const rawfiles::Built x3f = rawfiles::X3f(kLongRaw);
    const int rawData = 64 + 28; // the raw section's data
    const int dirAt = int(x3f.bytes.lastIndexOf(QByteArray("SECd\0\0\2\0", 8)));
    ASSERT_GT(dirAt, 20 << 20);

    QByteArray decoy = x3f.bytes;
    // A mark with one entry whose closing word would lie in the image data.
    decoy.replace(rawData + 1000, 12, QByteArray("SECd\0\0\2\0", 8) + Le32(1));
    QByteArray elsewhere = x3f.bytes;
    elsewhere.replace(elsewhere.size() - 4, 4, Le32(quint32(dirAt - 512)));
    // A small file inside the image data, at sector 16, whose empty directory
    // comes before the outer file's.
    constexpr int kInner = 16 * 512;
    QByteArray nested = x3f.bytes;
    nested.replace(kInner, 4, "FOVb");
    nested.replace(kInner + 4096, 16, QByteArray("SECd\0\0\2\0", 8) + Le32(0) + Le32(4096));

    const struct
    {
        const char *what;
        QByteArray bytes;
        quint64 size;
    } cases[] = {
        {"a directory mark in the image data", decoy, quint64(x3f.bytes.size())},
        {"a closing word that points elsewhere", elsewhere, 0},
        {"another file's directory first", nested, quint64(x3f.bytes.size())},
    };
    for (const auto &c : cases) {
        const Parsed p = ParseBytes(14, c.bytes);
        ASSERT_TRUE(p.ok) << c.what;
        EXPECT_EQ(p.record.Size, c.size) << c.what;
    }

    // Both files hit in one scan: the inner one takes the directory the outer
    // one's search passed.
    MemoryDevice d;
    d.bytes = nested;
    ParserState state;
    for (const auto &[sector, size] : {std::pair<quint64, quint64>(0, quint64(nested.size())), {16, 4096 + 16}}) {
        Parsed p;
        ParserContext ctx = d.Context(sector, &p.info);
        ctx.state = &state;
        ASSERT_EQ(ParserTable::Run(14, ctx, &p.record, &p.skip, 0), ParseOutcome::Accepted);
        EXPECT_EQ(p.record.Size, size) << sector;
    }
}

// The CRW search runs past 20 MiB but not past what a CRW file holds: the
// records that close the file, moved there, are found below that and not
// beyond it.
TEST(LongFinds, NoSearchRunsPastWhatTheKindHolds)
{
    const rawfiles::Built crw = rawfiles::Crw();
    const QByteArray pattern("\x31\x10\x22\x00\x00\x00", 6);
    const int sensor = int(crw.bytes.indexOf(pattern));
    ASSERT_GT(sensor, 0);
    QByteArray broken = crw.bytes;
    broken[sensor + 2] = '\x23';
    for (const auto &[at, size] : {std::pair<quint64, quint64>(32 << 20, quint64(crw.bytes.size())),
                                   {CrwRecogniser::kMaxFileBytes + 4096, 0}}) {
        // The records from the searched one on, copied that far out: their
        // closing record still points at the table near the start.
        MemoryDevice d;
        d.bytes = broken;
        d.bytes.resize(qsizetype(at));
        d.bytes += crw.bytes.mid(sensor);
        const Parsed p = ParseWith(2, d);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.record.Size, size) << at;
    }
}

// An MPEG-1 elementary stream that ffmpeg writes, longer than 20 MiB (its
// end code added, as ffmpeg writes none), is taken whole; cut before its end
// code it has no size.
TEST(LongFinds, FfmpegVideoStreamPast20MiBIsTakenWhole)
{
    const QString ffmpeg = systemtools::Tool("ffmpeg");
    ASSERT_FALSE(ffmpeg.isEmpty()) << "ffmpeg is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("long.m1v"));
    ASSERT_TRUE(systemtools::RunTool(ffmpeg, {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=352x288:rate=25",
                                              "-t", "8", "-vf", "noise=alls=60:allf=t", "-c:v", "mpeg1video", "-q:v",
                                              "2", "-g", "12", "-f", "mpeg1video", "-y", path}));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray stream = f.readAll() + QByteArray("\0\0\1\xB7", 4);
    ASSERT_GT(stream.size(), 21 << 20);
    ASSERT_EQ(stream.indexOf(QByteArray("\0\0\1\xB7", 4)), stream.size() - 4);

    const Parsed p = ParseBytes(kMpegVideo, stream);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(stream.size()));
    EXPECT_EQ(p.skip, 0);
    const Parsed open = ParseBytes(kMpegVideo, stream.left(stream.size() - 4));
    ASSERT_TRUE(open.ok);
    EXPECT_EQ(open.record.Size, 0u);
}

// EPSF-3.0 and EPSF-1.2 files end at their end lines wherever those lie;
// without one, the 20 MiB guess stands.
TEST(LongFinds, EpsFilesEndAtTheirEndLinePast20MiB)
{
    const QByteArray body(22 << 20, 'p');
    const QByteArray v3 = "%!PS-Adobe-3.0 EPSF-3.0\n%%Title: long.eps\n%%EndComments\n" + body + "\nshowpage\n%%EOF\n";
    const QByteArray v12 = "%!PS-Adobe-2.0 EPSF-1.2\n%%EndComments\n" + body + "\nshowpage\n";
    const struct
    {
        const char *what;
        QByteArray bytes;
        quint64 size;
    } cases[] = {
        {"EPSF-3.0", v3, quint64(v3.size())},
        {"EPSF-1.2", v12, quint64(v12.size()) + 2}, // "showpage" + 11
        {"EPSF-3.0 without an end line", v3.left(v3.size() - 6), 20971520},
    };
    for (const auto &c : cases) {
        const Parsed p = ParseBytes(kEpsText, c.bytes);
        ASSERT_TRUE(p.ok) << c.what;
        EXPECT_EQ(p.record.Size, c.size) << c.what;
    }
}
