// Raw scans of audio files: the real files ffmpeg and sox wrote, laid out
// in an image with filler between them, and the built files of the kinds no
// tool writes, planted in a device held in memory.
#include "AudioFileBuilders.h"
#include "FakeScanDevice.h"
#include "ScanTestSupport.h"

#include "device/ScopedSectorSource.h"

#include <QFileInfo>

#include <random>

using namespace scantest;

namespace {

struct Expected
{
    const char *source;
    const char *folder;
    const char *name; // "%1" stands for the start sector
};

// The name each recogniser gives, then "." and the short type name.
const Expected Audio[] = {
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

} // namespace

TEST(RawScanAudio, FindsEveryAudioFileWithExactSizeNameAndFolder)
{
    LoadShippedLists();
    const QString image = fixturePath(QStringLiteral("raw_audio.img"));
    const auto manifest = fixturePlacements(QStringLiteral("raw_audio.tsv"));
    ASSERT_EQ(manifest.size(), qsizetype(std::size(Audio)));
    const quint64 sectors = quint64(QFileInfo(image).size() + 511) / 512;

    RawScanRun run;
    run.Run(image, 0, sectors);
    const QHash<qint64, Find> finds = CollectFinds();

    for (const Expected &e : Audio) {
        const auto row = std::find_if(manifest.begin(), manifest.end(),
                                      [&](const FixturePlacement &p) { return p.source == QLatin1String(e.source); });
        ASSERT_NE(row, manifest.end()) << e.source;
        const qint64 sector = row->offset / 512;
        ASSERT_TRUE(finds.contains(sector)) << e.source;
        const Find &f = finds[sector];
        EXPECT_EQ(f.Size, quint64(row->size)) << e.source;
        EXPECT_EQ(f.Name, QString::fromLatin1(e.name).arg(sector)) << e.source;
        EXPECT_EQ(f.Folder, QLatin1String(e.folder)) << e.source;
        EXPECT_EQ(f.Group, QStringLiteral("Audio")) << e.source;
    }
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
        EXPECT_EQ(finds[s].Name, QString::fromLatin1(p.name).arg(s)) << p.what;
        EXPECT_EQ(finds[s].Folder, QLatin1String(p.folder)) << p.what;
        EXPECT_EQ(finds[s].Group, QStringLiteral("Audio")) << p.what;
    }
    EXPECT_EQ(finds.size(), files.size());
}
