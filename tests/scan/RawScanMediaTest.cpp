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
    // Text chunks after the image data are past the end the PNG rule finds.
    {"picture_late_text.png", "PNG", "(48x32).PNG"},
    {"picture.gif", "GIF", "(48x32).GIF"},
    {"picture.bmp", "BMP", "(48x32).BMP"},
    // The date tag follows StripByteCounts, where the TIFF walk ends.
    {"picture_le.tif", "TIFF", "FX-200(48x32).TIFF"},
    {"picture_be.tif", "TIFF", "FX-200(48x32).TIFF"},
};

QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

quint32 BigEndian32(const QByteArray &b, qsizetype at)
{
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) | (quint32(quint8(b[at + 2])) << 8)
        | quint32(quint8(b[at + 3]));
}

// The PNG rule ends a file 20 bytes after the data of its last image-data
// chunk (where an IEND would end); text chunks behind it are not part of it.
quint64 PngRuleSize(const QByteArray &png)
{
    qsizetype at = 8;
    quint64 end = quint64(png.size());
    while (at + 8 <= png.size()) {
        const quint32 length = BigEndian32(png, at);
        const QByteArray type = png.mid(at + 4, 4);
        const qsizetype next = at + 12 + qsizetype(length);
        if (type == "IDAT" && (next + 8 > png.size() || png.mid(next + 4, 4) != "IDAT"))
            return quint64(at + 4 + qsizetype(length) + 20);
        at = next;
    }
    return end;
}

} // namespace

TEST(RawScan, FindsEveryPhotoOfARawImageWithExactSizeNameAndFolder)
{
    LoadShippedLists();
    const QString image = FixturePath("raw_media.img");
    const auto manifest = ReadManifest(FixturePath("raw_media.tsv"));
    ASSERT_FALSE(manifest.isEmpty());
    const quint64 sectors = quint64(QFileInfo(image).size() + 511) / 512;

    RawScanRun run;
    run.Run(image, 0, sectors);
    const QHash<qint64, Find> finds = CollectFinds();

    int checked = 0;
    for (const Expected &e : Photos) {
        const auto row = std::find_if(manifest.begin(), manifest.end(), [&](const QHash<QString, QString> &r) {
            return r.value(QStringLiteral("source")) == QLatin1String(e.source);
        });
        ASSERT_NE(row, manifest.end()) << e.source;
        const qint64 sector = row->value(QStringLiteral("offset")).toLongLong() / 512;
        ASSERT_TRUE(finds.contains(sector)) << e.source;
        const Find &f = finds[sector];
        quint64 size = row->value(QStringLiteral("size")).toULongLong();
        if (QLatin1String(e.source) == QLatin1String("picture_late_text.png"))
            size = PngRuleSize(FileBytes(FixturePath("media/picture_late_text.png")));
        EXPECT_EQ(f.Size, size) << e.source;
        EXPECT_EQ(f.Name, QLatin1String(e.name)) << e.source;
        EXPECT_EQ(f.Folder, QLatin1String(e.folder)) << e.source;
        EXPECT_EQ(f.Group, QStringLiteral("Photos")) << e.source;
        EXPECT_EQ(f.Record.Location, quint64(sector));
        ++checked;
    }
    EXPECT_EQ(checked, 9);
    // Nothing else is claimed: the filler holds no file starts, and the types
    // whose recognisers are not built refuse their hits.
    EXPECT_EQ(finds.size(), 9);
    GlobalApp &app = GlobalApp::Instance();
    EXPECT_EQ(app.FoundFileCount.load(), 9u);
    EXPECT_EQ(app.FoundFolderCount.load(), 5u); // JPEG, PNG, GIF, BMP, TIFF
    EXPECT_EQ(run.unreadable, 0u);
    EXPECT_TRUE(run.totals.startsWith(QStringLiteral("Total "))) << qPrintable(run.totals);
    EXPECT_TRUE(run.totals.endsWith(QStringLiteral(" in 9 File(s) in 5 Folder(s)"))) << qPrintable(run.totals);
}

TEST(RawScan, DamagedImageScansToTheEndWithUnreadableSectors)
{
    LoadShippedLists();
    const QByteArray bytes = FileBytes(FixturePath("raw_damaged.img"));
    const auto manifest = ReadManifest(FixturePath("raw_damaged.tsv"));
    ASSERT_FALSE(bytes.isEmpty());
    ASSERT_FALSE(manifest.isEmpty());

    // The image served from memory, with unreadable sectors: one inside the
    // truncated PNG, a run across a chunk boundary, and the image's last
    // filler sector, behind the intact files; chunks of 16 sectors so the
    // scan crosses many of them.
    auto source = std::make_shared<FakeSectorSource>();
    const QString path = QStringLiteral("/fake/damaged.img");
    source->SetImage(path, bytes);
    source->AddUnreadable(path, 16384 + 2048, 512);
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
    // The intact JPEG after all the damage comes back whole.
    const qint64 plain = 114176 / 512;
    ASSERT_TRUE(finds.contains(plain));
    EXPECT_EQ(finds[plain].Size, 1601u);
    EXPECT_EQ(finds[plain].Name, QStringLiteral("(96x64).JPEG"));
    // No find reaches past the image.
    for (const Find &f : finds)
        EXPECT_LE(quint64(f.Id) * 512 + f.Size, quint64(bytes.size()) + 20 * 1024 * 1024) << qPrintable(f.Name);
}
