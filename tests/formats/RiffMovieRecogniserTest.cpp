#include "MemoryDevice.h"
#include "MovieBytes.h"

#include <gtest/gtest.h>

using namespace MovieBytes;

namespace {

constexpr int kAvi = 32, kDivx = 70, kSvi = 86, kSviContainer = 87;

// An extension form of an OpenDML file.
QByteArray ExtensionForm(int bytes)
{
    return QByteArray("RIFF") + Le32(quint32(4 + 12 + bytes)) + "AVIX" + List("movi", QByteArray(bytes, '\x35'));
}

} // namespace

TEST(AviRecogniser, FileWrittenByFfmpegIsSizedAndNamedHeightFirst)
{
    const QByteArray file = ReadFixture(QStringLiteral("media/clip.avi"));
    ASSERT_FALSE(file.isEmpty());
    const Parsed p = ParseAt(kAvi, file, 4);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(file.size()));
    EXPECT_EQ(p.info, QStringLiteral("(48x64)"));
    EXPECT_EQ(p.skip, 1);
    const Parsed built = ParseAt(kAvi, Avi(640, 480));
    ASSERT_TRUE(built.ok);
    EXPECT_EQ(built.record.Size, quint64(Avi(640, 480).size()));
    EXPECT_EQ(built.info, QStringLiteral("(480x640)"));
    // Sizes outside 1 .. 9999 give no text.
    EXPECT_EQ(ParseAt(kAvi, Avi(10000, 480)).info, QString());
}

TEST(AviRecogniser, EncoderMarkGivesNoFile)
{
    QByteArray file = Avi(64, 48);
    // The mark 20 bytes into the movie list.
    const int movi = file.indexOf("movi") - 8;
    file.replace(movi + 20, 10, "PotEncoder");
    const Parsed p = ParseAt(kAvi, file);
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, 0u);
    // In the first chunk it is no AVI at all.
    QByteArray first = Avi(64, 48);
    first.replace(32, 10, "PotEncoder");
    EXPECT_FALSE(ParseAt(kAvi, first).ok);
}

// The extension forms of a file larger than one form belong to it.
TEST(AviRecogniser, ExtensionFormsBehindTheFirstBelongToTheFile)
{
    const QByteArray file = Avi(64, 48) + ExtensionForm(2000) + ExtensionForm(700);
    const Parsed p = ParseAt(kAvi, file);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(file.size()));
    EXPECT_EQ(p.skip, 1);
    const Parsed divx = ParseAt(kDivx, Avi(64, 48, "DIVX") + ExtensionForm(1000));
    ASSERT_TRUE(divx.ok);
    EXPECT_EQ(divx.record.Size, quint64(Avi(64, 48, "DIVX").size() + ExtensionForm(1000).size()));
}

TEST(AviRecogniser, OddChunkLengthEndsTheWalkAtTheMisreadIdentifier)
{
    // Chunk lengths are used as they are: the pad byte of an odd chunk is read
    // as the start of the next identifier.
    const QByteArray head = QByteArray("RIFF") + Le32(0) + "AVI " + Chunk("JUNK", QByteArray(5, '\x01'));
    const QByteArray file = head + '\0' + Avi(64, 48).mid(12);
    const Parsed p = ParseAt(kAvi, file);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(head.size()));
    EXPECT_EQ(p.skip, 0);
}

// A file whose last chunk ends with the device (or runs past it) is found,
// as long as the device lets it be.
TEST(AviRecogniser, FileEndingWithTheDeviceIsFound)
{
    const QByteArray file = Avi(64, 48);
    const Parsed whole = ParseAt(kAvi, file, 0, false);
    ASSERT_TRUE(whole.ok);
    EXPECT_EQ(whole.record.Size, quint64(file.size()));
    const QByteArray cut = file.left(file.size() - 300);
    const Parsed p = ParseAt(kAvi, cut, 0, false);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(cut.size()));
}

