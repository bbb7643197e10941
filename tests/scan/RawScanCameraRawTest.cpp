#include "ScanTestSupport.h"

#include "RawFileBuilders.h"

#include <QTemporaryDir>

using namespace scantest;

// A raw scan of an image that holds one built file of every camera-RAW kind
// and the two plain TIFFs that imagemagick wrote, each on a sector boundary
// with filler between: every RAW file comes back at its exact size, named by
// its date and camera, filed under its own type and never as TIFF; the plain
// TIFFs still come back as TIFF.
namespace {

struct Placed
{
    qint64 offset = 0;
    qint64 size = 0;
    QString folder;
    QString name;
    QString label;
};

// Sectors of one repeated byte: no signature stands in them.
QByteArray FillerSectors(int count)
{
    return QByteArray(count * 512, '\x5A');
}

void Place(QByteArray &image, QList<Placed> &placed, const QByteArray &bytes, const QString &folder,
           const QString &name, const QString &label)
{
    image += FillerSectors(1 + int(placed.size() % 3));
    placed.append({image.size(), bytes.size(), folder, name, label});
    image += bytes;
    if (image.size() % 512)
        image += QByteArray(512 - image.size() % 512, '\x5A');
}

} // namespace

TEST(RawScan, FindsEveryCameraRawKindAtItsExactSizeAndPlainTiffStillAsTiff)
{
    LoadShippedLists();
    QByteArray image;
    QList<Placed> placed;
    for (const rawfiles::Built &f : rawfiles::All()) {
        const QString name = f.info.isEmpty() ? QString() : f.info + QLatin1Char('.') + f.typeName;
        Place(image, placed, f.bytes, f.typeName, name, f.label);
    }
    Place(image, placed, fixtureBytes(QStringLiteral("media/picture_le.tif")), QStringLiteral("TIFF"),
          QStringLiteral("FX-200(48x32).TIFF"), QStringLiteral("imagemagick TIFF (little-endian)"));
    Place(image, placed, fixtureBytes(QStringLiteral("media/picture_be.tif")), QStringLiteral("TIFF"),
          QStringLiteral("FX-200(48x32).TIFF"), QStringLiteral("imagemagick TIFF (big-endian)"));
    image += FillerSectors(2);

    RawScanRun run;
    ASSERT_NO_FATAL_FAILURE(run.RunOn(image));
    const QHash<qint64, Find> finds = CollectFinds();

    for (const Placed &p : placed) {
        const qint64 sector = p.offset / 512;
        ASSERT_TRUE(finds.contains(sector)) << qPrintable(p.label);
        const Find &f = finds[sector];
        EXPECT_EQ(f.Size, quint64(p.size)) << qPrintable(p.label);
        EXPECT_EQ(f.Folder, p.folder) << qPrintable(p.label);
        EXPECT_EQ(f.Group, QStringLiteral("Photos")) << qPrintable(p.label);
        // A file without a name text is named by its sector.
        const QString name = p.name.isEmpty() ? QStringLiteral("%1.%2").arg(sector).arg(p.folder) : p.name;
        EXPECT_EQ(f.Name.toStdString(), name.toStdString()) << qPrintable(p.label);
    }
    // Anything else found is a JPEG preview inside one of the files.
    for (const Find &f : finds) {
        const qint64 at = f.Id * 512;
        const bool placedHere = std::any_of(placed.begin(), placed.end(), [&](const Placed &p) { return p.offset == at; });
        if (placedHere)
            continue;
        const bool inside = std::any_of(placed.begin(), placed.end(),
                                        [&](const Placed &p) { return at > p.offset && at < p.offset + p.size; });
        EXPECT_TRUE(inside && f.Folder == QLatin1String("JPEG")) << qPrintable(f.Name) << " at " << at;
    }
}
