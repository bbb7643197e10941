/*
 * Checks how the recognisers of the ISO media family choose, size and name a file. The brands in
 * the file-type atom decide which type takes it; the walk then goes from atom to atom, and the
 * last one it accepts gives the size. Most inputs are assembled from atoms in memory, the others
 * are fixtures and a sample. Expected sizes come from the assembled bytes, so an atom added to an
 * input must also be judged as part of the file or as its end.
 */
#include "MemoryDevice.h"
#include "MovieBytes.h"

#include "formats/IsoMediaRecogniser.h"

#include <gtest/gtest.h>

using namespace MovieBytes;

namespace {

constexpr int kM4a = 28, kMp4 = 34, kM4v = 35, k3gp = 36, k3g2 = 60, kAnyIso = 61;
constexpr int kF4v = 81, kMqv = 83, kM4r = 94, kHdMov = 95;

// The media data comes last, so a walk that accepts all three atoms ends exactly at the size of
// the returned bytes. Tests append tails to it and compare with that size.
QByteArray Movie(const QByteArray &ftyp)
{
    return ftyp + Atom("moov", Mvhd(1000, 7000)) + Opaque("mdat", 900);
}

// The type ids of the MPEG-4 family that take the file.
QList<int> TakenBy(const QByteArray &file)
{
    // The namespace must be spelled out: inside the unnamed namespace this function hides the
    // imported one of the same name, and an unqualified call with two arguments would not compile.
    return MovieBytes::TakenBy(file, {kM4a, kMp4, kM4v, k3gp, k3g2, kAnyIso});
}

} // namespace

