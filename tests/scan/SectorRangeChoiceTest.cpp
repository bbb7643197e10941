// The sector-range choice: the checks in their order and the range of
// sectors a choice gives.

#include "scan/SectorRangeChoice.h"

#include <gtest/gtest.h>

namespace {

using Outcome = SectorRangeChoice::Outcome;

// One row for both tables. The texts are always sectors, while device and scan are counted in
// sectors in the first table and in blocks in the second. Each pair is a start and an end, and the
// end itself lies outside the range.
struct Case
{
    const char *what;
    quint64 device[2];
    QString start;
    QString end;
    FsClassCode fs;
    // With any verdict but Taken, scan holds the whole device range again and complete is true: a
    // refused choice falls back to everything, not to an empty range.
    Outcome verdict;
    quint64 scan[2];
    // True when the resulting range is the whole device range, whatever was typed to get there.
    bool complete;
};

// The texts are sectors: a sector typed is the sector scanned, an odd one
// too.
TEST(SectorRangeChoice, ValidationTable)
{
    // 2^44 bytes in sectors of 512 are 2^35 sectors, so both ends of the last row need more than
    // 32 bits.
    const quint64 tib16 = (quint64(16) << 40) / 512;
    // The emptied start is tried on a device starting at sector 0, where an empty text read as the
    // number 0 would pass for an unchanged start. For FAT, exFAT and NTFS a start inside the range
    // is still refused once it differs from the device's, even by one sector (2049 for 2048); the
    // NTFS row with end 3201 shows that the end may be lowered.
    const Case cases[] = {
        {"unchanged", {63, 1000}, "63", "1000", FsClassCode::HfsPlusOrNone, Outcome::Taken, {63, 1000}, true},
        {"raised start on HFS+", {63, 1000}, "87", "1000", FsClassCode::HfsPlusOrNone, Outcome::Taken, {87, 1000}, false},
        {"odd sectors", {63, 1000}, "65", "999", FsClassCode::HfsPlusOrNone, Outcome::Taken, {65, 999}, false},
        {"lowered end", {63, 1000}, "63", "800", FsClassCode::HfsPlusOrNone, Outcome::Taken, {63, 800}, false},
        {"start equals end", {63, 1000}, "500", "500", FsClassCode::HfsPlusOrNone, Outcome::InvalidRange, {63, 1000}, true},
        {"start after end", {63, 1000}, "600", "500", FsClassCode::HfsPlusOrNone, Outcome::InvalidRange, {63, 1000}, true},
        {"emptied end", {63, 1000}, "63", "", FsClassCode::HfsPlusOrNone, Outcome::InvalidRange, {63, 1000}, true},
        {"emptied start at sector 0", {0, 1000}, "", "100", FsClassCode::HfsPlusOrNone, Outcome::InvalidRange, {0, 1000}, true},
        {"letters", {63, 1000}, "63a", "1000", FsClassCode::HfsPlusOrNone, Outcome::InvalidRange, {63, 1000}, true},
        {"minus sign", {63, 1000}, "-1", "1000", FsClassCode::HfsPlusOrNone, Outcome::InvalidRange, {63, 1000}, true},
        {"below the start", {63, 1000}, "62", "1000", FsClassCode::HfsPlusOrNone, Outcome::InvalidRange, {63, 1000}, true},
        {"past the end", {63, 1000}, "63", "1001", FsClassCode::HfsPlusOrNone, Outcome::InvalidRange, {63, 1000}, true},
        {"past 64 bits", {63, 1000}, "63", "99999999999999999999", FsClassCode::HfsPlusOrNone, Outcome::InvalidRange, {63, 1000}, true},
        {"FAT start moved", {2048, 4096}, "2400", "4096", FsClassCode::Fat, Outcome::StartMoved, {2048, 4096}, true},
        {"exFAT start moved", {2048, 4096}, "2049", "4096", FsClassCode::ExFat, Outcome::StartMoved, {2048, 4096}, true},
        {"NTFS start moved", {2048, 4096}, "2400", "4096", FsClassCode::Ntfs, Outcome::StartMoved, {2048, 4096}, true},
        {"NTFS end lowered", {2048, 4096}, "2048", "3201", FsClassCode::Ntfs, Outcome::Taken, {2048, 3201}, false},
        {"16 TiB tail", {0, tib16 + 5}, QString::number(tib16 - 8001), QString::number(tib16 + 5),
         FsClassCode::HfsPlusOrNone, Outcome::Taken, {tib16 - 8001, tib16 + 5}, false},
    };
    for (const Case &c : cases) {
        // Names the row in a failure, since the checks below are the same lines for each of them.
        SCOPED_TRACE(c.what);
        const auto r = SectorRangeChoice::Validate(c.start, c.end, c.device[0], c.device[1], c.fs);
        EXPECT_EQ(r.Verdict, c.verdict);
        EXPECT_EQ(r.ScanRange[0], c.scan[0]);
        EXPECT_EQ(r.ScanRange[1], c.scan[1]);
        EXPECT_EQ(r.Complete, c.complete);
    }
}

// A range counted in blocks (8 sectors a block, block 0 at sector 409640,
// blocks 0 to 100) is offered as the sectors 409640 to 410440; the sectors
// typed become every block they touch, and a refused choice the whole range.
TEST(SectorRangeChoice, BlockRangesAreShownAndTakenInSectors)
{
    const SectorRangeChoice::Blocks blocks{409640, 8};
    EXPECT_EQ(SectorRangeChoice::SectorOf(blocks, 0), 409640u);
    EXPECT_EQ(SectorRangeChoice::SectorOf(blocks, 100), 410440u);
    // Block 2^54 - 1 times 2^20 sectors is nearly 2^74, far beyond 64 bits; the result stays at
    // the largest value instead of wrapping to a small sector that would look valid.
    EXPECT_EQ(SectorRangeChoice::SectorOf({5, 1u << 20}, ~quint64(0) >> 10), ~quint64(0)); // no wrap
    // The start is rounded down to a block and the end up. For "inside blocks", 409727 is 87
    // sectors in, 87 / 8 gives block 10, and 410033 is 393 sectors in, 49.125 blocks, so the end
    // is 50. Both sectors of "within one block" fall in block 10, which gives 10 to 11 and not an
    // empty range. 410433 is 99.125 blocks in and rounds up to 100, so that choice counts as
    // complete. 410441 is one sector past the end and is refused, not rounded or cut back.
    const Case cases[] = {
        {"unchanged", {0, 100}, "409640", "410440", FsClassCode::HfsPlusOrNone, Outcome::Taken, {0, 100}, true},
        {"whole blocks", {0, 100}, "409720", "410040", FsClassCode::HfsPlusOrNone, Outcome::Taken, {10, 50}, false},
        {"inside blocks", {0, 100}, "409727", "410033", FsClassCode::HfsPlusOrNone, Outcome::Taken, {10, 50}, false},
        {"within one block", {0, 100}, "409721", "409722", FsClassCode::Hfs, Outcome::Taken, {10, 11}, false},
        {"touching the last block", {0, 100}, "409640", "410433", FsClassCode::HfsPlusOrNone, Outcome::Taken,
         {0, 100}, true},
        {"the blocks' numbers", {0, 100}, "10", "50", FsClassCode::HfsPlusOrNone, Outcome::InvalidRange, {0, 100},
         true},
        {"past the end", {0, 100}, "409640", "410441", FsClassCode::HfsPlusOrNone, Outcome::InvalidRange, {0, 100},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The device range goes in as blocks and the result comes back as blocks; only the typed
        // texts are sectors.
        const auto r = SectorRangeChoice::ValidateBlocks(c.start, c.end, c.device[0], c.device[1], blocks, c.fs);
        EXPECT_EQ(r.Verdict, c.verdict);
        EXPECT_EQ(r.ScanRange[0], c.scan[0]);
        EXPECT_EQ(r.ScanRange[1], c.scan[1]);
        EXPECT_EQ(r.Complete, c.complete);
    }
    // Counted in plain sectors it is Validate itself.
    const auto plain = SectorRangeChoice::ValidateBlocks("87", "1000", 63, 1000, {}, FsClassCode::HfsPlusOrNone);
    // With default Blocks the typed 87 comes back as 87: nothing is added, divided or rounded.
    EXPECT_EQ(plain.ScanRange[0], 87u);
    EXPECT_EQ(plain.ScanRange[1], 1000u);
    EXPECT_FALSE(plain.Complete);
}

// The texts are compared word for word, so a change to a message has to be made here too. Only the
// moved start's warning differs by file system.
TEST(SectorRangeChoice, WarningsNameTheFileSystem)
{
    EXPECT_EQ(SectorRangeChoice::WarningText(Outcome::InvalidRange, FsClassCode::Fat), "Invalid range selected.");
    EXPECT_EQ(SectorRangeChoice::WarningInformativeText(Outcome::InvalidRange),
              "In case of invalid range, complete sectors will be selected by default.");
    // The class code Fat is shown to the user as FAT32.
    EXPECT_EQ(SectorRangeChoice::WarningText(Outcome::StartMoved, FsClassCode::Fat),
              "Do not change the starting sector in case of FAT32.");
    EXPECT_EQ(SectorRangeChoice::WarningText(Outcome::StartMoved, FsClassCode::ExFat),
              "Do not change the starting sector in case of exFAT.");
    EXPECT_EQ(SectorRangeChoice::WarningText(Outcome::StartMoved, FsClassCode::Ntfs),
              "Do not change the starting sector in case of NTFS.");
    EXPECT_EQ(SectorRangeChoice::WarningInformativeText(Outcome::StartMoved),
              "Doing so will reset the default values and complete range will be selected.");
}

} // namespace
