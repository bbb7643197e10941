#include "ScanTestSupport.h"

#include <QFileInfo>
#include <QtEndian>
#include <QTemporaryDir>

using namespace scantest;

namespace {

struct Expected
{
    const char *source;
    const char *folder;
    const char *group;
    const char *name; // "%1" stands for the start sector
};

// The name each movie recogniser gives: the title, or the start sector, then
// the playing time where its format's rules read one.
const Expected Movies[] = {
    {"clip.mp4", "MP4", "Video", "%1(1 sec).MP4"},
    {"clip.mov", "MOV", "Video", "Fixture Clip (1 sec).MOV"},
    {"clip.avi", "AVI", "Video", "(48x64).AVI"},
    {"movie.m4v", "M4V", "Video", "%1(1 sec).M4V"},
    {"tune.m4a", "M4A", "Audio", "%1(1 sec).M4A"},
    {"phone.3gp", "3GP", "Video", "%1(1 sec).3GP"},
    {"phone.3g2", "3G2", "Video", "%1(1 sec).3G2"},
    {"flash.f4v", "F4V", "Video", "%1.F4V"},
    {"divx.avi", "DIVX", "Video", "%1.DIVX"},
    {"xvid.avi", "DIVX", "Video", "%1.DIVX"},
    {"video.wmv", "WMV", "Video", "Fixture Clip.WMV"},
    {"video_only.wmv", "WMV", "Video", "%1.WMV"},
    {"tune.wma", "WMA", "Audio", "Fixture Tune.WMA"},
};

void PutBe32(QByteArray &b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (24 - 8 * i));
}

// The movie with its media data grown to `mediaBytes` (a sparse run of
// zeros): the 8-byte atom ffmpeg leaves in front of the media data ("wide"
// or "free") and the media data's header become one header with a 64-bit
// size, as writers do for files over 4 GiB; the atoms behind the media data
// follow it. Returns the head (up to the end of the stored media data) and
// the tail, and the whole file's size.
struct GrownMovie
{
    QByteArray head, tail;
    quint64 size = 0;
};

GrownMovie Grow(const QByteArray &movie, quint64 mediaBytes)
{
    GrownMovie g;
    qsizetype at = 0, before = -1;
    while (at + 8 <= movie.size()) {
        const quint32 size = qFromBigEndian<quint32>(movie.constData() + at);
        if (movie.mid(at + 4, 4) == "mdat" && before >= 0) {
            const quint64 grown = 8 + quint64(size) + mediaBytes; // header of 16, the old payload, the zeros
            g.head = movie.left(at + size);
            for (int i = 0; i < 8; ++i)
                g.head[before + 8 + i] = char(grown >> (56 - 8 * i));
            PutBe32(g.head, before, 1);
            g.head.replace(before + 4, 4, "mdat");
            g.tail = movie.mid(at + size);
            g.size = quint64(g.head.size()) + mediaBytes + quint64(g.tail.size());
            return g;
        }
        before = (size == 8) ? at : -1;
        if (size < 8)
            break;
        at += size;
    }
    return g;
}

} // namespace

TEST(RawScanMovies, EveryMovieOfARawImageHasItsExactSizeNameAndFolder)
{
    LoadShippedLists();
    const QString image = fixturePath(QStringLiteral("raw_movies.img"));
    const auto manifest = fixturePlacements(QStringLiteral("raw_movies.tsv"));
    ASSERT_EQ(manifest.size(), int(std::size(Movies)));
    const quint64 sectors = quint64(QFileInfo(image).size() + 511) / 512;

    RawScanRun run;
    run.Run(image, 0, sectors);
    const QHash<qint64, Find> finds = CollectFinds();

    for (const Expected &e : Movies) {
        const auto row = std::find_if(manifest.begin(), manifest.end(),
                                      [&](const FixturePlacement &p) { return p.source == QLatin1String(e.source); });
        ASSERT_NE(row, manifest.end()) << e.source;
        const qint64 sector = row->offset / 512;
        ASSERT_TRUE(finds.contains(sector)) << e.source;
        const Find &f = finds[sector];
        EXPECT_EQ(f.Size, quint64(row->size)) << e.source;
        EXPECT_EQ(f.Name, QString::fromLatin1(e.name).replace(QLatin1String("%1"), QString::number(sector)))
            << e.source;
        EXPECT_EQ(f.Folder, QLatin1String(e.folder)) << e.source;
        EXPECT_EQ(f.Group, QLatin1String(e.group)) << e.source;
    }
    // Nothing else: no hit inside a movie is taken for a file of its own.
    EXPECT_EQ(finds.size(), int(std::size(Movies)));
    EXPECT_EQ(run.unreadable, 0u);
}

// A MOV and an MP4 of over 5 GiB each in a sparse image: sized whole through
// their 64-bit media data sizes, and the scan steps over their bodies.
TEST(RawScanMovies, SparseMoviesOverFiveGiBAreSizedWhole)
{
    LoadShippedLists();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const quint64 grow = (5ull << 30) + 12345;
    const GrownMovie mov = Grow(fixtureBytes(QStringLiteral("media/clip.mov")), grow);
    const GrownMovie mp4 = Grow(fixtureBytes(QStringLiteral("media/clip.mp4")), grow);
    ASSERT_GT(mov.size, grow);
    ASSERT_GT(mp4.size, grow);

    // Zeros between and behind them end their walks.
    const quint64 mp4At = (mov.size / 512 + 4) * 512;
    const quint64 total = (mp4At + mp4.size) / 512 * 512 + 8 * 512;
    QFile f(dir.filePath(QStringLiteral("sparse.img")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(qint64(total)));
    const auto put = [&f](quint64 at, const QByteArray &bytes) {
        return f.seek(qint64(at)) && f.write(bytes) == bytes.size();
    };
    ASSERT_TRUE(put(0, mov.head));
    ASSERT_TRUE(put(mov.size - quint64(mov.tail.size()), mov.tail));
    ASSERT_TRUE(put(mp4At, mp4.head));
    ASSERT_TRUE(put(mp4At + mp4.size - quint64(mp4.tail.size()), mp4.tail));
    f.close();

    RawScanRun run;
    run.Run(f.fileName(), 0, total / 512);
    const QHash<qint64, Find> finds = CollectFinds();
    ASSERT_TRUE(finds.contains(0));
    ASSERT_TRUE(finds.contains(qint64(mp4At / 512)));
    EXPECT_EQ(finds[0].Size, mov.size);
    EXPECT_EQ(finds[0].Folder, QStringLiteral("MOV"));
    EXPECT_EQ(finds[qint64(mp4At / 512)].Size, mp4.size);
    EXPECT_EQ(finds[qint64(mp4At / 512)].Folder, QStringLiteral("MP4"));
    EXPECT_EQ(finds.size(), 2);
}
