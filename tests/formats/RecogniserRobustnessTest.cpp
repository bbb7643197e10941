#include "AudioFileBuilders.h"
#include "AudioTestFiles.h"
#include "MemoryDevice.h"
#include "RawFileBuilders.h"
#include "ImageBuilders.h"
#include "ImageSamples.h"

#include <QDir>

#include <gtest/gtest.h>

#include <random>
#include <vector>

// Every recogniser of this build over damaged copies of the real files and of
// the built audio, camera-RAW and image files: cut short, bytes overwritten, length and offset
// fields set to extremes. Each run must end (the test would hang otherwise),
// stay inside its buffers (the sanitizers watch) and leave a record with only
// its own fields written.
namespace {

const char *const kFiles[] = {"media/photo_exif.jpg", "media/photo_jfif_exif.jpg", "media/photo_plain.jpg",
                              "media/picture.png",    "media/picture_late_text.png", "media/picture.gif",
                              "media/picture.bmp",    "media/picture_le.tif",        "media/picture_be.tif",
                              // Still images and documents.
                              "images/picture.tga", "images/picture_grey.tga", "images/picture.pgm",
                              "images/picture_16bit.pgm", "images/picture.jp2", "images/picture_raw.psd",
                              "images/picture_rle.psd", "images/drawing.eps", "images/drawing_preview.eps",
                              "images/page.djvu", "images/document.djvu", "images/picture.iff"};

const int kWave64 = 74;

void CheckRecord(const Parsed &p, int typeId, const char *what, quint64 deviceBytes)
{
    const tagNTDIR &r = p.record;
    EXPECT_LE(r.DateText.size(), tagNTDIR::MaxDateTextBytes) << what;
    EXPECT_LT(p.info.size(), 1024) << what;
    EXPECT_EQ(r.Location, 0u) << what;
    EXPECT_EQ(r.Flags, 0) << what;
    EXPECT_TRUE(r.Name.isEmpty()) << what;
    if (p.ok) {
        // A camera file holds no more than its kind can, previews included;
        // a Wave64 file (64-bit lengths) ends with the device; the others
        // have 32-bit offsets and lengths, some counted from a maker note's
        // base.
        const quint64 kindMax = ParserTable::MaxFileBytes(typeId);
        const quint64 bound = kindMax != 0 ? kindMax : typeId == kWave64 ? deviceBytes : quint64(1) << 34;
        EXPECT_LE(r.Size, bound) << what << " type " << typeId;
        if (kindMax != 0) {
            EXPECT_LE(r.Preview1Offset + r.Preview1Length, kindMax) << what << " type " << typeId;
            EXPECT_LE(r.Preview2Offset + r.Preview2Length, kindMax) << what << " type " << typeId;
        }
    }
    if (!p.ok) {
        EXPECT_EQ(p.skip, 0) << what << " type " << typeId;
    }
}

// Every type id the table has a recogniser for, so a recogniser is fuzzed
// from the day it is registered.
const std::vector<int> &RegisteredTypes()
{
    static const std::vector<int> ids = [] {
        std::vector<int> out;
        for (int id = 0; id < ParserTable::BuiltInTypeCount; ++id)
            if (ParserTable::HasParser(id))
                out.push_back(id);
        return out;
    }();
    return ids;
}

void RunAll(const QByteArray &bytes, const char *what)
{
    for (int typeId : RegisteredTypes()) {
        MemoryDevice d;
        d.bytes = bytes;
        const Parsed p = ParseWith(typeId, d);
        CheckRecord(p, typeId, what, quint64(bytes.size()));
    }
}

// The built camera-RAW files and, when they are there, the real samples.
QList<QPair<QString, QByteArray>> CameraRawFiles()
{
    QList<QPair<QString, QByteArray>> files;
    for (const rawfiles::Built &f : rawfiles::All())
        files.append({f.label, f.bytes});
    if (samplesDir().isEmpty())
        return files;
    const QDir dir(samplesDir());
    for (const QString &name : dir.entryList({QStringLiteral("*.cr2"), QStringLiteral("*.crw"),
                                              QStringLiteral("*.dng"), QStringLiteral("*.raf"),
                                              QStringLiteral("*.mrw"), QStringLiteral("*.nef"),
                                              QStringLiteral("*.rw2"), QStringLiteral("*.x3f")})) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            files.append({name, f.readAll()});
    }
    return files;
}

