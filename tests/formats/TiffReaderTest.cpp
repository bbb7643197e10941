#include "MemoryDevice.h"
#include "TiffAssembler.h"

#include "formats/RawNameParts.h"
#include "formats/TiffTreeExtent.h"
#include "formats/TiffReader.h"

#include <gtest/gtest.h>

// The shared TIFF directory reader and walk of the camera-RAW recognisers,
// and the camera text they name their finds by.

TEST(TiffReader, DirectoriesAreReadAsFarAsTheyAreThereAndNegativeCountsAreEmpty)
{
    for (const bool be : {false, true}) {
        TiffAssembler a(be);
        const quint32 one = a.WriteIfd({a.Short(0x0100, 7)});
        const quint32 three = a.WriteIfd({a.Short(0x0100, 1), a.Ascii(0x010F, "MAKER"), a.Long(0x0111, 9)}, 0, 0x1234);
        MemoryDevice d;
        d.bytes = a.bytes;
        QString info;
        const ParserContext ctx = d.Context(0, &info);
        TiffReader r(ctx, be);
        TiffDirectory dir;
        ASSERT_TRUE(r.ReadDirectory(one, dir));
        ASSERT_EQ(dir.entries.size(), 1);
        EXPECT_EQ(dir.entries[0].tag, 0x0100);
        quint32 v = 0;
        EXPECT_TRUE(r.Element(dir.entries[0], 0, v));
        EXPECT_EQ(v, 7u); // a SHORT read as a SHORT in either order
        ASSERT_TRUE(r.ReadDirectory(three, dir));
        EXPECT_EQ(dir.entries.size(), 3);
        EXPECT_EQ(dir.next, 0x1234u);
        EXPECT_EQ(r.Value(*dir.Find(0x010F), 64), QByteArray("MAKER\0", 6));
        EXPECT_TRUE(r.Value(*dir.Find(0x010F), 5).isEmpty()); // longer than asked for
        EXPECT_EQ(dir.End(), three + 2 + 36 + 4);

        // Counts of 0 and of 0x8000 or more give no directory.
        for (const quint16 count : {quint16(0), quint16(0x8000), quint16(0xFFFF)}) {
            TiffAssembler b = a;
            b.Put16(one, count);
            MemoryDevice e;
            e.bytes = b.bytes;
            const ParserContext c2 = e.Context(0, &info);
            TiffReader r2(c2, be);
            EXPECT_FALSE(r2.ReadDirectory(one, dir)) << count;
        }
    }
}

TEST(TiffReader, AnEntryCountBeyondTheDeviceReadsZerosWhereNothingArrived)
{
    TiffAssembler a(false);
    const quint32 at = a.WriteIfd({a.Short(0x0100, 1), a.Short(0x0101, 2)});
    a.Put16(at, 900); // claims 900 entries; the device ends after two
    MemoryDevice d;
    d.bytes = a.bytes;
    QString info;
    const ParserContext ctx = d.Context(0, &info);
    TiffReader r(ctx, false);
    TiffDirectory dir;
    ASSERT_TRUE(r.ReadDirectory(at, dir));
    EXPECT_EQ(dir.storedCount, 900);
    ASSERT_GE(dir.entries.size(), 2);
    EXPECT_LE(dir.entries.size(), 900);
    EXPECT_EQ(dir.entries[0].tag, 0x0100);
    EXPECT_EQ(dir.entries[1].tag, 0x0101);
    for (int i = 2; i < dir.entries.size(); ++i)
        EXPECT_EQ(dir.entries[i].tag, 0) << i;
}

