#include "MemoryDevice.h"
#include "Samples.h"

#include <QDir>

#include <gtest/gtest.h>

// Real camera files with their image data cut out: each is recognised as its
// type and named with its camera text and date. Their directories point past
// their cut ends, so sizes are only checked for staying sane.
namespace {

struct Sample
{
    const char *file;
    int typeId;
    const char *info; // the whole name text the recogniser must compose
};

const Sample kSamples[] = {
    {"Nikon.nef", 1, "(Aug 25, 2005 01-09 PM)NIKON CORPORATION NIKON D70(3040x2014)"},
    {"CanonRaw.cr2", 3, "(Aug 03, 2005 06-59 PM)Canon Canon EOS 350D DIGITAL(3456x2304)"},
    {"CanonRaw.crw", 2, "(3072x2048)"},
    {"DNG.dng", 50, "(Aug 03, 2005 06-59 PM)Canon Canon EOS 350D DIGITAL(3456x2304)"},
    {"FujiFilm.raf", 11, "(May 22, 2007 01-58 PM)FUJIFILM FinePix S5Pro  "},
    {"Minolta.mrw", 12, "(Nov 18, 2004 11-14 PM)Konica Minolta Camera, Inc.(3272x2456)"},
    {"Panasonic.rw2", 51, "(Aug 06, 2008 03-21 PM)Panasonic DMC-LX3(3724x2754)"},
    {"Sigma.x3f", 14, ""},
    {"SigmaDP2.x3f", 14, "(Nov 28, 2009 01-05 PM)SIGMA SIGMA DP2(2640x1760)"},
};

// The stripped samples (Samples.h).
QString SamplesDir()
{
    return samplesDir();
}

} // namespace

TEST(CameraRawSamples, RecognisedWithTheirCameraTextAndDate)
{
    if (SamplesDir().isEmpty())
        GTEST_SKIP() << "no sample files beside the project";
    for (const Sample &s : kSamples) {
        QFile f(SamplesDir() + QLatin1Char('/') + QLatin1String(s.file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << s.file;
        MemoryDevice d;
        d.bytes = f.readAll();
        const Parsed p = ParseWith(s.typeId, d);
        ASSERT_TRUE(p.ok) << s.file;
        EXPECT_EQ(p.info.toStdString(), std::string(s.info)) << s.file;
        EXPECT_GT(p.record.Size, 0u) << s.file;
        EXPECT_LT(p.record.Size, quint64(1) << 33) << s.file;
        // The previews lie inside the file as far as it was read.
        for (const auto &[offset, length] : {std::pair{p.record.Preview1Offset, p.record.Preview1Length},
                                             std::pair{p.record.Preview2Offset, p.record.Preview2Length}})
            EXPECT_LE(offset + length, qMax<quint64>(p.record.Size, quint64(d.bytes.size()))) << s.file;
    }
}

TEST(CameraRawSamples, TheSigmaDirectoriesGiveTheExactSize)
{
    // X3F keeps its closing directory whole in the cut files: their sizes are
    // exact.
    if (SamplesDir().isEmpty())
        GTEST_SKIP() << "no sample files beside the project";
    for (const char *name : {"Sigma.x3f", "SigmaDP2.x3f"}) {
        QFile f(SamplesDir() + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        MemoryDevice d;
        d.bytes = f.readAll();
        const Parsed p = ParseWith(14, d);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.record.Size, quint64(d.bytes.size())) << name;
    }
}
