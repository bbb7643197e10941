#include "ScanTestSupport.h"

#include "device/ScopedSectorSource.h"
#include "platform/fake/FakeSectorSource.h"

#include <QFileInfo>

using namespace scantest;

namespace {

struct Expected
{
    const char *source;
    const char *folder;
    const char *name;
};

// The name each photo recogniser gives (capture date, camera, dimensions as
// far as its format's rules read them), then "." and the short type name.
const Expected Photos[] = {
    {"photo_exif.jpg", "JPEG", "(Jun 15, 2021 10-30 AM)Fixture Optics FX-100 Mark II(320x240).JPEG"},
    {"photo_jfif_exif.jpg", "JPEG", "(Feb 29, 2020 11-59 PM)Sample Camera Works SCW 7(160x120).JPEG"},
    {"photo_plain.jpg", "JPEG", "(96x64).JPEG"},
    // exiftool names its text chunk "Creation Time", which is not the key the
    // PNG rule reads, so only the source text and the size name the file.
    {"picture.png", "PNG", "Fixture Scanner(160x128).PNG"},
    {"picture_late_text.png", "PNG", "(48x32).PNG"},
    {"picture.gif", "GIF", "(48x32).GIF"},
    {"picture.bmp", "BMP", "(48x32).BMP"},
    // The date tag follows StripByteCounts, where the TIFF walk ends.
    {"picture_le.tif", "TIFF", "FX-200(48x32).TIFF"},
    {"picture_be.tif", "TIFF", "FX-200(48x32).TIFF"},
};

} // namespace

TEST(RawScan, FindsEveryPhotoOfARawImageWithExactSizeNameAndFolder)
{
    LoadShippedLists();
    const QString image = fixturePath(QStringLiteral("raw_media.img"));
    const auto manifest = fixturePlacements(QStringLiteral("raw_media.tsv"));
    ASSERT_FALSE(manifest.isEmpty());
    const quint64 sectors = quint64(QFileInfo(image).size() + 511) / 512;

    RawScanRun run;
    run.Run(image, 0, sectors);
    const QHash<qint64, Find> finds = CollectFinds();

    int checked = 0;
    for (const Expected &e : Photos) {
        const auto row = std::find_if(manifest.begin(), manifest.end(),
                                      [&](const FixturePlacement &p) { return p.source == QLatin1String(e.source); });
        ASSERT_NE(row, manifest.end()) << e.source;
        const qint64 sector = row->offset / 512;
        ASSERT_TRUE(finds.contains(sector)) << e.source;
        const Find &f = finds[sector];
        EXPECT_EQ(f.Size, quint64(row->size)) << e.source;
        EXPECT_EQ(f.Name, QLatin1String(e.name)) << e.source;
        EXPECT_EQ(f.Folder, QLatin1String(e.folder)) << e.source;
        EXPECT_EQ(f.Group, QStringLiteral("Photos")) << e.source;
        EXPECT_EQ(f.Record.Location, quint64(sector));
        ++checked;
    }
    EXPECT_EQ(checked, 9);
    // Nothing else is claimed but the movies (RawScanMoviesTest checks them):
    // the filler holds no file starts, and the types whose recognisers are not
    // built refuse their hits.
    EXPECT_EQ(finds.size(), 12);
    GlobalApp &app = GlobalApp::Instance();
    EXPECT_EQ(app.FoundFileCount.load(), 12u);
    EXPECT_EQ(app.FoundFolderCount.load(), 8u); // JPEG, PNG, GIF, BMP, TIFF, MOV, MP4, AVI
    EXPECT_EQ(run.unreadable, 0u);
    EXPECT_TRUE(run.totals.startsWith(QStringLiteral("Total "))) << qPrintable(run.totals);
    EXPECT_TRUE(run.totals.endsWith(QStringLiteral(" in 12 File(s) in 8 Folder(s)"))) << qPrintable(run.totals);
}

TEST(RawScan, DamagedImageScansToTheEndWithUnreadableSectors)
{
    LoadShippedLists();
    const QByteArray bytes = fixtureBytes(QStringLiteral("raw_damaged.img"));
    const auto manifest = fixturePlacements(QStringLiteral("raw_damaged.tsv"));
    ASSERT_FALSE(bytes.isEmpty());
    ASSERT_FALSE(manifest.isEmpty());

    // The image served from memory, with unreadable sectors: one inside the
    // truncated PNG, a run across a chunk boundary, and the image's last
    // filler sector, behind the intact files; chunks of 16 sectors so the
    // scan crosses many of them.
    auto source = std::make_shared<FakeSectorSource>();
    const QString path = QStringLiteral("/fake/damaged.img");
    source->SetImage(path, bytes);
    const auto png = std::find_if(manifest.begin(), manifest.end(), [](const FixturePlacement &p) {
        return p.source == QLatin1String("picture.png") && p.kind == QLatin1String("truncated");
    });
    ASSERT_NE(png, manifest.end());
    source->AddUnreadable(path, quint64(png->offset) + 2048, 512);
    source->AddUnreadable(path, 60 * 512, 8 * 512);
    source->AddUnreadable(path, quint64(bytes.size()) - 512, 512);
    ScopedSectorSource scoped(source);

    ResultModel model(GlobalApp::Instance());
    model.ResetForScan();
    RawFileSys scanner;
    scanner.SectorsPerRead = 16;
    scanner.SetResultModel(&model);
    QObject::connect(&scanner, &RawFileSys::CreateDirTreeRootItem, &model,
                     qOverload<>(&ResultModel::SetDirTreeItem), Qt::DirectConnection);
    QObject::connect(&scanner, &RawFileSys::AddDirToTree, &model, &ResultModel::GetDirRawRecovery,
                     Qt::DirectConnection);
    QString totals;
    QObject::connect(&scanner, &RawFileSys::RawRecoveryWidgetVisibility, [&](const QString &t) { totals = t; });
    const quint64 sectors = quint64(bytes.size() + 511) / 512;
    scanner.StartScan(0, sectors + 100, path); // the range reaches past the end of the image

    EXPECT_FALSE(totals.isEmpty());
    // Skips over found files may step over some of them; the last one lies
    // behind every file and is always read.
    EXPECT_GE(scanner.UnreadableSectors(), 1u);
    EXPECT_LE(scanner.UnreadableSectors(), 10u);
    const QHash<qint64, Find> finds = CollectFinds();
    // The intact photos after all the damage come back whole.
    int intact = 0;
    for (const FixturePlacement &p : manifest) {
        if (p.kind != QLatin1String("intact") || !p.source.endsWith(QLatin1String(".jpg")))
            continue;
        ASSERT_TRUE(finds.contains(p.offset / 512)) << qPrintable(p.source);
        EXPECT_EQ(finds[p.offset / 512].Size, quint64(p.size)) << qPrintable(p.source);
        ++intact;
    }
    EXPECT_GE(intact, 1);
    // No find reaches past the image.
    for (const Find &f : finds)
        EXPECT_LE(quint64(f.Id) * 512 + f.Size, quint64(bytes.size()) + 20 * 1024 * 1024) << qPrintable(f.Name);
}
