// The signature found from sample files and the choice of samples.

#include "scan/SampleSignature.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The decoded bytes are padded with zeros, or cut, to exactly 16, so Head("00") is a head of zeros
// and an eight-byte text leaves bytes 8 to 15 zero.
QByteArray Head(const char *hex)
{
    QByteArray h = QByteArray::fromHex(hex);
    h.resize(16, '\0');
    return h;
}

TEST(SampleSignature, LongestSharedSequenceWins)
{
    // Seven of ten share their first eight bytes; the first is one of them.
    QList<QByteArray> heads;
    for (int i = 0; i < 10; ++i) {
        QByteArray h = i < 7 ? Head("a1b2c3d4e5f60718") : Head("00");
        // These three bytes differ from head to head, so no run can go through them. Bytes 8 to 11
        // stay zero in all ten heads, yet the expected signature stops at byte 7: zeros beside a
        // shared run do not lengthen it.
        h[12] = char(i * 17 + 1);
        h[13] = char(i * 29 + 3);
        h[14] = char(i * 31 + 5);
        heads << h;
    }
    auto found = SampleSignature::Search(heads);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Bytes, QByteArray::fromHex("a1b2c3d4e5f60718"));
    EXPECT_EQ(found->Offset, 0);

    // Only four bytes at offset 4 are shared.
    heads.clear();
    for (int i = 0; i < 10; ++i) {
        QByteArray h(16, '\0');
        // At any one position the ten heads hold ten different values, because 37 is odd and its
        // multiples for i from 0 to 9 differ modulo 256. Only the four bytes put in next can be
        // shared.
        for (int k = 0; k < 16; ++k)
            h[k] = char(i * 37 + k * 11 + 1);
        h.replace(4, 4, QByteArray::fromHex("deadbeef"));
        heads << h;
    }
    found = SampleSignature::Search(heads);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Bytes, QByteArray::fromHex("deadbeef"));
    EXPECT_EQ(found->Offset, 4);

    // Shared zeros are no signature.
    heads = QList<QByteArray>(10, QByteArray(16, '\0'));
    EXPECT_FALSE(SampleSignature::Search(heads));
    EXPECT_FALSE(SampleSignature::Search({}));
}

class SampleFiles : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString Make(const QString &name, const QByteArray &bytes)
    {
        // The file is closed when f goes out of scope, so its bytes are written out before a
        // caller opens the returned path.
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
};

TEST_F(SampleFiles, SameContentIsComparedHereAndUnreadableIsNeverTheSame)
{
    const QByteArray bytes(70000, 'x');
    const QString a = Make("a.qzx", bytes);
    const QString b = Make("b.qzx", bytes);
    QByteArray other = bytes;
    // Same size and a difference in the last byte alone: a comparison that stops early would call
    // the two files equal.
    other[69999] = 'y';
    const QString c = Make("c.qzx", other);
    EXPECT_TRUE(SampleSignature::SameContent(a, b));
    EXPECT_FALSE(SampleSignature::SameContent(a, c));
    EXPECT_FALSE(SampleSignature::SameContent(a, dir.filePath("missing.qzx")));
    // Even a path compared with itself gives false when it cannot be read, so equal names are no
    // shortcut.
    EXPECT_FALSE(SampleSignature::SameContent(dir.filePath("missing.qzx"), dir.filePath("missing.qzx")));
}

TEST_F(SampleFiles, ChoiceKeepsOneSuffixAndLeavesSmallAndListedFiles)
{
    auto sample = [&](const QString &name, int seed, int size = 300) {
        // The content is one byte repeated, so two samples are equal exactly when seed and size
        // are: copy.JPG repeats photo.JPG.
        QByteArray b(size, char(seed));
        return Make(name, b);
    };
    const QString first = sample("photo.JPG", 1);
    const QString lower = sample("photo2.jpg", 2);
    const QString small = sample("tiny.JPG", 3, 255);
    const QString exact = sample("edge.JPG", 4, 256);
    const QString copy = sample("copy.JPG", 1);
    // Nothing is listed yet, so copy.JPG can only be turned away for repeating photo.JPG of this
    // same choice. 255 bytes are too few, 256 are enough, and .jpg beside .JPG is no mismatch
    // here.
    auto c = SampleSignature::Filter({}, {first, lower, small, exact, copy});
    EXPECT_EQ(c.Accepted, QStringList({first, lower, exact}));
    EXPECT_TRUE(c.TooSmall);
    EXPECT_TRUE(c.AlreadyListed);
    EXPECT_FALSE(c.ExtensionMismatch);

    // In a later choice the case of the suffix counts against the listed samples.
    const QString later = sample("photo3.jpg", 5);
    // photo4.JPG is not accepted either, though its suffix matches the listed photo.JPG, for it is
    // chosen together with photo3.jpg.
    c = SampleSignature::Filter({first}, {later, sample("photo4.JPG", 6)});
    EXPECT_TRUE(c.Accepted.isEmpty());
    EXPECT_TRUE(c.ExtensionMismatch);
}

} // namespace
