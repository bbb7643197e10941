/*
 * Scans a prepared image and checks its finds against two sources: the manifest, which gives each
 * file's offset and size, and the table here, which gives the expected folder and name. The source
 * file name joins table and manifest, and the start sector joins a manifest row to its find.
 */
#include "ScanTestSupport.h"

#include <QFileInfo>

using namespace scantest;

namespace {

struct Expected
{
    const char *source;
    const char *folder;
    const char *name; // empty: named by its start sector
};

// Each still image and document as its recogniser names it, then "." and the
// type name.
const Expected Images[] = {
    {"picture.tga", "TGA", ""},
    {"picture_grey.tga", "TGA", ""},
    {"picture.pgm", "PGM", "(120x100).PGM"},
    {"picture_16bit.pgm", "PGM", "(48x32).PGM"},
    {"picture.jp2", "JP2", "(120x100).JP2"},
    {"picture_raw.psd", "PSD", ""},
    {"picture_rle.psd", "PSD", ""},
    {"drawing.eps", "EPS", "D:20210615103000Z00'00'.EPS"},
    {"drawing_preview.eps", "EPS", ""},
    {"page.djvu", "DJVU", "(48x32).DJVU"},
    {"document.djvu", "DJVU", "(48x32).DJVU"},
    {"picture.iff", "IFF", "(48x32).IFF"},
};

} // namespace

TEST(RawScan, FindsEveryStillImageAndDocumentWithExactSizeNameAndFolder)
{
    LoadShippedLists();
    const QString image = fixturePath(QStringLiteral("raw_images.img"));
    const auto manifest = fixturePlacements(QStringLiteral("raw_images.tsv"));
    // The loop below walks only the table, so a manifest row without an entry there would go
    // unchecked.
    ASSERT_EQ(manifest.size(), int(std::size(Images)));
    // Rounded up so that a partly filled last sector is scanned too: 1025 bytes give 3 sectors.
    const quint64 sectors = quint64(QFileInfo(image).size() + 511) / 512;

    RawScanRun run;
    run.Run(image, 0, sectors);
    const QHash<qint64, Find> finds = CollectFinds();

    for (const Expected &e : Images) {
        const auto row = std::find_if(manifest.begin(), manifest.end(),
                                      [&](const FixturePlacement &p) { return p.source == QLatin1String(e.source); });
        ASSERT_NE(row, manifest.end()) << e.source;
        const qint64 sector = row->offset / 512;
        ASSERT_TRUE(finds.contains(sector)) << e.source;
        // For a missing key the const hash returns a default Find, so the check above must come
        // first.
        const Find &f = finds[sector];
        // With an empty name, picture.tga starting at sector 40 must be called "40.TGA".
        const QString name = *e.name ? QString::fromLatin1(e.name)
                                     : QStringLiteral("%1.%2").arg(sector).arg(QLatin1String(e.folder));
        EXPECT_EQ(f.Size, quint64(row->size)) << e.source;
        EXPECT_EQ(f.Name, name) << e.source;
        EXPECT_EQ(f.Folder, QLatin1String(e.folder)) << e.source;
        EXPECT_EQ(f.Group, QStringLiteral("Photos")) << e.source;
    }
    // Nothing else is claimed: no file holds another at a sector start, and
    // the filler holds no file starts.
    EXPECT_EQ(finds.size(), int(std::size(Images)));
    EXPECT_EQ(run.unreadable, 0u);
}
