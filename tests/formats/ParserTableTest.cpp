#include "MemoryDevice.h"

#include "formats/ParserTable.h"

#include <gtest/gtest.h>

#include <set>

TEST(ParserTable, EveryBuiltInTypeIdHasItsRecogniser)
{
    std::set<std::string> names;
    for (int id = 0; id < ParserTable::BuiltInTypeCount; ++id) {
        const ParserEntry *e = ParserTable::Find(id);
        ASSERT_NE(e, nullptr) << id;
        names.insert(e->parserName);
    }
    EXPECT_EQ(names.size(), 71u); // recognisers, several serving more than one id
    EXPECT_EQ(ParserTable::Find(-1), nullptr);
    EXPECT_EQ(ParserTable::Find(110), nullptr);
    EXPECT_EQ(ParserTable::Find(255), nullptr);
}

TEST(ParserTable, SharedRecognisersAndTheirFourthArgument)
{
    const struct { int id; const char *name; ParserArgKind kind; int variant; } cases[] = {
        {0, "GetNefFileSize", ParserArgKind::PreviewOnly, 0},
        {1, "GetNefFileSize", ParserArgKind::PreviewOnly, 0},
        {7, "GetKodakRawFileSize", ParserArgKind::Variant, 1},
        {8, "GetKodakRawFileSize", ParserArgKind::Variant, 3},
        {10, "GetKodakRawFileSize", ParserArgKind::Variant, 2},
        {16, "GetJpegFileSize", ParserArgKind::SkipFlag, 0},
        {17, "GetTiffFileSize", ParserArgKind::None, 0},
        {18, "GetTiffFileSize", ParserArgKind::None, 0},
        {19, "GetBmpFileSize", ParserArgKind::None, 0},
        {20, "GetGifFileSize", ParserArgKind::None, 0},
        {21, "GetPngFileSize", ParserArgKind::None, 0},
        {28, "GetMp4FileSize", ParserArgKind::Variant, 1},
        {34, "GetMp4FileSize", ParserArgKind::Variant, 0},
        {35, "GetMp4FileSize", ParserArgKind::Variant, 2},
        {36, "GetMp4FileSize", ParserArgKind::Variant, 3},
        {60, "GetMp4FileSize", ParserArgKind::Variant, 4},
        {61, "GetMp4FileSize", ParserArgKind::Variant, 5},
        {31, "GetAsfFileSize", ParserArgKind::Variant, 1},
        {33, "GetAsfFileSize", ParserArgKind::Variant, 0},
        {41, "GetMovFileSize", ParserArgKind::SkipFlag, 0},
        {100, "GetMosFileSize", ParserArgKind::None, 0},
        {101, "GetPgmFileSize", ParserArgKind::None, 0},
        {104, "GetAiffFileSize", ParserArgKind::SkipFlag, 0},
        {105, "GetMp3FileSize", ParserArgKind::SkipFlag, 0},
        {107, "GetMxfFileSize", ParserArgKind::SkipFlag, 0},
        {109, "GetEpsFileSize", ParserArgKind::None, 0},
    };
    for (const auto &c : cases) {
        const ParserEntry *e = ParserTable::Find(c.id);
        ASSERT_NE(e, nullptr) << c.id;
        EXPECT_STREQ(e->parserName, c.name) << c.id;
        EXPECT_EQ(e->argKind, c.kind) << c.id;
        EXPECT_EQ(e->variant, c.variant) << c.id;
    }
}

// Every recogniser gets the skip flag; the variant and the mode only those of
// their kind.
TEST(ParserTable, ArgsCarryTheSkipFlagAndTheRecognisersOwnArgument)
{
    char skip = 0;
    ParserArgs a = ParserTable::ArgsFor(16, &skip, 1);
    EXPECT_EQ(a.skipPastFile, &skip);
    EXPECT_EQ(a.previewOnly, 0);
    a = ParserTable::ArgsFor(0, &skip, 1);
    EXPECT_EQ(a.skipPastFile, &skip);
    EXPECT_EQ(a.previewOnly, 1);
    a = ParserTable::ArgsFor(8, &skip, 1);
    EXPECT_EQ(a.variant, 3);
    EXPECT_EQ(a.skipPastFile, &skip);
    a = ParserTable::ArgsFor(21, &skip, 1);
    EXPECT_EQ(a.skipPastFile, &skip);
    EXPECT_EQ(a.previewOnly, 0);
    EXPECT_EQ(a.variant, 0);
}

TEST(ParserTable, RunRefusesWhatNoRecogniserServes)
{
    MemoryDevice d;
    d.bytes = ReadFixture(QStringLiteral("media/photo_plain.jpg"));
    ASSERT_FALSE(d.bytes.isEmpty());
    QString info;
    const ParserContext ctx = d.Context(0, &info);
    tagNTDIR rec;
    char skip = 0;
    EXPECT_EQ(ParserTable::Run(110, ctx, &rec, &skip, 0), ParseOutcome::NoParser);
    EXPECT_EQ(ParserTable::Run(-3, ctx, &rec, &skip, 0), ParseOutcome::NoParser);
    EXPECT_EQ(ParserTable::Run(16, ctx, nullptr, &skip, 0), ParseOutcome::NoParser);
    for (int id = 0; id < ParserTable::BuiltInTypeCount; ++id) {
        if (!ParserTable::HasParser(id)) {
            EXPECT_EQ(ParserTable::Run(id, ctx, &rec, &skip, 0), ParseOutcome::NoParser) << id;
        }
    }
    EXPECT_EQ(d.reads, 0);
    EXPECT_EQ(ParserTable::Run(21, ctx, &rec, &skip, 0), ParseOutcome::Rejected);
    EXPECT_EQ(skip, 0);
    EXPECT_EQ(ParserTable::Run(16, ctx, &rec, &skip, 0), ParseOutcome::Accepted);
    EXPECT_EQ(skip, 1);
}

TEST(ParserTable, ContextWithoutReaderReadsNothing)
{
    ParserContext ctx;
    QString info;
    ctx.infoText = &info;
    for (int id : {16, 17, 19, 20, 21}) {
        tagNTDIR rec;
        rec.Location = 99;
        char skip = 0;
        EXPECT_EQ(ParserTable::Run(id, ctx, &rec, &skip, 0), ParseOutcome::Rejected) << id;
        EXPECT_EQ(rec.Location, 0u) << id; // the record is cleared first
        EXPECT_TRUE(info.isEmpty());
    }
}
