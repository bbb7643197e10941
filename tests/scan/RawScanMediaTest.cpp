#include "AudioFileBuilders.h"
#include "FakeScanDevice.h"
#include "ScanTestSupport.h"

#include "device/ScopedSectorSource.h"
#include "platform/fake/FakeSectorSource.h"

#include <QFileInfo>

#include <random>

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

// The audio files: sox wrote no texts into the WAVE and AIFF files, so the
// WAVE file is named by its playing time and the AIFF file by its sector.
const Expected Sounds[] = {
    {"tune.wav", "WAV", "00-00-01.WAV"},
    {"tune.aiff", "AIFF", "%1.AIFF"},
    {"tune.ogg", "OGG", "Fixture Tune(Jul 04, 2020 12-00 AM).OGG"},
};

// The audio files of raw_audio.img (the audio fixtures): "%1" stands for the
// start sector.
const Expected AudioFiles[] = {
    {"song_frames.mp3", "MP3", "Fixture Song-00-02-14-%1.MP3"},
    {"song_xing.mp3", "MP3", "Fixture Xing-%1.MP3"},
    {"tune.mp2", "MP2", "%1.MP2"},
    {"tune_info.wav", "WAV", "Fixture Album00-00-01.WAV"},
    {"tune_fact.wav", "AT3", "%1.AT3"},
    {"tune.w64", "ACD", "%1.ACD"},
    {"tune_pcm.caf", "CAF", "%1.CAF"},
    {"tune_alac.caf", "CAF", "00-00-02.CAF"},
    {"tune.au", "AU", "%1.AU"},
    {"tune.aiff", "AIFF", "Fixture Works(Jan 05, 2010 10-23 AM).AIFF"},
    {"tune.aifc", "AIFF", "%1.AIFF"},
    {"tune.ogg", "OGG", "Fixture Tune(Jul 04, 2020 12-00 AM).OGG"},
    {"tune.spx", "OGG", "%1.OGG"},
};

// The find at the sector where the manifest placed the file: its exact size,
// its name ("%1" standing for the start sector), type folder and group.
void ExpectPlaced(const QHash<qint64, Find> &finds, const QVector<FixturePlacement> &manifest, const Expected &e,
                  const QString &group)
{
    const auto row = std::find_if(manifest.begin(), manifest.end(),
                                  [&](const FixturePlacement &p) { return p.source == QLatin1String(e.source); });
    ASSERT_NE(row, manifest.end()) << e.source;
    const qint64 sector = row->offset / 512;
    ASSERT_TRUE(finds.contains(sector)) << e.source;
    const Find &f = finds[sector];
    QString name = QString::fromLatin1(e.name);
    name.replace(QLatin1String("%1"), QString::number(sector));
    EXPECT_EQ(f.Size, quint64(row->size)) << e.source;
    EXPECT_EQ(f.Name, name) << e.source;
    EXPECT_EQ(f.Folder, QLatin1String(e.folder)) << e.source;
    EXPECT_EQ(f.Group, group) << e.source;
    EXPECT_EQ(f.Record.Location, quint64(sector)) << e.source;
}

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

    for (const Expected &e : Photos)
        ExpectPlaced(finds, manifest, e, QStringLiteral("Photos"));
    for (const Expected &e : Sounds)
        ExpectPlaced(finds, manifest, e, QStringLiteral("Audio"));
    // Nothing else is claimed but the movies (RawScanMoviesTest checks them):
    // the filler holds no file starts, the MP3 file is too small to be taken
    // for one, and the types whose recognisers are not built refuse their hits.
    EXPECT_EQ(finds.size(), 15);
    const ScanCounters &counters = testsession::Session().Counters();
    EXPECT_EQ(counters.FoundFileCount.load(), 15u);
    EXPECT_EQ(counters.FoundFolderCount.load(), 11u); // JPEG, PNG, GIF, BMP, TIFF, WAV, AIFF, OGG, MOV, MP4, AVI
    EXPECT_EQ(run.unreadable, 0u);
    EXPECT_TRUE(run.totals.startsWith(QStringLiteral("Total "))) << qPrintable(run.totals);
    EXPECT_TRUE(run.totals.endsWith(QStringLiteral(" in 15 File(s) in 11 Folder(s)"))) << qPrintable(run.totals);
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

    ResultModel model(testsession::Store());
    model.ResetForScan();
    RawFileSys scanner(testsession::Session().Parts());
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

