#include "ScanTestSupport.h"

#include <QFileInfo>

using namespace scantest;

namespace {

struct Expected
{
    const char *source;
    const char *folder;
    const char *name; // the find's name without the short type name
};

// The stream videos ffmpeg made, each at its place in the raw image, with
// the folder and name their recognisers give.
const Expected Streams[] = {
    {"clip.mpg", "MPEG", nullptr},     {"clip.m1v", "MPEG", nullptr}, {"clip.vob", "VOB", nullptr},
    {"clip.m2ts", "MTS", nullptr},          {"clip_ntsc.dv", "DV", nullptr},    {"clip_pal.dv", "DV", nullptr},
    {"clip.mxf", "MXF", nullptr},           {"clip.mkv", "MKV", "Fixture Clip"}, {"clip.ogv", "OGM", nullptr},
    {"clip.rm", "RM", "00-00-01"},
};

} // namespace

TEST(RawScan, FindsEveryStreamVideoOfARawImageWithExactSizeAndFolder)
{
    LoadShippedLists();
    const QString image = fixturePath(QStringLiteral("raw_streams.img"));
    const auto manifest = fixturePlacements(QStringLiteral("raw_streams.tsv"));
    ASSERT_FALSE(manifest.isEmpty());
    const quint64 sectors = quint64(QFileInfo(image).size() + 511) / 512;

    RawScanRun run;
    run.Run(image, 0, sectors);
    const QHash<qint64, Find> finds = CollectFinds();

    for (const Expected &e : Streams) {
        const auto row = std::find_if(manifest.begin(), manifest.end(),
                                      [&](const FixturePlacement &p) { return p.source == QLatin1String(e.source); });
        ASSERT_NE(row, manifest.end()) << e.source;
        const qint64 sector = row->offset / 512;
        ASSERT_TRUE(finds.contains(sector)) << e.source;
        const Find &f = finds[sector];
        EXPECT_EQ(f.Size, quint64(row->size)) << e.source;
        EXPECT_EQ(f.Folder, QLatin1String(e.folder)) << e.source;
        EXPECT_EQ(f.Group, QStringLiteral("Video")) << e.source;
        if (e.name) {
            EXPECT_TRUE(f.Name.startsWith(QLatin1String(e.name))) << e.source << " " << qPrintable(f.Name);
        }
    }
    // Nothing else is claimed: the filler holds no file starts, and no hit
    // inside a stream is taken for a file of its own.
    EXPECT_EQ(finds.size(), int(std::size(Streams)));
    EXPECT_EQ(run.unreadable, 0u);
}
