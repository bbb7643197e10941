#include "MemoryDevice.h"
#include "RawFileBuilders.h"
#include "TiffAssembler.h"

#include <gtest/gtest.h>

// The camera-RAW recognisers over files built from their formats' layouts:
// each is recognised at its exact size, named with its date, camera text and
// picture size, and its preview ranges located; wherever it starts and
// whatever the sector size.
namespace {

void ExpectBuilt(const rawfiles::Built &f, const Parsed &p, const char *where)
{
    const QString what = f.label + QLatin1String(" ") + QLatin1String(where);
    ASSERT_TRUE(p.ok) << qPrintable(what);
    EXPECT_EQ(p.record.Size, quint64(f.bytes.size())) << qPrintable(what);
    EXPECT_EQ(p.info.toStdString(), f.info.toStdString()) << qPrintable(what);
    EXPECT_EQ(p.record.Preview1Offset, f.preview1Offset) << qPrintable(what);
    EXPECT_EQ(p.record.Preview1Length, f.preview1Offset ? f.preview1Length : quint32(f.bytes.size()))
        << qPrintable(what);
    EXPECT_EQ(p.record.Preview2Offset, f.preview2Offset) << qPrintable(what);
    EXPECT_EQ(p.record.Preview2Length, f.preview2Length) << qPrintable(what);
}

Parsed ParseBuilt(const rawfiles::Built &f, quint32 sectorSize = 512, quint64 atSector = 0)
{
    MemoryDevice d;
    d.sectorSize = sectorSize;
    d.bytes = Filler(int(atSector * sectorSize), 3) + f.bytes + Filler(4096, 4);
    return ParseWith(f.typeId, d, atSector);
}

} // namespace

TEST(CameraRawRecognisers, EveryBuiltFileAtItsExactSizeWithNameAndPreviews)
{
    for (const rawfiles::Built &f : rawfiles::All()) {
        if (f.typeId == 9) {
            // Kodak TIFF names nothing and keeps no preview range.
            const Parsed p = ParseBuilt(f);
            ASSERT_TRUE(p.ok);
            EXPECT_EQ(p.record.Size, quint64(f.bytes.size()));
            EXPECT_EQ(p.record.Preview1Length, 0u);
            EXPECT_TRUE(p.info.isEmpty());
            continue;
        }
        ExpectBuilt(f, ParseBuilt(f), "at sector 0");
        ExpectBuilt(f, ParseBuilt(f, 512, 5), "at sector 5");
        ExpectBuilt(f, ParseBuilt(f, 2048, 2), "with 2048-byte sectors");
    }
}

TEST(CameraRawRecognisers, CutShortFilesAreSizedByTheirDirectoriesAndCutWhereTheDeviceEnds)
{
    // The device ends 64 bytes before the file does. The recogniser still
    // reads the whole file's size from its directories; the table cuts the
    // find to what the device holds, and a preview that is the whole file
    // with it. CRW and X3F keep their directories at the end: without them
    // they claim no bytes at all.
    for (const rawfiles::Built &f : rawfiles::All()) {
        SCOPED_TRACE(f.label.toStdString());
        MemoryDevice d;
        d.bytes = f.bytes.left(f.bytes.size() - 64);
        const quint64 readable = quint64(d.bytes.size());
        Parsed alone;
        const ParserContext ctx = d.Context(0, &alone.info);
        const ParserEntry *e = ParserTable::Find(f.typeId);
        ASSERT_TRUE(e && e->parse);
        alone.ok = e->parse(ctx, &alone.record, ParserTable::ArgsFor(f.typeId, &alone.skip, 0));
        const Parsed cut = ParseWith(f.typeId, d);
        ASSERT_TRUE(alone.ok);
        ASSERT_TRUE(cut.ok);
        if (f.typeName == QLatin1String("CRW") || f.typeName == QLatin1String("X3F")) {
            EXPECT_EQ(alone.record.Size, 0u);
            EXPECT_EQ(cut.record.Size, 0u);
            continue;
        }
        EXPECT_EQ(alone.record.Size, quint64(f.bytes.size()));
        EXPECT_EQ(cut.record.Size, readable);
        if (alone.record.Preview1Offset == 0 && alone.record.Preview1Length == alone.record.Size) {
            EXPECT_EQ(cut.record.Preview1Length, readable);
        } else {
            EXPECT_EQ(cut.record.Preview1Offset, alone.record.Preview1Offset);
            EXPECT_EQ(cut.record.Preview1Length, alone.record.Preview1Length);
        }
    }
}

TEST(CameraRawRecognisers, EachRefusesTheOthersFiles)
{
    const QList<rawfiles::Built> all = rawfiles::All();
    for (const rawfiles::Built &f : all) {
        for (const rawfiles::Built &other : all) {
            if (other.typeName == f.typeName || (f.typeId == 9 || other.typeId == 9))
                continue;
            // A Kodak RAW recogniser of another variant, or a TIFF maker the
            // recogniser does not know, must say no.
            MemoryDevice d;
            d.bytes = other.bytes;
            const Parsed p = ParseWith(f.typeId, d);
            EXPECT_FALSE(p.ok && p.record.Size != 0)
                << qPrintable(f.label) << " took " << qPrintable(other.label);
        }
    }
}

TEST(CameraRawRecognisers, PreviewOnlyModeStopsOnceThePreviewIsKnown)
{
    struct Case
    {
        rawfiles::Built file;
        bool sized; // whether the size is still computed on that road
    };
    const Case cases[] = {{rawfiles::Nef(true), false}, {rawfiles::Nrw(), false}, {rawfiles::Cr2(), false},
                          {rawfiles::Pef(), true},      {rawfiles::Raf(), true},  {rawfiles::Crw(), false}};
    for (const Case &c : cases) {
        MemoryDevice d;
        d.bytes = c.file.bytes;
        Parsed p;
        const ParserContext ctx = d.Context(0, &p.info);
        p.ok = ParserTable::Run(c.file.typeId, ctx, &p.record, &p.skip, 1) == ParseOutcome::Accepted;
        ASSERT_TRUE(p.ok) << qPrintable(c.file.label);
        EXPECT_EQ(p.record.Preview1Offset, c.file.preview1Offset) << qPrintable(c.file.label);
        EXPECT_EQ(p.record.Preview1Length, c.file.preview1Length) << qPrintable(c.file.label);
        if (!c.sized) {
            EXPECT_EQ(p.record.Size, 0u) << qPrintable(c.file.label);
        }
    }
}

TEST(CameraRawRecognisers, OnlyRw2SetsTheSkipFlag)
{
    for (const rawfiles::Built &f : rawfiles::All()) {
        const Parsed p = ParseBuilt(f);
        EXPECT_EQ(p.skip, f.typeId == 51 ? 1 : 0) << qPrintable(f.label);
    }
}