// Copies with 1 to 4 edits: a byte, or four bytes set to an extreme value in
// either order, mostly in the first `hot` bytes where the structure sits.
QByteArray Mutated(const QByteArray &file, std::mt19937 &gen, int hot)
{
    static const quint32 extremes[] = {0, 1, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    QByteArray copy = file;
    const int edits = 1 + int(gen() % 4);
    for (int e = 0; e < edits; ++e) {
        const int span = (gen() % 3 == 0) ? int(copy.size()) : hot;
        const int at = int(gen() % quint32(qMax(1, span - 4)));
        if (gen() % 2) {
            const quint32 v = extremes[gen() % 8];
            for (int k = 0; k < 4; ++k)
                copy[at + k] = char(v >> (8 * (gen() % 2 ? k : 3 - k)));
        } else {
            copy[at] = char(gen());
        }
    }
    return copy;
}

// The audio files ffmpeg and sox wrote, the built ones and, when they are
// there, the real samples.
QList<QPair<QByteArray, QByteArray>> AudioFiles()
{
    using namespace audiofiles;
    QList<QPair<QByteArray, QByteArray>> files;
    for (const char *name : {"song_frames.mp3", "song_xing.mp3", "tune.mp2", "tune_info.wav", "tune_fact.wav",
                             "tune.w64", "tune_pcm.caf", "tune_alac.caf", "tune.au", "tune.aiff", "tune.aifc",
                             "tune.ogg", "tune.spx"})
        files.append({name, AudioFixture(name)});
    files.append({"midi", Midi({MidiTrack("Tempo"), MidiTrack("Piano")})});
    files.append({"realaudio", RealAudio4(300, 80)});
    files.append({"amr", Amr(0x3C, 32, 60)});
    files.append({"amr-wb", Amr(0x44, 61, 40, true)});
    files.append({"dss", Dss(6)});
    files.append({"sound bank", SoundBank({700, 300, 900})});
    files.append({"nra", NraChunk("GULP", 40) + NraChunk("GEPM", 300) + NraBust(60)});
    files.append({"mp2 with tags", MpegFrames(0xFFFD40C4, 208, 12) + ApeTag("Title") + Id3v1("Title")});
    files.append({"caf", Caf(CafChunk("desc", Payload(32)) + CafPakt(88200) + CafChunk("data", Payload(900)))});
    files.append({"wav", Wave(InfoList({{"IART", "Artist"}, {"IPRD", "Album"}}) + RiffChunk("data", Payload(800)),
                              8000)});
    for (const char *name : {"AIFF.aif", "MP3.mp3", "Olympus.dss", "RIFF.wav", "Real.ra", "Vorbis.ogg"}) {
        const QByteArray sample = SampleFile(name);
        if (!sample.isEmpty())
            files.append({name, sample});
    }
    return files;
}

// `rounds` copies of `file` with one to four edits each, mostly in its first
// kilobytes where the structure sits: a byte set at random, or four bytes
// set to an extreme length in either byte order.
void MutateAndRunAll(const QByteArray &file, const char *what, std::mt19937 &gen, int rounds)
{
    const quint32 extremes[] = {0, 1, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    const int hot = qMin<int>(file.size(), 2048);
    for (int round = 0; round < rounds; ++round) {
        QByteArray copy = file;
        const int edits = 1 + int(gen() % 4);
        for (int e = 0; e < edits; ++e) {
            const int span = (gen() % 3 == 0) ? int(copy.size()) : hot;
            const int at = int(gen() % quint32(qMax(1, span - 4)));
            if (gen() % 2) {
                const quint32 v = extremes[gen() % 8];
                for (int k = 0; k < 4; ++k)
                    copy[at + k] = char(v >> (8 * (gen() % 2 ? k : 3 - k)));
            } else {
                copy[at] = char(gen());
            }
        }
        RunAll(copy + Filler(2048, unsigned(round)), what);
    }
}

} // namespace

TEST(RecogniserRobustness, TruncatedCopies)
{
    ASSERT_GE(RegisteredTypes().size(), 6u) << "JPEG, TIFF (two ids), BMP, GIF and PNG at least";
    for (const char *name : kFiles) {
        const QByteArray file = ReadFixture(QString::fromLatin1(name));
        ASSERT_FALSE(file.isEmpty()) << name;
        for (int i = 1; i <= 24; ++i)
            RunAll(file.left(file.size() * i / 25), name);
    }
}

TEST(RecogniserRobustness, MutatedCopies)
{
    std::mt19937 gen(20210615);
    for (const char *name : kFiles) {
        const QByteArray file = ReadFixture(QString::fromLatin1(name));
        ASSERT_FALSE(file.isEmpty()) << name;
        // Most structure sits in the first kilobytes; mutate there more often.
        const int hot = qMin<int>(file.size(), 2048);
        for (int round = 0; round < 150; ++round)
            RunAll(Mutated(file, gen, hot) + Filler(2048, unsigned(round)), name);
    }
}

TEST(RecogniserRobustness, AudioCopies)
{
    std::mt19937 gen(20100105);
    for (const auto &[label, file] : AudioFiles()) {
        ASSERT_FALSE(file.isEmpty()) << label.constData();
        for (int i = 1; i <= 8; ++i)
            RunAll(file.left(file.size() * i / 9), label.constData());
        const int hot = qMin<int>(file.size(), 2048);
        for (int round = 0; round < 60; ++round)
            RunAll(Mutated(file, gen, hot) + Filler(1024, unsigned(round)), label.constData());
    }
}

TEST(RecogniserRobustness, CameraRawCopies)
{
    std::mt19937 gen(20240229);
    for (const auto &[label, file] : CameraRawFiles()) {
        const QByteArray what = label.toUtf8();
        for (int i = 1; i <= 8; ++i)
            RunAll(file.left(file.size() * i / 9), what.constData());
        // The directories, maker notes and headers sit in the first 2 KiB of
        // the built files; the real samples spread theirs wider.
        const int hot = qMin<int>(file.size(), 4096);
        for (int round = 0; round < 100; ++round)
            RunAll(Mutated(file, gen, hot), what.constData());
    }
}

// The files of the formats no tool here writes, as the builders make them:
// cut short and mutated.
TEST(RecogniserRobustness, BuiltFilesCutAndMutated)
{
    using namespace ImageBuilders;
    const QByteArray ajp = AjpHeader() + AjpRecord("Width") + AjpRecord("Image", "garden.jpg") + AjpRecord("Inter")
        + QByteArray(712, '\0');
    const struct { const char *name; QByteArray bytes; } built[] = {
        {"QuickTime PICT", QuickTimePict(QByteArray(3000, '\xAB'))},
        {"RPS2 form", RpsForm(2000)},
        {"Paint Shop Pro", PspHeader(7) + PspBlock(0, 100) + PspBlock(1, 700) + PspBlock(2, 40)},
        {"Paint Shop Pro 3", PspHeader(3) + PspBlock(0, 300, true) + PspBlock(1, 20, true)},
        {"AJP", ajp},
        {"InDesign", InddDocument(3, InddObject(QByteArray(900, 'x')) + InddObject(QByteArray(60, 'y')))},
    };
    std::mt19937 gen(20261213);
    for (const auto &b : built) {
        for (int i = 1; i <= 12; ++i)
            RunAll(b.bytes.left(b.bytes.size() * i / 13), b.name);
        MutateAndRunAll(b.bytes, b.name, gen, 150);
    }
}

// The stripped real files of the formats no tool here writes, mutated the
// same way.
TEST(RecogniserRobustness, MutatedSamples)
{
    std::mt19937 gen(20240301);
    for (const char *name : {"InDesign.indd", "PSP.psp", "Photoshop.psd", "PostScript.eps", "Jpeg2000.jp2",
                             "DjVu.djvu", "PICT.pict"}) {
        const QByteArray file = SampleBytes(QString::fromLatin1(name));
        if (file.isEmpty())
            GTEST_SKIP() << "no shared samples";
        for (int round = 0; round < 60; ++round) {
            QByteArray copy = file.left(int(gen() % quint32(file.size())) + 1);
            for (int e = 0; e < 3; ++e)
                copy[int(gen() % quint32(copy.size()))] = char(gen());
            RunAll(copy + Filler(1024, unsigned(round)), name);
        }
    }
}