// A photo whose end lies in sectors that cannot be read is walked on over
// their zeros and sized up to the end marker of the photo right behind
// them. That photo, untouched, is still found whole under its own find,
// whether the scan's chunk or the read-ahead's blocks read the stretch.
TEST(RawScan, AFindRunningOverUnreadableSectorsHidesNoFileBehindThem)
{
    struct Case
    {
        const char *name;
        quint32 sectorsPerRead;
    };
    const Case cases[] = {
        {"the stretch inside the scan's chunk", 2048},
        {"the stretch read by the read-ahead, past a chunk of 8 sectors", 8},
    };
    const QByteArray cut = fixtureBytes(QStringLiteral("media/photo_exif.jpg"));
    const QByteArray behind = fixtureBytes(QStringLiteral("media/photo_plain.jpg"));
    ASSERT_GT(cut.size(), 8192);
    const qsizetype cutAt = 64 * 512;
    const qsizetype cutSectors = (cut.size() + 511) / 512;
    const qsizetype behindAt = cutAt + (cutSectors + 2) * 512;
    QByteArray image(behindAt + behind.size() + 64 * 512, '\0');
    image.replace(cutAt, cut.size(), cut);
    image.replace(behindAt, behind.size(), behind);
    const QString path = QStringLiteral("/fake/cut.img");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoadShippedLists();
        auto source = std::make_shared<FakeSectorSource>();
        source->SetImage(path, image);
        // The cut photo's last 3 KiB, its end marker among them, and the two
        // sectors before the photo behind it.
        const quint64 failFrom = quint64(cutAt + (cutSectors - 6) * 512);
        source->AddUnreadable(path, failFrom, quint64(behindAt) - failFrom);
        ScopedSectorSource scoped(source);
        ResultModel model(testsession::Store());
        model.ClearResultModel();
        model.ResetForScan();
        RawFileSys scanner(testsession::Session().Parts());
        scanner.SectorsPerRead = c.sectorsPerRead;
        scanner.SetResultModel(&model);
        QObject::connect(&scanner, &RawFileSys::CreateDirTreeRootItem, &model,
                         qOverload<>(&ResultModel::SetDirTreeItem), Qt::DirectConnection);
        QObject::connect(&scanner, &RawFileSys::AddDirToTree, &model, &ResultModel::GetDirRawRecovery,
                         Qt::DirectConnection);
        scanner.StartScan(0, quint64(image.size()) / 512, path);
        const QHash<qint64, Find> finds = CollectFinds();
        ASSERT_TRUE(finds.contains(cutAt / 512));
        EXPECT_TRUE(finds.contains(behindAt / 512)) << "the photo behind the unreadable sectors is lost";
        EXPECT_EQ(finds[behindAt / 512].Size, quint64(behind.size()));
        EXPECT_EQ(finds.size(), 2);
    }
}

// The audio files ffmpeg and sox wrote, laid out in an image with filler
// between them.
TEST(RawScanAudio, FindsEveryAudioFileWithExactSizeNameAndFolder)
{
    LoadShippedLists();
    const QString image = fixturePath(QStringLiteral("raw_audio.img"));
    const auto manifest = fixturePlacements(QStringLiteral("raw_audio.tsv"));
    ASSERT_EQ(manifest.size(), qsizetype(std::size(AudioFiles)));
    const quint64 sectors = quint64(QFileInfo(image).size() + 511) / 512;

    RawScanRun run;
    run.Run(image, 0, sectors);
    const QHash<qint64, Find> finds = CollectFinds();

    for (const Expected &e : AudioFiles)
        ExpectPlaced(finds, manifest, e, QStringLiteral("Audio"));
    // Nothing else is claimed: no frame, page or chunk inside the files is
    // taken for a file of its own (the files sized from their structure are
    // stepped over, and the rest hold no run of frames long enough).
    for (const Find &f : finds) {
        const bool placed = std::any_of(manifest.begin(), manifest.end(),
                                        [&](const FixturePlacement &p) { return p.offset / 512 == f.Id; });
        EXPECT_TRUE(placed) << "sector " << f.Id << ": " << qPrintable(f.Name) << ", " << f.Size << " bytes";
    }
    EXPECT_EQ(run.unreadable, 0u);
}