TEST(IsoMediaRecogniser, BrandsDecideWhichTypeTakesTheFile)
{
    // The order of the brands matters. With major brand isom, a list that starts with isom gives
    // kMp4 although mp41 follows, while mp41 in first place gives kM4v. A major brand that decides
    // nothing, such as abcd, leaves the choice to the compatible brands, and M4B is left to
    // kAnyIso alone.
    const struct { const char *what; QByteArray ftyp; QList<int> ids; } cases[] = {
        {"isom/isom", Ftyp("isom", {"isom", "iso2", "mp41"}), {kMp4, kAnyIso}},
        {"mp42/mp41", Ftyp("mp42", {"mp41", "isom"}), {kMp4, kAnyIso}},
        {"mp42, third isom", Ftyp("mp42", {"abcd", "efgh", "isom"}), {kMp4, kAnyIso}},
        {"avc1 first", Ftyp("xxxx", {"avc1"}), {kMp4, kAnyIso}},
        {"M4A", Ftyp("M4A ", {"isom", "iso2"}), {kM4a, kAnyIso}},
        {"M4V", Ftyp("M4V ", {"M4V ", "M4A "}), {kM4v, kAnyIso}},
        {"isom then mp41", Ftyp("isom", {"mp41"}), {kM4v, kAnyIso}},
        {"3gp through its second brand", Ftyp("abcd", {"isom", "3gp6"}), {k3gp, kAnyIso}},
        {"3gp major", Ftyp("3gp4", {"isom"}), {k3gp, kAnyIso}},
        {"3g2", Ftyp("3g2a", {"3g2a", "isom"}), {k3g2, kAnyIso}},
        {"M4B", Ftyp("M4B ", {"M4B ", "isom"}), {kAnyIso}},
        {"outside the table", Ftyp("abcd", {"efgh", "ijkl"}), {}},
        {"QuickTime", Ftyp("qt  ", {"isom"}), {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TakenBy(Movie(c.ftyp)), c.ids) << c.what;
}

TEST(IsoMediaRecogniser, FilesWrittenByFfmpegAreSizedWholeAndNamedByTheirLength)
{
    const struct { const char *file; int id; } files[] = {
        {"media/clip.mp4", kMp4},     {"movies/movie.m4v", kM4v}, {"movies/tune.m4a", kM4a},
        {"movies/phone.3gp", k3gp},   {"movies/phone.3g2", k3g2}, {"movies/flash.f4v", kF4v},
    };
    for (const auto &f : files) {
        const QByteArray file = ReadFixture(QLatin1String(f.file));
        ASSERT_FALSE(file.isEmpty()) << f.file;
        // The 5 passed here comes back at the front of the expected name, "5(1 sec)"; the Flash
        // type leaves the name empty.
        const Parsed p = ParseAt(f.id, file, 5);
        ASSERT_TRUE(p.ok) << f.file;
        EXPECT_EQ(p.record.Size, quint64(file.size())) << f.file;
        EXPECT_EQ(p.skip, 1) << f.file;
        EXPECT_EQ(p.info, f.id == kF4v ? QString() : QStringLiteral("5(1 sec)")) << f.file;
        EXPECT_TRUE(ParseAt(kAnyIso, file).ok || f.id == kF4v) << f.file;
    }
}

TEST(IsoMediaRecogniser, WalkEndsAtTheFirstAtomOffItsList)
{
    const QByteArray movie = Movie(Ftyp("isom", {"isom"}));
    // The udta atom is well formed but not accepted behind the media data, so neither it nor the
    // free atom after it counts.
    const Parsed p = ParseAt(kMp4, movie + Atom("udta", NameText("late")) + Opaque("free", 30));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(movie.size()));
    // Fragments and their index belong to the file.
    const QByteArray fragmented = movie + Opaque("moof", 40) + Opaque("mdat", 300) + Opaque("mfra", 16);
    EXPECT_EQ(ParseAt(kMp4, fragmented).record.Size, quint64(fragmented.size()));
    // The file-type atom alone is a file (of its own length).
    const QByteArray ftyp = Ftyp("isom", {"isom"});
    const Parsed alone = ParseAt(kMp4, ftyp + Filler(600, 4));
    ASSERT_TRUE(alone.ok);
    EXPECT_EQ(alone.record.Size, quint64(ftyp.size()));
    EXPECT_EQ(alone.skip, 0);
}

TEST(IsoMediaRecogniser, BrokenSizesEndTheWalk)
{
    const QByteArray movie = Movie(Ftyp("isom", {"isom"}));
    // Sizes 0 and 7 are smaller than the 8-byte header, and 3 is smaller than the 16-byte header
    // of a 64-bit size; following them would stall the walk or land inside the header. The last
    // value is 2^64 - 17: added to the atom's position it wraps round to 17 bytes before that
    // atom.
    for (const QByteArray &tail : {AtomHeader("free", 0), AtomHeader("free", 7), LargeAtomHeader("skip", 3),
                                   LargeAtomHeader("mdat", ~quint64(0) - 16)}) {
        const Parsed p = ParseAt(kMp4, movie + tail + Filler(700, 5));
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.record.Size, quint64(movie.size()));
    }
    // Media data of size 0 ends the walk in front of it: no skip over it.
    const QByteArray head = Ftyp("isom", {"isom"}) + Atom("moov", Mvhd(1000, 7000));
    const Parsed zero = ParseAt(kMp4, head + AtomHeader("mdat", 0) + Filler(700, 5));
    ASSERT_TRUE(zero.ok);
    EXPECT_EQ(zero.record.Size, quint64(head.size()));
    EXPECT_EQ(zero.skip, 0);
}

// Media data of 64-bit size: the file reaches past 4 GiB (as the recogniser
// gives it, before a scan's range cuts it).
TEST(IsoMediaRecogniser, MediaDataOfSixtyFourBitSizeReachesPastFourGigabytes)
{
    // 5 GiB + 123 is 5,368,709,243; cut to 32 bits it would be 1,073,741,947, so a narrowed size
    // shows. The atom's size includes its own header, which is why the expected end is the head
    // plus this value.
    const quint64 big = (quint64(5) << 30) + 123;
    const QByteArray head = Ftyp("isom", {"isom"}) + Atom("moov", Mvhd(1000, 7000));
    MemoryDevice d;
    d.bytes = head + LargeAtomHeader("mdat", big) + Filler(4096, 6);
    Parsed p;
    const ParserContext ctx = d.Context(0, &p.info);
    ASSERT_TRUE(IsoMediaRecogniser::GetMp4FileSize(ctx, &p.record, 0, &p.skip));
    EXPECT_EQ(p.record.Size, quint64(head.size()) + big);
    EXPECT_EQ(p.skip, 0); // the device ends inside it
}