TEST(TiffReader, IfdArraysAreReadWhereTheyLieNotPastTheValueField)
{
    // Type 13 (IFD) holds 4-byte offsets; 600 of them lie at the value
    // field's offset, one lies in the field itself.
    MemoryDevice d;
    d.bytes = QByteArray(8, '\0');
    for (quint32 i = 0; i < 600; ++i) {
        const quint32 v = i * 3;
        d.bytes.append(reinterpret_cast<const char *>(&v), 4);
    }
    QString info;
    const ParserContext ctx = d.Context(0, &info);
    TiffReader r(ctx, false);
    TiffEntry many;
    many.type = 13;
    many.count = 600;
    many.value = 8;
    quint32 v = 0;
    ASSERT_TRUE(r.Element(many, 518, v));
    EXPECT_EQ(v, 518u * 3);
    EXPECT_FALSE(r.Element(many, 600, v));
    QVector<quint32> all;
    ASSERT_TRUE(r.Elements(many, 1000, all));
    ASSERT_EQ(all.size(), 600);
    EXPECT_EQ(all[599], 599u * 3);

    TiffEntry one;
    one.type = 13;
    one.count = 1;
    one.value = 0x44;
    one.field[0] = 0x44;
    ASSERT_TRUE(r.Element(one, 0, v));
    EXPECT_EQ(v, 0x44u);
}

TEST(TiffTreeExtent, EndsOnCyclesAndAtItsDirectoryCap)
{
    // A chain of 100 directories, each pointing on to the next, the last back
    // to the first: the walk stops after kMaxDirectories.
    TiffAssembler a(true);
    QList<quint32> dirs;
    for (int i = 0; i < 100; ++i)
        dirs.append(a.WriteIfd({a.Long(0x00FE, quint32(i))}));
    a.SetIfd0(dirs[0]);
    for (int i = 0; i < 100; ++i)
        a.SetNext(dirs[i], dirs[(i + 1) % 100]);
    MemoryDevice d;
    d.bytes = a.bytes;
    QString info;
    const ParserContext ctx = d.Context(0, &info);
    TiffReader r(ctx, true);
    TiffTreeExtent extent(r);
    extent.Walk(dirs[0]);
    EXPECT_EQ(extent.End(), quint64(dirs[TiffTreeExtent::kMaxDirectories - 1]) + 2 + 12 + 4);
    EXPECT_LT(d.reads, 40);
}

TEST(RawNameParts, MakerAndModelMakeOneText)
{
    RawNameParts parts;
    parts.TakeMaker(QByteArray("SONY\0", 5));
    parts.TakeModel(QByteArray("DSC-R10\0", 8));
    EXPECT_EQ(parts.Text(), QByteArray("SONY DSC-R10"));
    EXPECT_TRUE(parts.TextStartsWith("SONY DSC-R1"));

    // A model that would take the text past 127 bytes is left out; a maker
    // text of more than 128 bytes is never taken.
    RawNameParts longModel;
    longModel.TakeMaker(QByteArray("ABCD\0", 5));
    longModel.TakeModel(QByteArray(123, 'm') + QByteArray(1, '\0'));
    EXPECT_EQ(longModel.Text(), QByteArray("ABCD "));
    RawNameParts longMaker;
    longMaker.TakeMaker(QByteArray(129, 'x'));
    EXPECT_FALSE(longMaker.TextTaken());

    // Zeros that pad the maker value do not hide the model.
    RawNameParts padded;
    padded.TakeMaker(QByteArray("SIGMA\0\0\0\0\0\0\0", 12));
    padded.TakeModel(QByteArray("SIGMA DP2\0\0\0", 12));
    EXPECT_EQ(padded.Text(), QByteArray("SIGMA SIGMA DP2"));

    QString info;
    tagNTDIR rec;
    padded.SetDate("2012:01:05 22:22:33");
    padded.SetSize(3264, 2448);
    padded.Compose(info, &rec, true);
    EXPECT_EQ(info, QStringLiteral("(Jan 05, 2012 10-22 PM)SIGMA SIGMA DP2(3264x2448)"));
    EXPECT_EQ(rec.DateText, QByteArray("20120105222233"));
    padded.SetSize(10000, 2448);
    info.clear();
    padded.Compose(info, &rec, true);
    EXPECT_EQ(info, QStringLiteral("(Jan 05, 2012 10-22 PM)SIGMA SIGMA DP2"));
}
