/*
 * Checks how the AIFF, AIFC and Ogg recognisers size a file, name it and tell the scan whether to
 * step over it. AIFF and AIFC input is mostly built in memory from IffChunk pieces wrapped by
 * Form, while Ogg input comes from fixtures, some of which a test damages or relabels first. The
 * returned Parsed then shows the outcome as size, info text, date and skip value. Real samples are
 * checked just when they are present.
 */
#include "AudioFileBuilders.h"
#include "AudioTestFiles.h"

#include <gtest/gtest.h>

using namespace audiofiles;

namespace {

constexpr int kAiff = 25;
constexpr int kAifc = 104;
constexpr int kOgg = 30;

QByteArray IffChunk(const char *id, const QByteArray &data)
{
    // The size field leaves out the pad byte that follows odd data: 3001 bytes of data give a size
    // of 3001 but a chunk of 8 + 3001 + 1 = 3010 bytes.
    QByteArray out = QByteArray(id, 4) + Be32(quint32(data.size())) + data;
    return data.size() % 2 ? out + '\0' : out;
}

QByteArray Form(const char *kind, const QByteArray &chunks, qint64 formSize = -1)
{
    // A negative formSize means the true one, the chunks plus the 4 bytes of the kind. A given one
    // is written as it is, so a test can claim more than the chunks fill.
    return "FORM" + Be32(formSize < 0 ? quint32(chunks.size() + 4) : quint32(formSize)) + kind + chunks;
}

} // namespace

TEST(AiffRecogniser, SizesByTheFormAndStepsOverOnlyWhatTheChunksConfirm)
{
    const QByteArray chunks = IffChunk("COMM", Payload(18)) + IffChunk("SSND", Payload(3001));
    const QByteArray file = Form("AIFF", chunks);
    const Parsed p = ParseBytes(kAiff, file);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(file.size()));
    EXPECT_EQ(p.skip, 1);
    EXPECT_TRUE(p.info.isEmpty());

    // A form size the chunks do not fill is taken, but the scan does not
    // step over it.
    const Parsed claimed = ParseUncut(kAiff, Form("AIFF", chunks, 1000000));
    ASSERT_TRUE(claimed.ok);
    // The form does not count its own id and size field, hence 1000000 + 8.
    EXPECT_EQ(claimed.record.Size, 1000008u);
    EXPECT_EQ(claimed.skip, 0);

    EXPECT_FALSE(ParseBytes(kAiff, Form("ILBM", chunks)).ok);
}

TEST(AiffRecogniser, NamesByTheCopyrightTextAndTheAnnotationsDate)
{
    const QByteArray chunks = IffChunk("(c) ", "Studio Nine Records, all rights kept")
        + IffChunk("ANNO", "Recorded: 2010-01-05 10:23:45") + IffChunk("COMM", Payload(18))
        + IffChunk("SSND", Payload(100));
    const Parsed p = ParseBytes(kAifc, Form("AIFC", chunks));
    ASSERT_TRUE(p.ok);
    // The copyright text is cut at 23 characters.
    EXPECT_EQ(p.info, QStringLiteral("Studio Nine Records, al(Jan 05, 2010 10-23 AM)"));
    EXPECT_EQ(p.record.DateText, QByteArray("20100105102345"));

    const Parsed r = ParseWholeFixture(kAiff, "tune.aiff");
    EXPECT_EQ(r.info, QStringLiteral("Fixture Works(Jan 05, 2010 10-23 AM)"));
    EXPECT_EQ(r.skip, 1);
    ParseWholeFixture(kAifc, "tune.aifc");

    const QByteArray sample = SampleFile("AIFF.aif");
    if (!sample.isEmpty()) {
        const Parsed s = ParseBytes(kAiff, sample, false);
        ASSERT_TRUE(s.ok);
        EXPECT_EQ(s.record.Size, quint64(sample.size()));
    }
}

TEST(OggRecogniser, WalksThePagesAndNamesByTitleAndLibraryDate)
{
    const Parsed p = ParseWholeFixture(kOgg, "tune.ogg");
    // libvorbis 1.3 names itself "Xiph.Org libVorbis I 20200704 (Reducing
    // Environment)": the date is the run of eight digits.
    EXPECT_EQ(p.info, QStringLiteral("Fixture Tune(Jul 04, 2020 12-00 AM)"));
    // Eight digits carry no time of day, so the name above shows midnight.
    EXPECT_EQ(p.record.DateText, QByteArray("20200704"));
    EXPECT_EQ(p.skip, 1);

    // The stream ends at the last intact page.
    QByteArray broken = AudioFixture("tune.ogg");
    const qsizetype last = broken.lastIndexOf("OggS");
    broken[last + 1] = 'x';
    const Parsed b = ParseBytes(kOgg, broken);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.record.Size, quint64(last));

    EXPECT_TRUE(ParseWholeFixture(kOgg, "tune.spx").info.isEmpty());
}

TEST(OggRecogniser, LeavesTheoraAndOtherStreamsAlone)
{
    QByteArray file = AudioFixture("tune.ogg");
    ASSERT_FALSE(file.isEmpty());
    file.replace(87, 6, "theora");
    EXPECT_FALSE(ParseBytes(kOgg, file).ok);
    QByteArray flac = AudioFixture("tune.ogg");
    // In a first page of one segment the page header takes 28 bytes and the packet type one more,
    // so the codec's name starts at offset 29.
    flac.replace(29, 6, "FLAC\0\0");
    EXPECT_FALSE(ParseBytes(kOgg, flac).ok);

    // The real sample (an encoder of its own, cover art in the comments).
    const QByteArray sample = SampleFile("Vorbis.ogg");
    if (!sample.isEmpty()) {
        const Parsed s = ParseBytes(kOgg, sample, false);
        ASSERT_TRUE(s.ok);
        EXPECT_LE(s.record.Size, quint64(sample.size()));
        EXPECT_GT(s.record.Size, 0u);
    }
}
