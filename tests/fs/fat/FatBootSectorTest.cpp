/*
 * Builds 512-byte boot sectors in memory, field by field, and checks what FatBootSector reads out
 * of them, so no disk image or outside tool is needed. Each test starts from a Boot whose defaults
 * describe a FAT32 volume, changes a few fields and turns it into a sector through Parse. The
 * volume's size is passed apart from the sector, so a test can let the two contradict each other.
 * Parse yields the kind and geometry, and Accept then judges whether those values are plausible.
 */
#include "fs/fat/FatBootSector.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace {

// Stores the low 16 bits of v, low byte first, whatever the host's byte order: 512 becomes 00 02.
// Higher bits are dropped, and the caller must leave room for two bytes at the offset.
void Put16(QByteArray &b, int at, quint32 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

void Put32(QByteArray &b, int at, quint32 v)
{
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// The defaults are themselves an acceptable FAT32 sector, so a refusal in a test comes from the
// field it changed.
struct Boot
{
    quint32 bps = 512;
    quint32 spc = 8;
    quint32 reserved = 32;
    quint32 fats = 2;
    quint32 rootEntries = 0;
    quint32 fatSize16 = 0;
    quint32 fatSize32 = 1000;
    quint32 rootCluster = 2;
    // Zero states no total, and the volume's length is then what counts.
    quint32 total32 = 0;

    QByteArray Bytes() const
    {
        // Fields not written below stay zero, among them the 16-bit sector total at offset 19, so
        // only total32 can state a length.
        QByteArray b(512, '\0');
        Put16(b, 11, bps);
        b[13] = char(spc);
        Put16(b, 14, reserved);
        b[16] = char(fats);
        Put16(b, 17, rootEntries);
        b[21] = char(0xF8);
        Put16(b, 22, fatSize16);
        Put32(b, 32, total32);
        Put32(b, 36, fatSize32);
        Put32(b, 44, rootCluster);
        return b;
    }
};

// The sector size handed over stays 512 even where bps is 4096; the parsed BytesPerSector follows
// the boot sector. A caller that needs to tell a refused parse from a filled result must pass
// parsed.
FATBOOTINFO Parse(const Boot &b, quint64 volumeBytes, bool *parsed = nullptr)
{
    FATBOOTINFO info;
    const bool ok = FatBootSector::Parse(b.Bytes(), 512, volumeBytes, &info);
    if (parsed)
        *parsed = ok;
    return info;
}

} // namespace

TEST(FatBootSector, FatSize16OfZeroMeansFat32WhateverTheReservedSectors)
{
    Boot b;
    b.reserved = 6;
    b.fatSize32 = 4000;
    const FATBOOTINFO info = Parse(b, quint64(512) << 20);
    EXPECT_EQ(info.Kind, FatKind::Fat32);
    EXPECT_EQ(info.FatSize, 4000u);
    EXPECT_EQ(info.RootDirSectors, 0u);
    EXPECT_TRUE(FatBootSector::Accept(info));
}

TEST(FatBootSector, Fat12AndFat16AreToldApartByTheirClusterCount)
{
    Boot b;
    b.spc = 1;
    b.reserved = 1;
    b.rootEntries = 224;
    b.fatSize16 = 9;
    // 2880 sectors less 1 reserved, 18 of FAT and 14 of root leave 2847 clusters, below the 4085
    // where FAT16 begins.
    const FATBOOTINFO floppy = Parse(b, 1440 * 1024);
    EXPECT_EQ(floppy.Kind, FatKind::Fat12);
    EXPECT_EQ(floppy.RootDirSectors, 14u);
    // With 4096-byte sectors a FAT16 table of few sectors is still FAT16.
    b.bps = 4096;
    b.rootEntries = 512;
    b.fatSize16 = 3;
    // 5120 sectors less 1, 6 and 4 leave 5109 clusters, enough for FAT16, and 3 FAT sectors hold
    // 6144 entries of 16 bits.
    const FATBOOTINFO big = Parse(b, quint64(20) << 20);
    EXPECT_EQ(big.Kind, FatKind::Fat16);
    EXPECT_EQ(big.BytesPerSector, 4096u);
    EXPECT_EQ(big.RootDirSectors, 4u); // 512 entries x 32 bytes in 4096-byte sectors
    EXPECT_TRUE(FatBootSector::Accept(big));
}

// A copy that ends inside the volume holds fewer clusters than the boot
// sector states; the FAT's width stays the one of the stated count, unless
// the FAT stated is too small to hold an entry of that width for each.
TEST(FatBootSector, ACopyCutShortKeepsTheKindOfTheStatedClusterCount)
{
    struct Case
    {
        const char *what;
        quint32 total32;
        quint32 fatSize16;
        quint64 volumeBytes;
        FatKind kind;
        quint64 totalSectors;
    };
    // One sector a cluster, 1 reserved sector, 2 FATs, 512 root entries (32 sectors).
    const Case cases[] = {
        {"FAT16 whole", 6000, 24, 6000 * 512, FatKind::Fat16, 6000},
        {"FAT16 cut to 3000 clusters", 6000, 24, 3100 * 512, FatKind::Fat16, 3100},
        {"FAT16 cut to 10 clusters", 6000, 24, 91 * 512, FatKind::Fat16, 91},
        {"FAT12 cut", 4000, 12, 2000 * 512, FatKind::Fat12, 2000},
        {"a stated total too large for its FAT12 table", 6000, 12, 4000 * 512, FatKind::Fat12, 4000},
        {"a stated total past 16-bit entries' reach", 0x7FFFFFFF, 24, 3100 * 512, FatKind::Fat12, 3100},
        {"a stated total of 0", 0, 24, 3100 * 512, FatKind::Fat12, 3100},
    };
    // 6000 stated sectors less 1, 48 and 32 give 5919 clusters, so FAT16 stands even when the copy
    // holds 10. With 12-sector FATs the same total gives 5943 clusters, but the table has room for
    // only 3072 entries of 16 bits, so the kind falls back to FAT12.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Boot b;
        b.spc = 1;
        b.reserved = 1;
        b.rootEntries = 512;
        b.fatSize16 = c.fatSize16;
        b.total32 = c.total32;
        const FATBOOTINFO info = Parse(b, c.volumeBytes);
        EXPECT_EQ(info.Kind, c.kind);
        EXPECT_EQ(info.TotalSectors, c.totalSectors); // the copy still bounds what is read
    }
}

