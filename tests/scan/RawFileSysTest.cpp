/*
 * Tests the dispatcher that decides which row of the scan list claims a unit, with a recogniser
 * that takes its answers from the unit itself. Each test sets the list, builds a RawFileSys and
 * sends one or more units through Dispatch::Run, then looks at the record, type name and category
 * left behind. SetScanList also clears the recorded calls and the refusing ids, so it has to come
 * before a test sets those. Stop flag and device geometry are globals that the tests put back.
 */
#include "FakeScanDevice.h"

#include <gtest/gtest.h>

#include "device/ReadDeviceSectors.h"
#include "device/ScopedSectorSource.h"

using namespace scantest;

namespace {

const QString Dev = QStringLiteral("/fake/dev");

struct Dispatch
{
    std::shared_ptr<FakeScanDevice> device = std::make_shared<FakeScanDevice>(64 * 512);
    ScopedSectorSource scoped{device};
    tagNTDIR record;
    char skip = 0;

    bool Run(RawFileSys &scanner, const QByteArray &unit, quint64 sector = 3)
    {
        device->Plant(sector, unit);
        const QByteArray padded = unit.leftJustified(512, '\0', true);
        return scanner.CheckFileHeader(reinterpret_cast<const unsigned char *>(padded.constData()), &record, Dev,
                                       sector, &skip, 0);
    }
};

} // namespace

TEST(Dispatcher, FirstRecordInListOrderThatSizesTheHitWins)
{
    struct Case {
        const char *what;
        QSet<int> refusing;
        const char *type;
    } cases[] = {
        {"both accept: the earlier row", {}, "AAA"},
        {"the first refuses: the next matching row", {20}, "BBB"},
        {"both refuse: no hit", {20, 21}, nullptr},
    };
    for (const Case &c : cases) {
        // "FAKE" and the shorter "FAK" both match the same unit, while "XXXX" never does. That
        // leaves two candidates whose order in the list decides.
        SetScanList({FakeRow(20, "AAA", "FAKE"), FakeRow(21, "BBB", "FAK"), FakeRow(22, "CCC", "XXXX")});
        FakeRefusingIds() = c.refusing;
        RawFileSys scanner(testsession::Session().Parts(), FakeRecognisers());
        Dispatch d;
        EXPECT_EQ(d.Run(scanner, FakeUnit(2048)), c.type != nullptr) << c.what;
        if (c.type) {
            EXPECT_EQ(scanner.TypeName, QLatin1String(c.type)) << c.what;
            EXPECT_EQ(d.record.Size, 2048u);
        }
    }
}

// Only the exact spellings with a comma and a blank are shortened: "JPEG,JPG" stays as it is.
// Photo, audio and video give categories 1, 2 and 3, and a group outside these, such as 4, falls
// back to 1.
TEST(Dispatcher, ShortensCompositeTypeNamesAndMapsGroups)
{
    struct Case {
        const char *typeName;
        HeaderGroup group;
        const char *hitName;
        quint8 category;
    } cases[] = {
        {"JPEG, JPG", HeaderGroup::Photo, "JPEG", 1}, {"TIFF, TIF", HeaderGroup::Photo, "TIFF", 1},
        {"MPEG, MPG", HeaderGroup::Video, "MPEG", 3}, {"AIFF, AIF", HeaderGroup::Audio, "AIFF", 2},
        {"MIDI, MID", HeaderGroup::Audio, "MIDI", 2}, {"ACD, W64", HeaderGroup::Audio, "ACD", 2},
        {"JPEG,JPG", HeaderGroup::Photo, "JPEG,JPG", 1},
        {"XYZ", HeaderGroup(4), "XYZ", 1},
    };
    for (const Case &c : cases) {
        SetScanList({FakeRow(30, c.typeName, "FAKE", c.group)});
        RawFileSys scanner(testsession::Session().Parts(), FakeRecognisers());
        Dispatch d;
        ASSERT_TRUE(d.Run(scanner, FakeUnit(512))) << c.typeName;
        EXPECT_EQ(scanner.TypeName, QLatin1String(c.hitName));
        EXPECT_EQ(scanner.LastHitCategory, c.category) << c.typeName;
    }
}

TEST(Dispatcher, UserDefinedTypesAreSizedFromTheirRecord)
{
    // Both rows match "USER", but id 30 refuses, so the hit passes on to id 120. From 110 on the
    // size comes from the row's limit: 1 KB gives 1024 bytes, and the preview covers all of them.
    SetScanList({FakeRow(30, "NOPE", "USER"), FakeRow(120, "XYZ", "USER", HeaderGroup::Video, 1)});
    FakeRefusingIds() = {30};
    RawFileSys scanner(testsession::Session().Parts(), FakeRecognisers());
    Dispatch d;
    d.record.Location = 99; // the dispatcher clears the record first
    ASSERT_TRUE(d.Run(scanner, QByteArray("USER")));
    EXPECT_EQ(d.record.Size, 1024u);
    EXPECT_EQ(d.record.Preview1Offset, 0u);
    EXPECT_EQ(d.record.Preview1Length, 1024u);
    EXPECT_EQ(d.record.Location, 0u);
    EXPECT_EQ(scanner.TypeName, QStringLiteral("XYZ"));
    EXPECT_EQ(scanner.LastHitCategory, 3);
}

