#include "FakeScanDevice.h"
#include "ScanTestSupport.h"

#include "device/ScopedSectorSource.h"

#include <algorithm>


using namespace scantest;

namespace {

const QString Dev = QStringLiteral("/fake/dev");

// The usual rows: JPEG photos, DV video, WAV audio, all served by the fake.
void UseFakeList()
{
    SetScanList({FakeRow(16, "JPEG, JPG", "FAKE"), FakeRow(58, "DV", "FKDV", HeaderGroup::Video),
                 FakeRow(22, "WAV", "FKAU", HeaderGroup::Audio)});
}

struct Scan
{
    std::shared_ptr<FakeScanDevice> device;
    ScopedSectorSource scoped;
    RawScanRun run;

    explicit Scan(quint64 sectors) : device(std::make_shared<FakeScanDevice>(sectors * 512)), scoped(device) {}
    void Go(quint64 start, quint64 end) { run.Run(Dev, start, end, FakeRecognisers()); }
};

} // namespace

TEST(RawScanLoop, ReadsInChunksOfOneMegabyteAndExaminesEveryUnitOnce)
{
    UseFakeList();
    Scan scan(5000);
    for (quint64 s : {0, 2047, 2048, 4999})
        scan.device->Plant(s, FakeUnit(512));
    scan.Go(0, 5000);
    EXPECT_EQ(CalledSectors(), QList<quint64>({0, 2047, 2048, 4999}));
    // Scan reads: 2048, 2048 and the last 904 sectors (the recogniser's own
    // one-sector reads are the others).
    QList<quint64> chunkSizes;
    for (const auto &r : scan.device->Reads())
        if (r.count > 512)
            chunkSizes.append(r.count / 512);
    EXPECT_EQ(chunkSizes, QList<quint64>({2048, 2048, 904}));
    EXPECT_EQ(CollectFinds().size(), 4);
}

TEST(RawScanLoop, ShortRangeIsOneReadOfItsLength)
{
    UseFakeList();
    Scan scan(100);
    scan.device->Plant(59, FakeUnit(512));
    scan.device->Plant(60, FakeUnit(512));
    scan.Go(10, 60);
    EXPECT_EQ(CalledSectors(), QList<quint64>({59}));
    EXPECT_EQ(scan.device->Reads().front().offset, 10u * 512);
    EXPECT_EQ(scan.device->Reads().front().count, 50u * 512);
}

TEST(RawScanLoop, SkipStepsOverTheFileBody)
{
    struct Case {
        const char *type;
        quint64 size;
        quint64 next; // first sector examined after the hit at 100
    } cases[] = {
        {"FAKE", 1536, 103},        // three whole sectors
        {"FAKE", 1537, 104},        // a started sector counts
        {"FKDV", 1000, 101},        // DV: the frame allowance never makes the step negative
        {"FKDV", 119988, 101},
        {"FKDV", 119988 + 1024, 102},
    };
    for (const Case &c : cases) {
        UseFakeList();
        Scan scan(400);
        scan.device->Plant(100, FakeUnit(c.size, true, true, {}, c.type));
        for (quint64 s = 101; s <= 110; ++s)
            scan.device->Plant(s, FakeUnit(0, false, false));
        scan.Go(0, 400);
        const QList<quint64> called = CalledSectors();
        ASSERT_GE(called.size(), 2) << c.type << " " << c.size;
        EXPECT_EQ(called[1], c.next) << c.type << " " << c.size;
    }
}

TEST(RawScanLoop, SkipIntoALaterChunkContinuesAtTheRightUnit)
{
    UseFakeList();
    Scan scan(8000);
    scan.device->Plant(2000, FakeUnit((5000 - 2000) * 512, true));
    for (quint64 s : {2500, 4095, 4096, 4999, 5000, 5001})
        scan.device->Plant(s, FakeUnit(0, false, false));
    scan.Go(0, 8000);
    EXPECT_EQ(CalledSectors(), QList<quint64>({2000, 5000, 5001}));
    // The chunk read after the skip lies on the grid at or below sector 5000.
    QList<quint64> chunkStarts;
    for (const auto &r : scan.device->Reads())
        if (r.count > 512)
            chunkStarts.append(r.offset / 512);
    EXPECT_EQ(chunkStarts, QList<quint64>({0, 4096, 6144}));
}

TEST(RawScanLoop, SkipToTheRangeEndEndsTheScan)
{
    UseFakeList();
    Scan scan(3000);
    scan.device->Plant(10, FakeUnit((1000 - 10) * 512, true));
    scan.device->Plant(999, FakeUnit(512));
    scan.device->Plant(1000, FakeUnit(512));
    scan.Go(0, 1000);
    EXPECT_EQ(CalledSectors(), QList<quint64>({10}));
    EXPECT_EQ(CollectFinds().size(), 1);
}

