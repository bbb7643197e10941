#include "MemoryDevice.h"
#include "MovieBytes.h"

#include <gtest/gtest.h>

using namespace MovieBytes;

namespace {

constexpr int kMov = 37;

// The movie placed at sector 3 of a device, with filler behind it.
Parsed ParseAtSector3(const QByteArray &movie, int typeId = kMov)
{
    return ParseAt(typeId, movie, 3);
}

QByteArray TenSecondMovie(const QByteArray &more = {})
{
    return QuickTime(Atom("moov", Mvhd(600, 6000) + more) + Opaque("mdat", 700));
}

} // namespace

TEST(QuickTimeRecogniser, MovieWrittenByFfmpegIsSizedAndNamedByItsTitleAndLength)
{
    const QByteArray file = ReadFixture(QStringLiteral("media/clip.mov"));
    ASSERT_FALSE(file.isEmpty());
    const Parsed p = ParseAtSector3(file);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(file.size()));
    EXPECT_EQ(p.info, QStringLiteral("Fixture Clip (1 sec)"));
    EXPECT_EQ(p.skip, 1);
    EXPECT_EQ(p.record.MovieKind, 0);
    EXPECT_EQ(p.record.SpecialSave, 0);
    EXPECT_TRUE(p.record.DateText.isEmpty());
}

TEST(QuickTimeRecogniser, LengthAloneNamesTheMovieAfterItsSector)
{
    const QByteArray movie = TenSecondMovie();
    const Parsed p = ParseAtSector3(movie);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(movie.size()));
    EXPECT_EQ(p.info, QStringLiteral("3(10 sec)"));
    // A movie header of version 1 (64-bit times) gives the same length.
    const QByteArray v1 = QuickTime(Atom("moov", Mvhd(1000, 3600000, true)) + Opaque("mdat", 10));
    EXPECT_EQ(ParseAtSector3(v1).info, QStringLiteral("3(3600 sec)"));
}

TEST(QuickTimeRecogniser, UserDataNameComesFirst)
{
    const QByteArray movie = TenSecondMovie(Atom("udta", NameText("Garden party")));
    const Parsed p = ParseAtSector3(movie);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.info, QStringLiteral("Garden party (10 sec)"));
    // The "snk" form as well; a child of another kind before it is passed over.
    const QByteArray snk = TenSecondMovie(Atom("udta", Opaque("AllF", 4) + NameText("Beach", "\xA9snk")));
    EXPECT_EQ(ParseAtSector3(snk).info, QStringLiteral("Beach (10 sec)"));
}

TEST(QuickTimeRecogniser, OtherBrandsAndHalfMoviesAreRefused)
{
    // An MPEG-4 file is sized by the ISO media recogniser.
    const QByteArray mp4 = Ftyp("isom", {"isom", "mp41"}) + Atom("moov", Mvhd(600, 600)) + Opaque("mdat", 100);
    EXPECT_FALSE(ParseAtSector3(mp4).ok);
    // A compatible brand "qt  " is enough.
    const QByteArray compatible = Ftyp("M4V ", {"qt  "}) + Atom("moov", Mvhd(600, 600)) + Opaque("mdat", 100);
    EXPECT_TRUE(ParseAtSector3(compatible).ok);
    // A movie header without media data, and media data alone.
    EXPECT_FALSE(ParseAtSector3(QuickTime(Atom("moov", Mvhd(600, 600)))).ok);
    EXPECT_FALSE(ParseAtSector3(Opaque("mdat", 1000) + Opaque("skip", 100)).ok);
    // Free space counts as structure.
    EXPECT_TRUE(ParseAtSector3(Opaque("free", 40) + Opaque("mdat", 1000)).ok);
}

TEST(QuickTimeRecogniser, ListedCameraMovieIsTakenWithoutMediaData)
{
    const QByteArray header = CameraMovieHeader("Canon EOS 60D", "2012:01:05 22:22:33", 1886, 0);
    const Parsed p = ParseAtSector3(header);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.SpecialSave, 1);
    EXPECT_EQ(p.record.MovieKind, 1);
    EXPECT_EQ(p.record.Size, quint64(header.size())); // its media data was not found before it
    EXPECT_EQ(p.record.DateText, QByteArray("20120105222233"));
    EXPECT_EQ(p.info, QStringLiteral("(Jan 05, 2012 10-22 PM) (10 sec)"));

    const struct { const char *model; quint8 kind; } models[] = {
        {"Canon EOS REBEL T3i", 2}, {"Canon EOS 1100D", 3}, {"Canon PowerShot A2200", 4},
        {"Canon PowerShot A810", 5}, {"Canon EOS 650D", 6}, {"Canon EOS 70D", 7}};
    for (const auto &m : models) {
        const Parsed q = ParseAtSector3(CameraMovieHeader(m.model, "2013:02:03 04:05:06", 1886, 0));
        ASSERT_TRUE(q.ok) << m.model;
        EXPECT_EQ(q.record.MovieKind, m.kind) << m.model;
    }
    // Another model, or a longer name starting like a listed one, is no camera movie.
    EXPECT_FALSE(ParseAtSector3(CameraMovieHeader("Canon EOS 5D", "2013:02:03 04:05:06", 1886, 0)).ok);
    EXPECT_FALSE(ParseAtSector3(CameraMovieHeader("Canon EOS 60Da", "2013:02:03 04:05:06", 1886, 0)).ok);
}