TEST(Dispatcher, TypesWithoutARecogniserRefuseTheirHits)
{
    SetScanList({FakeRow(58, "DV", "FAKE"), FakeRow(16, "JPEG, JPG", "FAKE")});
    RecogniserSet onlyJpeg = FakeRecognisers();
    onlyJpeg.Has = [](int id) { return id == 16; };
    RawFileSys scanner(testsession::Session().Parts(), onlyJpeg);
    Dispatch d;
    ASSERT_TRUE(d.Run(scanner, FakeUnit(512)));
    EXPECT_EQ(scanner.TypeName, QStringLiteral("JPEG"));
    // A single call proves that the DV row, though first and matching, was passed over without
    // running the recogniser for it.
    ASSERT_EQ(FakeCalls().size(), 1u);
    EXPECT_EQ(FakeCalls()[0].typeId, 16);

    // Without any recogniser only user-defined rows can hit.
    RawFileSys none(testsession::Session().Parts(), RecogniserSet{});
    EXPECT_TRUE(none.Index().IsEmpty());
    Dispatch d2;
    EXPECT_FALSE(d2.Run(none, FakeUnit(512)));
}

TEST(Dispatcher, StopRequestEndsTheDispatchBeforeAnyRecogniser)
{
    SetScanList({FakeRow(20, "AAA", "FAKE")});
    RawFileSys scanner(testsession::Session().Parts(), FakeRecognisers());
    g_AbortRequested = true;
    Dispatch d;
    EXPECT_FALSE(d.Run(scanner, FakeUnit(512)));
    // Cleared before the last check so that the stop request can't carry over into later tests.
    g_AbortRequested = false;
    EXPECT_TRUE(FakeCalls().empty());
}

TEST(Dispatcher, EmptiesTheMetadataTextForEveryUnit)
{
    SetScanList({FakeRow(20, "AAA", "FAKE")});
    RawFileSys scanner(testsession::Session().Parts(), FakeRecognisers());
    Dispatch d;
    ASSERT_TRUE(d.Run(scanner, FakeUnit(512, false, true, "(640x480)")));
    EXPECT_EQ(scanner.MetadataText(), QStringLiteral("(640x480)"));
    // This unit matches no signature, so no recogniser runs, and yet the text must be empty.
    // Otherwise the "(640x480)" of the previous find could be taken for that of a later one.
    EXPECT_FALSE(d.Run(scanner, QByteArray("nothing here"), 4));
    EXPECT_TRUE(scanner.MetadataText().isEmpty());
}

TEST(RawFileSysHelpers, PhotoTypesAndGeometry)
{
    // The check is case-sensitive and expects the shortened name, so a composite such as "JPEG,
    // JPG" has to be shortened first.
    EXPECT_TRUE(RawFileSys::IsPhotoFileType(QStringLiteral("JPEG")));
    EXPECT_TRUE(RawFileSys::IsPhotoFileType(QStringLiteral("X3F")));
    EXPECT_FALSE(RawFileSys::IsPhotoFileType(QStringLiteral("jpeg")));
    EXPECT_FALSE(RawFileSys::IsPhotoFileType(QStringLiteral("JPEG, JPG")));
    EXPECT_FALSE(RawFileSys::IsPhotoFileType(QStringLiteral("MP3")));

    SetScanList({});
    struct Case {
        bool optical;
        quint32 deviceSector;
        quint32 sectorSize, perRead;
    } cases[] = {{false, 512, 512, 2048}, {false, 4096, 4096, 256}, {false, 1000, 512, 2048}, {true, 2352, 2048, 1}};
    // Reads on ordinary media come to 1 MiB: 2048 x 512 or 256 x 4096 bytes. A device sector of
    // 1000 falls back to 512, and optical media use 2048-byte sectors, one per read. The globals
    // are set before the scanner is built, as its geometry is checked straight after construction.
    for (const Case &c : cases) {
        g_OpticalMedia = c.optical;
        g_SectorSize = c.deviceSector;
        RawFileSys scanner(testsession::Session().Parts(), FakeRecognisers());
        EXPECT_EQ(scanner.SectorSize, c.sectorSize);
        EXPECT_EQ(scanner.SectorsPerRead, c.perRead);
    }
    g_OpticalMedia = false;
    g_SectorSize = 512;
}