TEST(DivxRecogniser, DivxAndXvidFilesWrittenByFfmpeg)
{
    for (const char *name : {"movies/divx.avi", "movies/xvid.avi"}) {
        const QByteArray file = ReadFixture(QLatin1String(name));
        ASSERT_FALSE(file.isEmpty()) << name;
        const Parsed p = ParseAt(kDivx, file, 2);
        ASSERT_TRUE(p.ok) << name;
        EXPECT_EQ(p.record.Size, quint64(file.size())) << name;
        EXPECT_EQ(p.skip, 1) << name;
        EXPECT_TRUE(p.info.isEmpty()) << name;
    }
    // Other codecs are plain AVI, upper-case Xvid among them.
    EXPECT_FALSE(ParseAt(kDivx, ReadFixture(QStringLiteral("media/clip.avi"))).ok);
    EXPECT_FALSE(ParseAt(kDivx, Avi(64, 48, "XVID")).ok);
    EXPECT_TRUE(ParseAt(kDivx, Avi(64, 48, "divx")).ok);
}

TEST(DivxRecogniser, IndexEndsTheFileAndWithoutOneTheLastListDoes)
{
    const QByteArray indexed = Avi(64, 48, "DIVX");
    const Parsed p = ParseAt(kDivx, indexed + Chunk("JUNK", QByteArray(100, '\x01')));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(indexed.size()));
    const QByteArray bare = Avi(64, 48, "DIVX", 3000, false) + Chunk("MTDA", QByteArray(40, '\x02'));
    const Parsed q = ParseAt(kDivx, bare);
    ASSERT_TRUE(q.ok);
    EXPECT_EQ(q.record.Size, quint64(bare.size()));
}

TEST(SviRecogniser, RiffLayoutEndsWithItsLastChunkAcrossFillerRuns)
{
    const QByteArray chunks = List("hdrl", QByteArray(100, '\x01')) + QByteArray(64, '\xFF')
        + List("movi", QByteArray(900, '\x02')) + Chunk("idx1", QByteArray(48, '\x03'));
    const QByteArray file = SviRiff(chunks);
    const Parsed p = ParseAt(kSvi, file + QByteArray(128, '\xFF'));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(file.size()));
    EXPECT_EQ(p.skip, 0);
    EXPECT_FALSE(ParseAt(kSvi, SviRiff(Chunk("abcd", QByteArray(40, '\x01')))).ok);
}

TEST(SviRecogniser, ContainerSizedThroughItsEntryTable)
{
    const Parsed p = ParseAt(kSviContainer, SviContainer(1300, 5000) + Filler(4096, 2));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, 6300u);
    EXPECT_EQ(p.skip, 0);
    // Without the maker's name it is none.
    QByteArray other = SviContainer(1300, 5000);
    other.replace(2048, 12, "Other maker.");
    EXPECT_FALSE(ParseAt(kSviContainer, other).ok);
}

// Offsets that lead back to where they came from never let the walk reach
// the end of the table: it ends all the same.
TEST(SviRecogniser, ContainerPointerCyclesEndTheWalk)
{
    // O stays at 1024 (its entry points at itself), j comes back to the maker
    // block, k to itself: the same turn over and over.
    QByteArray same = SviContainer(1024, 3000);
    same.replace(2048 + 174, 4, Le32(2048));
    same.replace(3000 + 198, 4, Le32(3000));
    const Parsed p = ParseAt(kSviContainer, same);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, 1024u + 3000u);
    // O between two entries: a cycle of two turns.
    QByteArray two = SviContainer(1100, 3000);
    two.replace(1100 + 8, 4, Le32(1024));
    two.replace(2048 + 174, 4, Le32(2048));
    two.replace(3000 + 198, 4, Le32(3000));
    EXPECT_TRUE(ParseAt(kSviContainer, two).ok);
}

TEST(SviRecogniser, OrdinaryAviIsTakenByTheAviTypeFirst)
{
    // The camera layout would take an ordinary AVI (its header reads FF FF
    // FF FF at byte 148); the header table tries plain AVI before it.
    const QByteArray file = ReadFixture(QStringLiteral("media/clip.avi"));
    ASSERT_FALSE(file.isEmpty());
    EXPECT_TRUE(ParseAt(kSvi, file).ok);
    EXPECT_TRUE(ParseAt(kAvi, file).ok);
}

TEST(AviRecogniser, SampleFileIsBounded)
{
    const QByteArray file = MovieSample("RIFF.avi");
    if (file.isEmpty())
        GTEST_SKIP() << "no sample files";
    for (int id : {kAvi, kDivx, kSvi}) {
        const Parsed p = ParseAt(id, file);
        if (p.ok) {
            EXPECT_LE(p.record.Size, quint64(file.size()) + 2048) << id;
        }
    }
}