TEST(RawScanLoop, EmptyAndOversizedFindsAreNotFiledAndDoNotSkip)
{
    UseFakeList();
    Scan scan(100);
    scan.device->Plant(10, FakeUnit(0, true));
    scan.device->Plant(11, FakeUnit(100 * 512 + 1, true));
    scan.device->Plant(12, FakeUnit(100 * 512, true));
    scan.device->Plant(13, FakeUnit(512));
    scan.Go(0, 100);
    EXPECT_EQ(CalledSectors(), QList<quint64>({10, 11, 12}));
    const auto finds = CollectFinds();
    ASSERT_EQ(finds.size(), 1);
    EXPECT_TRUE(finds.contains(12));
}

TEST(RawScanLoop, UnreadableSectorsAreZerosAndTheScanGoesOn)
{
    UseFakeList();
    Scan scan(4200);
    scan.device->MakeUnreadable(5);
    for (quint64 s = 2040; s < 2056; ++s)
        scan.device->MakeUnreadable(s);
    scan.device->Plant(5, FakeUnit(512));    // unreadable: never seen
    scan.device->Plant(6, FakeUnit(512));
    scan.device->Plant(2041, FakeUnit(512)); // unreadable
    scan.device->Plant(2056, FakeUnit(512));
    scan.device->Plant(4199, FakeUnit(512));
    scan.Go(0, 4200);
    EXPECT_EQ(CalledSectors(), QList<quint64>({6, 2056, 4199}));
    EXPECT_EQ(scan.run.unreadable, 17u);
}

TEST(RawScanLoop, ExaminesOnlyWhatWasReadAtTheDeviceEnd)
{
    UseFakeList();
    // 2058 sectors less 100 bytes: the second chunk holds 10 sectors, the last
    // one partly read. A stale copy of the first chunk must not be examined.
    auto device = std::make_shared<FakeScanDevice>(2058 * 512 - 100);
    ScopedSectorSource scoped(device);
    device->Plant(5, FakeUnit(512));
    device->Plant(2057, FakeUnit(300));
    RawScanRun run;
    run.Run(Dev, 0, 4096, FakeRecognisers());
    EXPECT_EQ(CalledSectors(), QList<quint64>({5, 2057}));
    EXPECT_EQ(CollectFinds().size(), 2);
}

TEST(RawScanLoop, A2501stFileOfATypeOpensANumberedFolder)
{
    UseFakeList();
    Scan scan(2600);
    for (quint64 s = 0; s < 2501; ++s)
        scan.device->Plant(s, FakeUnit(512));
    scan.device->Plant(2510, FakeUnit(512, false, true, {}, "FKAU"));
    scan.Go(0, 2600);
    const auto finds = CollectFinds();
    ASSERT_EQ(finds.size(), 2502);
    EXPECT_EQ(finds[2499].Folder, QStringLiteral("JPEG"));
    EXPECT_EQ(finds[2500].Folder, QStringLiteral("JPEG1"));
    EXPECT_EQ(finds[2510].Folder, QStringLiteral("WAV"));
    EXPECT_EQ(finds[2510].Group, QStringLiteral("Audio"));

    QHash<QString, quint32> counts;
    const auto labels = scan.run.model.FolderCountLabels();
    for (const FolderCountLabel &l : labels) {
        QMutexLocker lock(&testsession::Store().ModelMutex);
        counts.insert(testsession::Store().ItemHash.value(l.Id)->Record->Name, l.Count);
    }
    EXPECT_EQ(counts.value(QStringLiteral("JPEG")), 2500u);
    EXPECT_EQ(counts.value(QStringLiteral("JPEG1")), 1u);
    EXPECT_EQ(counts.value(QStringLiteral("Photos")), 2501u);
    EXPECT_EQ(counts.value(QStringLiteral("Audio")), 1u);
    EXPECT_EQ(testsession::Session().Counters().FoundFolderCount.load(), 3u);
    EXPECT_EQ(testsession::Session().Counters().FoundEntryCount.load(), 2505u);
}

