#include "ImageSamples.h"
#include "TestBytes.h"

#include "formats/EpsRecogniser.h"

#include <gtest/gtest.h>

using namespace TestBytes;

namespace {

const int kEpsPreview = 108, kEpsText = 109;

QByteArray Text(const char *version, const QByteArray &body)
{
    return QByteArray("%!PS-Adobe-3.0 ") + version + "\n" + body;
}

// The size the recogniser gives before the scan's range cuts it.
quint64 UncutSize(const QByteArray &bytes, QString *info = nullptr)
{
    MemoryDevice d;
    d.bytes = bytes + Filler(1024, 5);
    QString text;
    const ParserContext ctx = d.Context(0, info ? info : &text);
    tagNTDIR record;
    EXPECT_TRUE(EpsRecogniser::GetEpsFileSize(ctx, &record));
    return record.Size;
}

} // namespace

TEST(EpsRecogniser, RealFilesAtTheirExactSize)
{
    // Ghostscript's prolog holds the text "(%%EOF)", which ends no file.
    const QByteArray text = ReadFixture(QStringLiteral("images/drawing.eps"));
    ASSERT_FALSE(text.isEmpty());
    Parsed p = ParseData(kEpsText, text);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(text.size()));
    EXPECT_EQ(p.info, QStringLiteral("D:20210615103000Z00'00'"));

    const QByteArray preview = ReadFixture(QStringLiteral("images/drawing_preview.eps"));
    ASSERT_FALSE(preview.isEmpty());
    p = ParseData(kEpsPreview, preview);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(preview.size()));
    EXPECT_EQ(p.skip, 1);
}

TEST(EpsRecogniser, PreviewHeaderSections)
{
    QByteArray header = QByteArray("\xC5\xD0\xD3\xC6", 4) + U32(30, false) + U32(100000, false) + U32(0, false)
        + U32(0, false) + U32(100030, false) + U32(50000, false) + U16(0xFFFF, false);
    QByteArray file = header + Text("EPSF-3.0", "%%Title: holiday.eps\n%%EndComments\n");
    file += QByteArray(150030 - file.size(), ' ');
    Parsed p = ParseData(kEpsPreview, file);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, 150030u);
    EXPECT_EQ(p.info, QStringLiteral("holiday"));
    // The TIFF first: the PostScript section ends the file.
    Put32(header, 4, 50030, false);
    Put32(header, 20, 30, false);
    EXPECT_EQ(UncutSize(header), 150030u);
}

TEST(EpsRecogniser, TextVersionsAndNames)
{
    QString info;
    // EPSF-2.0 files are taken as 20 MiB long.
    EXPECT_EQ(UncutSize(Text("EPSF-2.0", "%%Title: (Garden)\n%%EOF\n"), &info), 20971520u);
    EXPECT_EQ(info, QStringLiteral("Garden"));
    // EPSF-1.2 ends behind its first "showpage".
    QByteArray old = Text("EPSF-1.2", "%%CreationDate: Mon Jan 5 1998\n%%EndComments\n");
    old += QByteArray(5000 - old.size(), ' ') + "showpage\n%%Trailer\n";
    EXPECT_EQ(UncutSize(old, &info), 5011u);
    EXPECT_EQ(info, QStringLiteral("Mon Jan 5 1998"));
    // Another version: recognised, of no size.
    EXPECT_EQ(UncutSize(Text("EPSF-9.9", "")), 0u);
    EXPECT_FALSE(ParseData(kEpsText, "%!PS-Adobe-3.0\n%%EOF\n").ok);
}

TEST(EpsRecogniser, EndOfAnEpsf30FileSkipsEmbeddedData)
{
    // A counted data block holding "%%EOF" lines, then the real end.
    const QByteArray data = QByteArray(400, 'd') + "\n%%EOF\n" + QByteArray(593, 'd');
    const QByteArray counted = Text("EPSF-3.0", "%%Title: blocks.eps\n%%BeginData: 1000 Binary Bytes\n" + data
                                                    + "\n%%EndData\nshowpage\n%%EOF\r\n");
    Parsed p = ParseData(kEpsText, counted);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(counted.size()));
    EXPECT_EQ(p.info, QStringLiteral("blocks"));

    // Embedded documents, one nested in the other, each with its own end line.
    const QByteArray placed = Text("EPSF-3.0", "%%Creator: a test\n%%EndComments\n%%BeginDocument: outer.eps\n%!PS-Adobe-3.0 EPSF-3.0\n"
                                               "%%BeginDocument: inner.eps\n%%EOF\n%%EndDocument\n%%EOF\n"
                                               "%%EndDocument\nshowpage\n%%EOF\n");
    p = ParseData(kEpsText, placed);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(placed.size()));
    // One that never ends: the end is not known, so all that can be read
    // (here the filler behind it) is taken.
    const QByteArray open = Text("EPSF-3.0", "%%EndComments\n%%BeginDocument: open.eps\n%%EOF\n");
    EXPECT_EQ(UncutSize(open), quint64(open.size()) + 1024);

    // A setup section's non-printing part with a gradient, both holding
    // "%%EOF" lines.
    const QByteArray setup = Text("EPSF-3.0", "%%BeginProlog\n%%EndProlog\n%%BeginSetup\nBegin_NonPrinting\n%%EOF\n"
                                              "_BeginGradient\n<\n%%EOF\n_EndGradient\n%%EOF\nEnd_NonPrinting\n"
                                              "%%EndSetup\nshowpage\n%%EOF\n");
    p = ParseData(kEpsText, setup);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(setup.size()));
}

TEST(EpsRecogniser, StrippedSampleIsNamedAndBounded)
{
    const QByteArray sample = SampleBytes(QStringLiteral("PostScript.eps"));
    if (sample.isEmpty())
        GTEST_SKIP() << "no shared samples";
    MemoryDevice d;
    d.bytes = sample;
    const Parsed p = ParseWith(kEpsText, d);
    ASSERT_TRUE(p.ok);
    EXPECT_LE(p.record.Size, quint64(sample.size()));
    EXPECT_EQ(p.info, QStringLiteral("c"));
}