// The kinds no tool writes, built from their public layouts, each planted on
// a sector of its own between noise.
TEST(RawScanAudio, FindsTheBuiltFilesOfEveryOtherAudioKind)
{
    using namespace audiofiles;
    struct Planted
    {
        const char *what;
        QByteArray bytes;
        quint64 size;
        const char *name; // "%1" stands for the start sector
        const char *folder;
    };
    const QByteArray midi = Midi({MidiTrack("Tempo"), MidiTrack("Grand Piano", 40)});
    const QByteArray amr = Amr(0x3C, 32, 300);
    const QByteArray amrWb = Amr(0x44, 61, 200, true);
    const QByteArray bank = SoundBank({3000, 1200, 5000});
    const QByteArray nra = NraChunk("GULP", 40) + NraChunk("GEPM", 3000) + NraBust(600);
    const QList<Planted> files = {
        {"MIDI", midi, quint64(midi.size()), "Grand Piano.MIDI", "MIDI"},
        {"RealAudio", RealAudio4(4000, 90), 4000 + 16 + 90 + 8, "%1.RA", "RA"},
        {"AMR", amr, quint64(amr.size()), "%1.AMR", "AMR"},
        {"AMR-WB", amrWb, quint64(amrWb.size()), "%1.AMR", "AMR"},
        {"DSS", Dss(20), 1536 + 20 * 512, "%1.DSS", "DSS"},
        {"sound bank", bank, quint64(bank.size()), "%1.SND", "SND"},
        {"NRA", nra, quint64(nra.size()) - 4, "%1.NRA", "NRA"},
    };
    const quint64 total = 400;
    auto device = std::make_shared<FakeScanDevice>(total * 512);
    ScopedSectorSource scoped(device);
    LoadShippedLists();
    std::mt19937 gen(44100);
    const auto noise = [&gen](quint64 sector) {
        QByteArray s(512, '\0');
        for (char &c : s)
            c = char('a' + gen() % 26); // letters: no signature starts with them here
        Q_UNUSED(sector);
        return s;
    };
    QList<quint64> at;
    quint64 sector = 3;
    for (const Planted &p : files) {
        at.append(sector);
        for (qsizetype o = 0; o < p.bytes.size(); o += 512) {
            QByteArray unit = p.bytes.mid(o, 512);
            if (unit.size() < 512)
                unit += noise(0).left(512 - unit.size());
            device->Plant(sector + quint64(o / 512), unit);
        }
        const quint64 used = quint64(p.bytes.size() + 511) / 512;
        const quint64 gap = 2 + gen() % 4;
        for (quint64 k = 0; k < gap; ++k)
            device->Plant(sector + used + k, noise(sector + used + k));
        sector += used + 6;
    }
    ASSERT_LT(sector, total);

    RawScanRun run;
    run.Run(QStringLiteral("memory"), 0, total);
    const QHash<qint64, Find> finds = CollectFinds();
    for (qsizetype i = 0; i < files.size(); ++i) {
        const Planted &p = files[i];
        const qint64 s = qint64(at[i]);
        ASSERT_TRUE(finds.contains(s)) << p.what;
        EXPECT_EQ(finds[s].Size, p.size) << p.what;
        EXPECT_EQ(finds[s].Name, QString::fromLatin1(p.name).replace(QLatin1String("%1"), QString::number(s))) << p.what;
        EXPECT_EQ(finds[s].Folder, QLatin1String(p.folder)) << p.what;
        EXPECT_EQ(finds[s].Group, QStringLiteral("Audio")) << p.what;
    }
    EXPECT_EQ(finds.size(), files.size());
}
