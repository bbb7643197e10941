#include "MemoryDevice.h"

#include "formats/ParserTable.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

// Every built-in type id names a recogniser of the one form; ids outside
// the table name none.
TEST(ParserTable, EveryBuiltInTypeIdHasItsRecogniser)
{
    for (int id = 0; id < ParserTable::BuiltInTypeCount; ++id) {
        const ParserEntry *e = ParserTable::Find(id);
        ASSERT_NE(e, nullptr) << id;
        const QByteArray name(e->parserName);
        EXPECT_TRUE(name.startsWith("Get") && name.endsWith("FileSize")) << id << " " << e->parserName;
        EXPECT_EQ(ParserTable::HasParser(id), e->parse != nullptr) << id;
    }
    for (int id : {-1, ParserTable::BuiltInTypeCount, 255})
        EXPECT_EQ(ParserTable::Find(id), nullptr) << id;
}

// One recogniser serving several ids is told them apart by its variant:
// every id of a variant recogniser has its own, and the ids of one
// recogniser agree on the kind of their fourth argument.
TEST(ParserTable, IdsSharingARecogniserAreToldApartByTheirVariant)
{
    std::map<std::string, std::vector<const ParserEntry *>> byName;
    for (int id = 0; id < ParserTable::BuiltInTypeCount; ++id)
        byName[ParserTable::Find(id)->parserName].push_back(ParserTable::Find(id));
    for (const auto &[name, entries] : byName) {
        std::set<int> variants;
        for (const ParserEntry *e : entries) {
            EXPECT_EQ(e->argKind, entries.front()->argKind) << name;
            EXPECT_EQ(e->parse, entries.front()->parse) << name;
            variants.insert(e->variant);
        }
        if (entries.front()->argKind == ParserArgKind::Variant) {
            EXPECT_EQ(variants.size(), entries.size()) << name;
        }
    }
}

// The scan sizes each real file with the recogniser of its type: the file is
// taken by its own type ids and turned down by every other recogniser built.
TEST(ParserTable, EachFileIsTakenByTheRecogniserOfItsType)
{
    const struct { const char *file; std::set<int> ids; } cases[] = {
        {"photo_exif.jpg", {16}},      {"photo_plain.jpg", {16}}, {"picture_le.tif", {17, 18}},
        {"picture_be.tif", {17, 18}},  {"picture.bmp", {19}},     {"picture.gif", {20}},
        {"picture.png", {21}},
    };
    for (const auto &c : cases) {
        const QByteArray file = ReadFixture(QStringLiteral("media/") + QLatin1String(c.file));
        ASSERT_FALSE(file.isEmpty()) << c.file;
        for (int id = 0; id < ParserTable::BuiltInTypeCount; ++id) {
            if (!ParserTable::HasParser(id))
                continue;
            MemoryDevice d;
            d.bytes = PadToSector(file + Filler(4096));
            const Parsed p = ParseWith(id, d);
            if (c.ids.count(id)) {
                EXPECT_TRUE(p.ok) << c.file << " type " << id;
                EXPECT_GT(p.record.Size, 0u) << c.file << " type " << id;
            } else {
                EXPECT_FALSE(p.ok) << c.file << " taken by type " << id;
            }
        }
    }
}

// Every recogniser gets the skip flag; the variant and the mode only those of
// their kind.
TEST(ParserTable, ArgsCarryTheSkipFlagAndTheRecognisersOwnArgument)
{
    char skip = 0;
    for (int id = 0; id < ParserTable::BuiltInTypeCount; ++id) {
        const ParserEntry *e = ParserTable::Find(id);
        const ParserArgs a = ParserTable::ArgsFor(id, &skip, 1);
        EXPECT_EQ(a.skipPastFile, &skip) << id;
        EXPECT_EQ(a.previewOnly, e->argKind == ParserArgKind::PreviewOnly ? 1 : 0) << id;
        EXPECT_EQ(a.variant, e->argKind == ParserArgKind::Variant ? e->variant : 0) << id;
    }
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