TEST(RawScanLoop, NamesFindsByTheirTextOrTheirSector)
{
    UseFakeList();
    Scan scan(100);
    scan.device->Plant(7, FakeUnit(512, false, true, "(x/y*z?a<b|c>d\"e)"));
    scan.device->Plant(8, FakeUnit(512));
    scan.Go(0, 100);
    const auto finds = CollectFinds();
    EXPECT_EQ(finds[7].Name, QStringLiteral("(xyzabcde).JPEG"));
    EXPECT_EQ(finds[8].Name, QStringLiteral("8.JPEG"));

    UseFakeList();
    const quint64 far = 5000000000ULL;
    Scan big(far + 100);
    big.device->Plant(far + 1, FakeUnit(1024));
    big.Go(far, far + 100);
    const auto farFinds = CollectFinds();
    ASSERT_EQ(farFinds.size(), 1);
    EXPECT_EQ(farFinds.begin()->Name, QStringLiteral("5000000001.JPEG"));
    EXPECT_EQ(farFinds.begin()->Record.Location, far + 1);
}

TEST(RawScanLoop, StopRequestEndsTheScanWithItsTotals)
{
    UseFakeList();
    Scan scan(5000);
    for (quint64 s = 0; s < 5000; s += 10)
        scan.device->Plant(s, FakeUnit(512));
    FakeCallHook() = [](const FakeCall &c) {
        if (c.sector == 30)
            g_AbortRequested = true;
    };
    scan.Go(0, 5000);
    g_AbortRequested = false;
    EXPECT_EQ(CalledSectors(), QList<quint64>({0, 10, 20, 30}));
    EXPECT_EQ(CollectFinds().size(), 3);
    EXPECT_TRUE(scan.run.totals.endsWith(QStringLiteral("in 3 File(s) in 1 Folder(s)")));
}

TEST(RawScanLoop, EmptyRangeReadsNothing)
{
    UseFakeList();
    Scan scan(100);
    RawFileSys scanner(testsession::Session().Parts(), FakeRecognisers());
    QList<ulong> max;
    QStringList end;
    QObject::connect(&scanner, &RawFileSys::MaxProgressRange, [&](ulong n) { max.append(n); });
    QObject::connect(&scanner, &RawFileSys::RawRecoveryWidgetVisibility, [&](const QString &t) { end.append(t); });
    scanner.StartScan(50, 50, Dev);
    EXPECT_EQ(max, QList<ulong>({0}));
    EXPECT_EQ(end, QStringList({QStringLiteral("Total 0 KB in 0 File(s) in 0 Folder(s)")}));
    EXPECT_TRUE(scan.device->Reads().empty());
}

TEST(RawScanLoop, ReportsProgressEvery2048UnitsAndFindsSparingly)
{
    UseFakeList();
    Scan scan(5000);
    for (quint64 s = 0; s < 120; ++s)
        scan.device->Plant(s, FakeUnit(512));
    RawFileSys scanner(testsession::Session().Parts(), FakeRecognisers());
    QStringList sectorTexts;
    QList<ulong> done;
    int found = 0;
    QObject::connect(&scanner, &RawFileSys::SectorReadLabel,
                     [&](const QString &, const QString &text, ulong n, const QString &, const QString &) {
                         sectorTexts.append(text);
                         done.append(n);
                     });
    QObject::connect(&scanner, &RawFileSys::FileFoundForPID, [&](const QString &) { ++found; });
    scanner.StartScan(0, 5000, Dev);
    EXPECT_EQ(sectorTexts, QStringList({"0 of 5000", "2048 of 5000", "4096 of 5000"}));
    EXPECT_EQ(done, QList<ulong>({0, 2048, 4096}));
    // One for the new folder, then hits 0 to 100.
    EXPECT_EQ(found, 1 + 101);
}

TEST(RawScanLoop, PreviewsEveryHundredthCandidate)
{
    struct Case {
        const char *type;
        int previews;
    } cases[] = {
        {"JPEG, JPG", 0}, // a JPEG without an embedded preview is no candidate
        {"BMP", 3},       // the 101st, 201st and 301st filed hit
    };
    for (const Case &c : cases) {
        SetScanList({FakeRow(19, c.type, "FAKE")});
        Scan scan(400);
        for (quint64 s = 0; s < 350; ++s)
            scan.device->Plant(s, FakeUnit(512));
        RawFileSys scanner(testsession::Session().Parts(), FakeRecognisers());
        scanner.SetShowPreview(true);
        QList<qint64> ids;
        QStringList types;
        QObject::connect(&scanner, &RawFileSys::GetPreview, [&](const tagNTDIR &r, const QString &t) {
            ids.append(r.Id);
            types.append(t);
        });
        scanner.StartScan(0, 400, Dev);
        ASSERT_EQ(ids.size(), c.previews) << c.type;
        if (c.previews) {
            EXPECT_EQ(ids, QList<qint64>({100, 200, 300}));
            EXPECT_EQ(types.first(), QStringLiteral("BMP"));
        }
    }
}