TEST(QuickTimeRecogniser, BigEndianCameraBlockNeverMatchesItsTags)
{
    const QByteArray movie = TenSecondMovie(Atom("udta", CameraBlock("Canon EOS 60D", "2012:01:05 22:22:33", true)));
    const Parsed p = ParseAtSector3(movie);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.MovieKind, 0);
    EXPECT_EQ(p.record.SpecialSave, 0);
    EXPECT_TRUE(p.record.DateText.isEmpty());
    EXPECT_EQ(p.info, QStringLiteral("3(10 sec)"));
}

// A camera movie whose media data lies before its header on the card is as
// long as the file the saver rebuilds: header part, media data and the
// "skip" atom behind it. The scan must not step over it (its body is not
// behind it).
TEST(QuickTimeRecogniser, CameraMovieWithMediaDataBeforeItsHeaderHasTheRebuiltSize)
{
    const int mediaSector = 96, headerSector = 120;
    const quint32 pointer = 3 * 4096 + 17; // three units before the header
    const QByteArray header = CameraMovieHeader("Canon EOS 60D", "2012:01:05 22:22:33", 1886, pointer);
    const QByteArray media = Opaque("mdat", 4992, '\x66') + Opaque("skip", 92, '\x77');
    MemoryDevice d;
    d.bytes = Filler(mediaSector * 512, 4) + media;
    d.bytes += Filler(headerSector * 512 - d.bytes.size(), 5) + header + Filler(4096, 6);
    const Parsed p = ParseWith(kMov, d, headerSector);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.SpecialSave, 1);
    EXPECT_EQ(p.record.Size, quint64(header.size() + media.size()));
    EXPECT_EQ(p.skip, 0);
}

// Broken atoms end the walk where they stand, whatever they claim.
TEST(QuickTimeRecogniser, BrokenSizesEndTheWalk)
{
    const QByteArray movie = TenSecondMovie();
    const struct { const char *what; QByteArray tail; } cases[] = {
        {"size below the header", AtomHeader("free", 4) + Filler(600, 9)},
        {"size 0", AtomHeader("skip", 0) + Filler(600, 9)},
        {"64-bit size below its header", LargeAtomHeader("wide", 12) + Filler(600, 9)},
        {"size past 2^64", LargeAtomHeader("free", ~quint64(0) - 8) + Filler(600, 9)},
    };
    for (const auto &c : cases) {
        const Parsed p = ParseAtSector3(movie + c.tail);
        ASSERT_TRUE(p.ok) << c.what;
        EXPECT_EQ(p.record.Size, quint64(movie.size())) << c.what;
    }
    // Media data of size 0 ends the walk in front of it, and counts as media.
    const QByteArray head = QuickTime(Atom("moov", Mvhd(600, 6000)));
    const Parsed zero = ParseAtSector3(head + AtomHeader("mdat", 0) + Filler(900, 4));
    ASSERT_TRUE(zero.ok);
    EXPECT_EQ(zero.record.Size, quint64(head.size()));
    // User-data children of size 0 or too short for a name end their walk.
    for (const QByteArray &child : {AtomHeader("\xA9nam", 0), AtomHeader("\xA9nam", 10) + QByteArray(2, 'x'),
                                    AtomHeader("\xA9nam", 0x7FFFFFFF)}) {
        const Parsed p = ParseAtSector3(TenSecondMovie(Atom("udta", child + NameText("never"))));
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.info, QStringLiteral("3(10 sec)"));
    }
}

// A movie atom longer than 1 GiB is not a movie's.
TEST(QuickTimeRecogniser, HugeMovieAtomIsRefused)
{
    const QByteArray movie = QuickTime(AtomHeader("moov", 0x40000001) + Mvhd(600, 600)) + Filler(4000, 5);
    EXPECT_FALSE(ParseAtSector3(movie).ok);
}

// A hit inside a movie that an earlier hit walked takes that walk's end, and
// learns only of the atoms that lie ahead of it.
TEST(QuickTimeRecogniser, WalksOfLaterHitsJoinEarlierOnesAndGetTheSameAnswers)
{
    // The media data starts on a sector of its own (its atom type at byte 4).
    QByteArray movie = QuickTime(Atom("moov", Mvhd(600, 6000)));
    const int pad = 1024 - movie.size() - 8;
    movie += Opaque("free", pad);
    const QByteArray tail = Opaque("mdat", 3000) + Opaque("wide", 0);
    MemoryDevice d;
    d.bytes = movie + tail + Filler(2048, 7);
    ParserState state;
    ConfigureScanState(state, d);
    const Parsed first = ParseInScan(kMov, d, state, 0);
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.record.Size, quint64(movie.size() + tail.size()));
    // The "mdat" hit: media data alone is no movie, with or without the memo.
    for (bool shared : {true, false}) {
        ParserState fresh;
        ConfigureScanState(fresh, d);
        const Parsed later = ParseInScan(39, d, shared ? state : fresh, 2);
        EXPECT_FALSE(later.ok) << shared;
    }
}

TEST(QuickTimeRecogniser, SampleMovieIsBounded)
{
    const QByteArray file = MovieSample("QuickTime.mov");
    if (file.isEmpty())
        GTEST_SKIP() << "no sample files";
    MemoryDevice d;
    d.bytes = file + Filler(4096, 8);
    const Parsed p = ParseWith(38, d);
    if (p.ok) {
        EXPECT_LE(p.record.Size, quint64(d.bytes.size()));
    }
    EXPECT_LE(p.info.size(), 200);
}