TEST(FatBootSector, AcceptanceRules)
{
    struct Case
    {
        const char *what;
        Boot boot;
        quint64 volumeBytes;
        bool accepted;
    };
    auto with = [](auto change) {
        Boot b;
        change(b);
        return b;
    };
    const quint64 big = quint64(512) << 20;
    // The limits on FAT size are tested on both sides, 266 against 267 sectors. The 64-sector FAT
    // passes because its sectors are larger: it holds 262144 bytes, more than the 136704 of 267
    // small ones. In the last case 65535 reserved sectors and two FATs of 300 end at sector 66135,
    // beyond the volume's 40000.
    const Case cases[] = {
        {"plain FAT32", Boot(), big, true},
        {"FAT32 FAT of 266 sectors", with([](Boot &b) { b.fatSize32 = 266; }), big, false},
        {"FAT32 FAT of 267 sectors", with([](Boot &b) { b.fatSize32 = 267; }), big, true},
        {"FAT32 with 4096-byte sectors and a 64-sector FAT",
         with([](Boot &b) { b.bps = 4096, b.spc = 1, b.fatSize32 = 64; }), big, true},
        {"FAT32 root cluster 1", with([](Boot &b) { b.rootCluster = 1; }), big, false},
        {"3 sectors per cluster", with([](Boot &b) { b.spc = 3; }), big, false},
        {"no sectors per cluster", with([](Boot &b) { b.spc = 0; }), big, false},
        {"FAT16 FAT of 266 sectors",
         with([](Boot &b) { b.fatSize16 = 266, b.spc = 64, b.rootEntries = 512, b.reserved = 1; }), big, false},
        {"FAT of a tenth of the volume", with([](Boot &b) { b.fatSize32 = 1024; }), 10240 * 512, false},
        {"no FAT", with([](Boot &b) { b.fats = 0; }), big, false},
        {"data area past the volume's end",
         with([](Boot &b) { b.reserved = 65535, b.fatSize32 = 300; }), 40000 * 512, false},
    };
    for (const Case &c : cases) {
        bool parsed = false;
        const FATBOOTINFO info = Parse(c.boot, c.volumeBytes, &parsed);
        // A sector may be refused by either step, and Accept is asked only when parsing succeeded.
        EXPECT_EQ(parsed && FatBootSector::Accept(info), c.accepted) << c.what;
    }
}

TEST(FatBootSector, GeometryOfClusters)
{
    Boot b;
    b.reserved = 32;
    b.fatSize32 = 1000;
    const FATBOOTINFO info = Parse(b, quint64(512) << 20);
    EXPECT_EQ(info.FirstDataSector(), 32u + 2 * 1000);
    // Cluster numbers start at 2, so cluster 2 lies at sector 2032 and cluster 3 eight sectors on,
    // at 2040.
    EXPECT_EQ(info.ClusterToSector(2), info.FirstDataSector());
    EXPECT_EQ(info.ClusterToSector(3), info.FirstDataSector() + 8);
    EXPECT_EQ(info.ClusterBytes(), 4096u);
    // The stated total counts when it lies inside the volume.
    b.total32 = 100000;
    EXPECT_EQ(Parse(b, quint64(512) << 20).TotalSectors, 100000u);
    // This total exceeds the 1048576 sectors of 512 MiB, so the volume's own length replaces it.
    b.total32 = 0xFFFFFFF0;
    EXPECT_EQ(Parse(b, quint64(512) << 20).TotalSectors, quint64(1) << 20);
}
