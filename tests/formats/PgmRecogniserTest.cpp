/*
 * Checks that a PGM is sized from its header alone, as header length plus width x height x bytes
 * per sample, and named by its dimensions. Real files go through the type id, while bare headers
 * go straight to the recogniser function.
 */
#include "ImageSamples.h"

#include "formats/PgmRecogniser.h"

#include <gtest/gtest.h>

namespace {

const int kPgmLineFeed = 84;

} // namespace

TEST(PgmRecogniser, RealFilesAtTheirExactSizeNamedByDimensions)
{
    const struct { const char *name; const char *text; } files[] = {
        {"picture.pgm", "(120x100)"},
        {"picture_16bit.pgm", "(48x32)"}, // a comment line, two bytes a sample
    };
    for (const auto &f : files) {
        const QByteArray file = ReadFixture(QStringLiteral("images/") + f.name);
        ASSERT_FALSE(file.isEmpty()) << f.name;
        const Parsed p = ParseData(kPgmLineFeed, file);
        ASSERT_TRUE(p.ok) << f.name;
        EXPECT_EQ(p.record.Size, quint64(file.size())) << f.name;
        // The preview spans the whole file, so its length equals the size.
        EXPECT_EQ(p.record.Preview1Length, quint32(file.size())) << f.name;
        EXPECT_EQ(p.info, QLatin1String(f.text)) << f.name;
    }
}

TEST(PgmRecogniser, HeaderForms)
{
    // No pixels follow these headers, so each size is pure arithmetic. A greatest grey value of
    // 1000 needs two bytes a sample: 27 + 7 * 3 * 2 = 69.
    const struct { QByteArray header; quint64 size; const char *text; } cases[] = {
        {"P5\n640 480\n255\n", 15 + 640 * 480, "(640x480)"},
        {"P5\r\n# scanner\r\n1024 768\r\n255\n", 29 + 1024 * 768, "(1024x768)"},
        {"P5 12000 2 255 ", 15 + 24000, ""},             // too wide for a name
        {"P5\n7 3\n# late comment\n1000\n", 27 + 42, "(7x3)"}, // 16-bit samples
        {"P5\nwidth\n", 0, ""},                              // no numbers: no size
        {"P5\n640 480\n0\n", 0, ""},                         // no grey levels
    };
    for (const auto &c : cases) {
        const Parsed p = ParseUncut(PgmRecogniser::GetPgmFileSize, c.header);
        // Unusable numbers behind a P5 mark still count as recognised, with size 0; only another
        // mark, as in the P6 case below, is refused.
        ASSERT_TRUE(p.ok) << c.header.constData();
        EXPECT_EQ(p.record.Size, c.size) << c.header.constData();
        EXPECT_EQ(p.info, QLatin1String(c.text)) << c.header.constData();
    }
    EXPECT_FALSE(ParseData(kPgmLineFeed, "P6\n640 480\n255\n").ok);
}
