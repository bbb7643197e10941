#include "MemoryDevice.h"
#include "MovieBytes.h"

#include <gtest/gtest.h>

#include <random>

// Every recogniser of this build over damaged copies of the movies ffmpeg
// wrote (atom, RIFF and ASF layouts): cut short, bytes overwritten, sizes set
// to extremes (32-bit and, where a 64-bit atom size is stored, its high
// half), and the real samples when they are there. Each run must end, stay inside its buffers (the sanitizers watch)
// and give a size that lies inside the bytes there are.
namespace {

const char *const kMovies[] = {"media/clip.mov",   "media/clip.mp4",   "media/clip.avi",   "movies/movie.m4v",
                               "movies/tune.m4a",  "movies/phone.3gp", "movies/phone.3g2", "movies/flash.f4v",
                               "movies/divx.avi",  "movies/xvid.avi",  "movies/video.wmv", "movies/tune.wma"};

// The movies by name: every one ffmpeg wrote, and the samples that are there.
QList<QPair<QByteArray, QByteArray>> Movies()
{
    QList<QPair<QByteArray, QByteArray>> files;
    for (const char *name : kMovies)
        files.append({name, ReadFixture(QLatin1String(name))});
    for (const char *name : {"QuickTime.mov", "QuickTime.m4a", "RIFF.avi", "ASF.wmv"}) {
        const QByteArray sample = MovieBytes::MovieSample(name);
        if (!sample.isEmpty())
            files.append({name, sample});
    }
    return files;
}

void RunAll(const QByteArray &bytes, const char *what)
{
    for (int typeId = 0; typeId < ParserTable::BuiltInTypeCount; ++typeId) {
        if (!ParserTable::HasParser(typeId))
            continue;
        MemoryDevice d;
        d.bytes = bytes;
        const Parsed p = ParseWith(typeId, d);
        EXPECT_LT(p.info.size(), 1024) << what << " type " << typeId;
        EXPECT_LE(p.record.DateText.size(), tagNTDIR::MaxDateTextBytes) << what;
        EXPECT_EQ(p.record.Location, 0u) << what;
        if (p.ok && !p.record.SpecialSave) {
            EXPECT_LE(p.record.Size, quint64(bytes.size())) << what << " type " << typeId;
        }
        if (!p.ok) {
            EXPECT_EQ(p.skip, 0) << what << " type " << typeId;
        }
    }
}

} // namespace

TEST(MovieRobustness, TruncatedCopies)
{
    for (const auto &[label, file] : Movies()) {
        const char *name = label.constData();
        ASSERT_FALSE(file.isEmpty()) << name;
        for (int i = 1; i <= 12; ++i)
            RunAll(file.left(file.size() * i / 13), name);
    }
}

TEST(MovieRobustness, MutatedCopies)
{
    std::mt19937 gen(20261213);
    const quint32 extremes[] = {0, 1, 7, 8, 16, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    for (const auto &[label, file] : Movies()) {
        const char *name = label.constData();
        ASSERT_FALSE(file.isEmpty()) << name;
        const int hot = qMin<int>(file.size(), 4096);
        for (int round = 0; round < 120; ++round) {
            QByteArray copy = file;
            for (int e = 0, edits = 1 + int(gen() % 4); e < edits; ++e) {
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
            RunAll(copy + Filler(2048, unsigned(round)), name);
        }
    }
}
