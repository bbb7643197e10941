#include "ImageSamples.h"
#include "TestBytes.h"

#include "formats/TgaRecogniser.h"

#include <gtest/gtest.h>

using namespace TestBytes;

namespace {

const int kTgaTrueColour = 88, kTgaGrey = 89;

QByteArray Header(quint8 idLength, quint8 type, quint16 w, quint16 h, quint8 bits)
{
    QByteArray b(18, '\0');
    b[0] = char(idLength);
    b[2] = char(type);
    b.replace(12, 2, U16(w, false));
    b.replace(14, 2, U16(h, false));
    b[16] = char(bits);
    b[17] = 0x20; // top-left origin: no effect on the size
    return b;
}

QByteArray Footer(quint32 extensionAt = 0)
{
    return U32(extensionAt, false) + QByteArray(4, '\0') + QByteArray("TRUEVISION-XFILE.\0", 18);
}

// A TGA 2.0 extension area: its size, then fields not read here.
QByteArray ExtensionArea()
{
    return U16(495, false) + QByteArray(493, ' ');
}

} // namespace

TEST(TgaRecogniser, RealFilesAtTheirExactSize)
{
    for (const char *name : {"picture.tga", "picture_grey.tga"}) {
        const QByteArray file = ReadFixture(QStringLiteral("images/") + name);
        ASSERT_FALSE(file.isEmpty()) << name;
        const Parsed p = ParseData(name[7] == 'g' ? kTgaGrey : kTgaTrueColour, file);
        ASSERT_TRUE(p.ok) << name;
        EXPECT_EQ(p.record.Size, quint64(file.size())) << name;
        EXPECT_TRUE(p.info.isEmpty());
        EXPECT_EQ(p.skip, 0);
    }
}

TEST(TgaRecogniser, SizeFromTheHeader)
{
    const QByteArray pixels(48 * 32 * 3, '\x11');
    const struct { QByteArray bytes; quint64 size; char skip; } cases[] = {
        {Header(0, 2, 640, 480, 24), 921618, 0},
        {Header(0, 3, 100, 10, 8), 1018, 0},
        // A TGA 2.0 footer right behind the pixels belongs to the file.
        {Header(0, 2, 48, 32, 24) + pixels + Footer(), 18 + 4608 + 26, 1},
        // So does an extension area there with a footer pointing at it.
        {Header(0, 2, 48, 32, 24) + pixels + ExtensionArea() + Footer(18 + 4608), 18 + 4608 + 495 + 26, 1},
        // A footer pointing elsewhere is not this file's.
        {Header(0, 2, 48, 32, 24) + pixels + ExtensionArea() + Footer(4000), 18 + 4608, 0},
        // The largest TGA taken is 40 MiB.
        {Header(0, 2, 4096, 4096, 32), 41943040, 0},
    };
    for (const auto &c : cases) {
        const Parsed p = ParseUncut(TgaRecogniser::GetTgaFileSize, c.bytes);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.record.Size, c.size);
        EXPECT_EQ(p.skip, c.skip);
    }
}

TEST(TgaRecogniser, RefusesOtherKindsOfTga)
{
    const QByteArray refused[] = {
        Header(5, 2, 64, 64, 24),  // an image id field
        Header(0, 10, 64, 64, 24), // run-length coded
        Header(0, 2, 64, 64, 15),  // no such pixel depth
        Header(0, 2, 0, 64, 24),   // no pixels
    };
    for (const QByteArray &b : refused)
        EXPECT_FALSE(ParseData(kTgaTrueColour, b).ok);
}