// Finds planted at every place that matters to the chunk grid: first, second,
// last units of each chunk, the range's own ends and beyond them, on ranges
// that start off the 2048 grid, end inside a chunk or run past the device.
// Each unit inside the range and the device is examined exactly once.
TEST(RawScanLoop, EveryUnitAroundChunkBordersIsExaminedOnce)
{
    struct Case {
        quint64 start, end, deviceSectors;
    } cases[] = {
        {0, 6144, 7000},    // whole chunks
        {5, 4200, 5000},    // off the grid, a short last chunk
        {1, 2049, 3000},    // one whole chunk from an odd start
        {3, 5000, 4100},    // the device ends inside the second chunk
        {0, 2048, 2048},    // range = device = one chunk
    };
    const quint64 c = 2048;
    for (const Case &k : cases) {
        UseFakeList();
        Scan scan(k.deviceSectors);
        QSet<quint64> planted;
        for (quint64 chunk = k.start; chunk < k.end + c; chunk += c)
            for (qint64 d : {-2, -1, 0, 1, 2})
                if (qint64(chunk) + d >= 0)
                    planted.insert(quint64(qint64(chunk) + d));
        for (quint64 s : {k.end - 1, k.end, k.end + 1, k.deviceSectors - 1})
            planted.insert(s);
        QList<quint64> expected;
        for (quint64 s : planted) {
            if (s >= k.deviceSectors)
                continue;
            scan.device->Plant(s, FakeUnit(512));
            if (s >= k.start && s < k.end)
                expected.append(s);
        }
        std::sort(expected.begin(), expected.end());
        scan.Go(k.start, k.end);
        EXPECT_EQ(CalledSectors(), expected) << k.start << ".." << k.end;
        EXPECT_EQ(CollectFinds().size(), expected.size()) << k.start << ".." << k.end;
    }
}

// A skipped file that straddles a chunk border: the units inside it are not
// examined, the first unit after it is, in the next chunk.
TEST(RawScanLoop, SkipAcrossAChunkBorderResumesRightAfterTheFile)
{
    for (quint64 start : {0, 7}) {
        UseFakeList();
        Scan scan(5000);
        const quint64 hit = start + 2046;
        scan.device->Plant(hit, FakeUnit(4 * 512, true)); // sectors hit .. hit + 3
        for (quint64 s = hit + 1; s <= hit + 5; ++s)
            scan.device->Plant(s, FakeUnit(512));
        scan.Go(start, 5000);
        EXPECT_EQ(CalledSectors(), QList<quint64>({hit, hit + 4, hit + 5})) << start;
    }
}

// A find that runs on to where the scanned range or the device ends, its end
// not found in its own structure (the recogniser set no skip), was cut there:
// it is marked as a reader marks a file its volume holds less of. One whose
// structure ends it right there, or before, is not; nor is one whose end lies
// inside the range, nor a camera movie rebuilt from media data that lies
// before its header (its size is not read from the hit on).
TEST(RawScanLoop, AFindRunningToTheEndOfTheRangeOrDeviceIsMarkedCut)
{
    const struct
    {
        const char *What;
        quint64 DeviceBytes;
        quint64 RangeEnd; // sectors
        quint64 Size;     // of the find at sector 90
        bool EndFound;
        bool Cut;
        bool Rebuilt = false;
    } cases[] = {
        {"to the device's last byte, inside its last sector", 100 * 512 - 100, 100, 10 * 512 - 100, false, true},
        {"past the device's end", 100 * 512 - 100, 100, 10 * 512, false, true},
        {"its end found at the device's last byte", 100 * 512 - 100, 100, 10 * 512 - 100, true, false},
        {"its end found past the device's end", 100 * 512 - 100, 100, 10 * 512, true, true},
        {"to the range's end, the device going on", 200 * 512, 100, 10 * 512, false, true},
        {"ending inside the range", 100 * 512 - 100, 100, 9 * 512, false, false},
        {"a movie rebuilt from data before it", 100 * 512 - 100, 100, 40 * 512, false, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        UseFakeList();
        auto device = std::make_shared<FakeScanDevice>(c.DeviceBytes);
        ScopedSectorSource scoped(device);
        QByteArray unit = FakeUnit(c.Size, c.EndFound);
        unit[14] = c.Rebuilt ? 1 : 0;
        device->Plant(90, unit);
        RawScanRun run;
        run.Run(Dev, 0, c.RangeEnd, FakeRecognisers());
        const auto finds = CollectFinds();
        ASSERT_TRUE(finds.contains(90));
        EXPECT_EQ(finds[90].Record.Damaged, c.Cut ? DamageMarks::Doubted : DamageMarks::None);
    }
}
