#include "ImageBuilders.h"
#include "ImageSamples.h"

#include <gtest/gtest.h>

#include <random>

// Every recogniser of this build over damaged copies of the real files: cut
// short, bytes overwritten, length and offset fields set to extremes. Each run
// must end (the test would hang otherwise), stay inside its buffers (the
// sanitizers watch) and leave a record with only its own fields written.
namespace {

const char *const kFiles[] = {"media/photo_exif.jpg", "media/photo_jfif_exif.jpg", "media/photo_plain.jpg",
                              "media/picture.png",    "media/picture_late_text.png", "media/picture.gif",
                              "media/picture.bmp",    "media/picture_le.tif",        "media/picture_be.tif",
                              // Still images and documents.
                              "images/picture.tga", "images/picture_grey.tga", "images/picture.pgm",
                              "images/picture_16bit.pgm", "images/picture.jp2", "images/picture_raw.psd",
                              "images/picture_rle.psd", "images/drawing.eps", "images/drawing_preview.eps",
                              "images/page.djvu", "images/document.djvu", "images/picture.iff"};

void CheckRecord(const Parsed &p, int typeId, const char *what)
{
    const tagNTDIR &r = p.record;
    EXPECT_LE(r.DateText.size(), tagNTDIR::MaxDateTextBytes) << what;
    EXPECT_LT(p.info.size(), 1024) << what;
    EXPECT_EQ(r.Location, 0u) << what;
    EXPECT_EQ(r.Flags, 0) << what;
    EXPECT_TRUE(r.Name.isEmpty()) << what;
    if (p.ok) {
        EXPECT_LT(r.Size, quint64(1) << 33) << what << " type " << typeId;
    }
    if (!p.ok) {
        EXPECT_EQ(p.skip, 0) << what << " type " << typeId;
    }
}

void RunAll(const QByteArray &bytes, const char *what)
{
    for (int typeId = 0; typeId < ParserTable::BuiltInTypeCount; ++typeId) {
        if (!ParserTable::HasParser(typeId))
            continue;
        MemoryDevice d;
        d.bytes = bytes;
        const Parsed p = ParseWith(typeId, d);
        CheckRecord(p, typeId, what);
    }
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
        MutateAndRunAll(file, name, gen, 150);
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
