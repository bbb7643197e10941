// A raw scan of an image that holds the shared samples of movie formats and
// the camcorder index, each on a sector boundary with filler between: each
// is found where it lies, filed under its own type, and sized inside the
// bytes that follow it (the samples have their media data cut out, so their
// own offsets often point past their end); the camcorder index, whole in
// its sample, at its exact length.

#include "ScanTestSupport.h"

#include "Samples.h"

#include <QTemporaryDir>

using namespace scantest;

namespace {

struct Sample
{
    const char *file;
    const char *folder;
    bool exact; // the sample is whole: its find has its length
};

const Sample kSamples[] = {
    {"DV.dv", "DV", false},       {"MXF.mxf", "MXF", false},   {"Matroska.mkv", "MKV", false},
    {"Real.rm", "RM", false},     {"M2TS.mts", "MTS", false},  {"MOI.moi", "MOI", true},
};

// Sectors of one repeated byte: no signature stands in them.
QByteArray Filler(int sectors)
{
    return QByteArray(sectors * 512, '\x5A');
}

} // namespace

TEST(RawScan, FindsTheSharedMovieSamplesEachUnderItsTypeAndInsideItsBytes)
{
    LoadShippedLists();
    QByteArray image = Filler(2);
    QList<qint64> offsets;
    for (const Sample &s : kSamples) {
        const QByteArray bytes = sampleBytes(QString::fromLatin1(s.file));
        ASSERT_FALSE(bytes.isEmpty()) << s.file << ": the shared samples are not there";
        offsets << image.size();
        image += bytes;
        if (image.size() % 512)
            image += QByteArray(512 - image.size() % 512, '\x5A');
        image += Filler(4);
    }
    RawScanRun run;
    ASSERT_NO_FATAL_FAILURE(run.RunOn(image));
    // A raw find's id is its first sector.
    const QHash<qint64, Find> bySector = CollectFinds();

    for (int i = 0; i < offsets.size(); ++i) {
        const Sample &s = kSamples[i];
        SCOPED_TRACE(s.file);
        const qint64 sector = offsets[i] / 512;
        ASSERT_TRUE(bySector.contains(sector)) << "no find at sector " << sector;
        const Find &f = bySector[sector];
        EXPECT_EQ(f.Folder, QString::fromLatin1(s.folder));
        EXPECT_EQ(f.Group, QStringLiteral("Video"));
        EXPECT_GT(f.Size, 0u);
        EXPECT_LE(f.Size, quint64(image.size() - offsets[i]));
        if (s.exact) {
            EXPECT_EQ(f.Size, quint64(sampleBytes(QString::fromLatin1(s.file)).size()));
        }
    }
}