TEST(IsoMediaRecogniser, QuickTimeStructuredRingtoneAndHdMovie)
{
    const QByteArray ring = Ringtone();
    const Parsed r = ParseAt(kM4r, ring);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.record.Size, quint64(ring.size()));
    EXPECT_EQ(r.skip, 1);
    EXPECT_TRUE(r.info.isEmpty());
    // Ringtones carry the audio brand: the audio type takes them first.
    EXPECT_TRUE(ParseAt(kM4a, ring).ok);

    const QByteArray hd = HdMovie();
    const Parsed h = ParseAt(kHdMov, hd);
    ASSERT_TRUE(h.ok);
    EXPECT_EQ(h.record.Size, quint64(hd.size()));
    // Nothing walkable where the layout puts the first walked atom.
    EXPECT_FALSE(ParseAt(kHdMov, Atom("moov", QByteArray(400, '\x01'))).ok);
}

TEST(IsoMediaRecogniser, MqvNeedsItsTwentyFourByteFileTypeAtom)
{
    const QByteArray body = Opaque("prfl", 40) + Opaque("mdat", 1200) + Atom("moov", Mvhd(600, 600));
    // Header, major brand, version and two compatible brands make 8 + 4 + 4 + 2 * 4 = 24 bytes.
    // The first refusal below has a third brand and so 28 bytes; the second keeps 24 but does not
    // repeat mqt as its first compatible brand.
    const QByteArray mqv = Ftyp("mqt ", {"mqt ", "\0\0\0\0"}) + body;
    const Parsed p = ParseAt(kMqv, mqv);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(mqv.size()));
    EXPECT_EQ(p.skip, 1);
    EXPECT_FALSE(ParseAt(kMqv, Ftyp("mqt ", {"mqt ", "\0\0\0\0", "isom"}) + body).ok);
    EXPECT_FALSE(ParseAt(kMqv, Ftyp("mqt ", {"isom", "\0\0\0\0"}) + body).ok);
}

TEST(IsoMediaRecogniser, FlashMovieNeedsMediaData)
{
    // A 28-byte file-type atom and media data of 64-bit size.
    const QByteArray head = Ftyp("f4v ", {"isom", "mp42", "m4v "});
    ASSERT_EQ(head.size(), 28);
    // The 64-bit size counts the 16-byte header too: 16 + 500 = 516.
    const QByteArray media = LargeAtomHeader("mdat", 16 + 500) + QByteArray(500, '\x12');
    const QByteArray flash = head + Atom("moov", Mvhd(1000, 1000)) + media;
    const Parsed p = ParseAt(kF4v, flash);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(flash.size()));
    // The udta atom ends the walk before it reaches the media data, so the file is refused
    // although that data is present. A media atom of size 0 does not count either.
    EXPECT_FALSE(ParseAt(kF4v, head + Atom("moov", Mvhd(1000, 1000)) + Atom("udta") + media).ok);
    EXPECT_FALSE(ParseAt(kF4v, head + AtomHeader("mdat", 0) + Filler(100, 2)).ok);
}

TEST(IsoMediaRecogniser, SampleAudioFileIsBounded)
{
    const QByteArray file = MovieSample("QuickTime.m4a");
    if (file.isEmpty())
        GTEST_SKIP() << "no sample files";
    // Any of these types may refuse the sample; one that takes it must not give a size beyond the
    // device, filler included.
    for (int id : {kM4a, kAnyIso, kM4r}) {
        MemoryDevice d;
        d.bytes = file + Filler(4096, 8);
        const Parsed p = ParseWith(id, d);
        if (p.ok) {
            EXPECT_LE(p.record.Size, quint64(d.bytes.size())) << id;
        }
    }
}
