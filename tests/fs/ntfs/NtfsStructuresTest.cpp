// The on-disk structures of NTFS as the reader decodes them: boot sectors,
// update sequences, run lists, file names, index nodes, attribute lists and
// the cluster bitmap. Every case that matters for a hostile disk is here.

#include "NtfsTestSupport.h"

#include "fs/ntfs/NtfsAttributeList.h"
#include "fs/ntfs/NtfsBootSector.h"
#include "fs/ntfs/NtfsFreeClusters.h"
#include "fs/ntfs/NtfsIndex.h"
#include "fs/ntfs/NtfsMft.h"
#include "fs/ntfs/NtfsRecord.h"
#include "fs/ntfs/NtfsRecordInfo.h"
#include "fs/ntfs/NtfsRunList.h"
#include "fs/ntfs/NtfsScanState.h"
#include "fs/ntfs/NtfsStream.h"

#include <QtEndian>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

void Put16(Bytes &b, size_t at, quint16 v) { qToLittleEndian(v, b.data() + at); }
void Put32(Bytes &b, size_t at, quint32 v) { qToLittleEndian(v, b.data() + at); }
void Put64(Bytes &b, size_t at, quint64 v) { qToLittleEndian(v, b.data() + at); }

Bytes BootSector(quint8 spc, quint64 mftCluster, qint8 recordField = -10)
{
    Bytes b(512, 0);
    std::memcpy(b.data() + 3, "NTFS    ", 8);
    Put16(b, 11, 512);
    b[13] = spc;
    Put64(b, 40, 1000000);
    Put64(b, 48, mftCluster);
    Put64(b, 56, 2);
    b[64] = quint8(recordField);
    b[68] = 1;
    b[510] = 0x55;
    b[511] = 0xAA;
    return b;
}

TEST(NtfsBootSector, GeometryAndItsLimits)
{
    auto g = NtfsBootSector::Parse(BootSector(4, 786432).data(), 512, 512);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->ClusterBytes, 2048u);
    EXPECT_EQ(g->MftCluster * g->SectorsPerCluster, 3145728u); // the MFT's first sector
    EXPECT_EQ(g->RecordBytes, 1024u);
    EXPECT_EQ(g->IndexBlockBytes, 2048u);

    EXPECT_FALSE(NtfsBootSector::Parse(BootSector(0, 4).data(), 512, 512));
    EXPECT_FALSE(NtfsBootSector::Parse(BootSector(3, 4).data(), 512, 512));
    Bytes noMark = BootSector(8, 4);
    noMark[511] = 0;
    EXPECT_FALSE(NtfsBootSector::Parse(noMark.data(), 512, 512));
    // Large clusters of newer systems: 2^(256 - 244) sectors = 2 MiB.
    g = NtfsBootSector::Parse(BootSector(244, 4).data(), 512, 512);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->ClusterBytes, 2u << 20);
    EXPECT_FALSE(NtfsBootSector::Parse(BootSector(243, 4).data(), 512, 512));
    // The record size field: one cluster of 4 KiB, and an implausible one.
    EXPECT_EQ(NtfsBootSector::Parse(BootSector(8, 4, 1).data(), 512, 512)->RecordBytes, 4096u);
    EXPECT_EQ(NtfsBootSector::Parse(BootSector(8, 4, 0x7F).data(), 512, 512)->RecordBytes, 1024u);
}

// A 1,024-byte record with the update sequence at usa, its strides' ends
// holding the sequence number and the array the saved bytes.
Bytes Record(quint16 usa, quint16 flags = 1)
{
    Bytes r(1024, 0);
    std::memcpy(r.data(), "FILE", 4);
    Put16(r, 4, usa);
    Put16(r, 6, 3);
    Put16(r, 16, 1);
    Put16(r, 20, 56);
    Put16(r, 22, flags);
    Put32(r, 24, 1024);
    Put32(r, 56, 0xFFFFFFFF);
    Put16(r, usa, 0x1234);
    Put16(r, usa + 2, 0xAAAA);
    Put16(r, usa + 4, 0xBBBB);
    Put16(r, 510, 0x1234);
    Put16(r, 1022, 0x1234);
    return r;
}

TEST(NtfsRecord, FixupsRestoreTheStrideEndsAtEitherArrayOffset)
{
    for (quint16 usa : {quint16(42), quint16(48)}) {
        const Bytes raw = Record(usa);
        const NtfsRecord record(raw.data(), raw.size());
        ASSERT_TRUE(record.IsValid());
        EXPECT_EQ(record.Data()[510], raw[usa + 2]);
        EXPECT_EQ(record.Data()[511], raw[usa + 3]);
        EXPECT_EQ(record.Data()[1022], raw[usa + 4]);
        EXPECT_EQ(record.Data()[1023], raw[usa + 5]);
        // Repairing a repaired copy gives the same bytes.
        Bytes again(record.Data(), record.Data() + record.Size());
        ASSERT_TRUE(ApplyNtfsFixups(again.data(), again.size(), usa, 3));
        EXPECT_TRUE(std::equal(again.begin(), again.end(), record.Data()));
    }
    Bytes notFile = Record(48);
    std::memcpy(notFile.data(), "BAAD", 4);
    EXPECT_FALSE(NtfsRecord(notFile.data(), notFile.size()).IsValid());
    Bytes arrayOutside = Record(48);
    Put16(arrayOutside, 4, 508);
    EXPECT_FALSE(NtfsRecord(arrayOutside.data(), arrayOutside.size()).IsValid());
}

// Appends an attribute to a record at offset and returns the next offset.
size_t AddResident(Bytes &r, size_t at, quint32 type, const Bytes &value, quint32 declaredLength = 0)
{
    const quint32 length = quint32((24 + value.size() + 7) & ~size_t(7));
    Put32(r, at, type);
    Put32(r, at + 4, declaredLength ? declaredLength : length);
    Put32(r, at + 16, quint32(value.size()));
    Put16(r, at + 20, 24);
    std::copy(value.begin(), value.end(), r.begin() + long(at + 24));
    Put32(r, at + length, 0xFFFFFFFF);
    return at + length;
}

Bytes FileNameValue(const QString &name, quint64 parent, quint8 nameSpace, int declaredUnits = -1)
{
    Bytes v(66 + 2 * size_t(name.size()), 0);
    Put64(v, 0, parent);
    Put64(v, 16, 0x01D0000000000000ull);
    v[64] = quint8(declaredUnits < 0 ? name.size() : declaredUnits);
    v[65] = nameSpace;
    for (int i = 0; i < name.size(); ++i)
        Put16(v, 66 + 2 * size_t(i), name[i].unicode());
    return v;
}

TEST(NtfsRecord, NamesPreferTheLongFormAndRefuseNamesPastTheirValue)
{
    Bytes raw = Record(48);
    size_t at = AddResident(raw, 56, NtfsAttr::FileName, FileNameValue("HOLIDA~1.JPG", 5, NtfsFileName::Dos));
    at = AddResident(raw, at, NtfsAttr::FileName, FileNameValue("Holiday photo.jpg", 5, NtfsFileName::Win32));
    NtfsRecord record(raw.data(), raw.size());
    EXPECT_EQ(NtfsRecordInfo::LongName(record)->Name, QStringLiteral("Holiday photo.jpg"));
    EXPECT_EQ(NtfsRecordInfo::ShortName(record)->Name, QStringLiteral("HOLIDA~1.JPG"));

    Bytes dosOnly = Record(48);
    AddResident(dosOnly, 56, NtfsAttr::FileName, FileNameValue("IMG_0001.JPG", 7, NtfsFileName::Dos));
    NtfsRecord dos(dosOnly.data(), dosOnly.size());
    EXPECT_EQ(NtfsRecordInfo::LongName(dos)->Name, QStringLiteral("IMG_0001.JPG"));
    EXPECT_EQ(NtfsRecordInfo::ParentRecord(dos), 7u);

    // A name whose length byte says 255 units in a value of 12: no name.
    Bytes longName = Record(48);
    AddResident(longName, 56, NtfsAttr::FileName, FileNameValue("short.jpg", 5, NtfsFileName::Posix, 255));
    EXPECT_FALSE(NtfsRecordInfo::LongName(NtfsRecord(longName.data(), longName.size())));
    // An attribute whose length runs past the record ends the walk.
    Bytes pastEnd = Record(48);
    AddResident(pastEnd, 56, NtfsAttr::FileName, FileNameValue("a.jpg", 5, 1), 4096);
    EXPECT_TRUE(NtfsRecord(pastEnd.data(), pastEnd.size()).Attributes().empty());
}

struct RunCase
{
    const char *what;
    Bytes bytes;
    std::vector<NtfsRun> runs;
    bool ok;
};

TEST(NtfsRunList, DecodesSignedDeltasHolesAndStopsOnBadLists)
{
    const quint64 clusters = 1ull << 40;
    const RunCase cases[] = {
        {"one run", {0x21, 0x18, 0x34, 0x56, 0x00}, {{0, 0x18, 0x5634}}, true},
        {"a one-byte delta back by 16", {0x21, 0x18, 0x34, 0x56, 0x11, 0x04, 0xF0, 0x00},
         {{0, 0x18, 0x5634}, {0x18, 4, 0x5634 - 16}}, true},
        {"three bytes 00 00 80 go back 2^23", {0x41, 1, 0, 0, 0, 1, 0x31, 1, 0, 0, 0x80, 0x00},
         {{0, 1, 1 << 24}, {1, 1, (1 << 24) - (1 << 23)}}, true},
        {"four bytes 00 00 80 00 go forward 2^23", {0x41, 1, 0, 0, 0x80, 0x00, 0x00},
         {{0, 1, 1 << 23}}, true},
        {"a hole", {0x21, 0x10, 0x00, 0x01, 0x01, 0x08, 0x21, 0x04, 0x10, 0x00, 0x00},
         {{0, 0x10, 0x100}, {0x10, 8, -1}, {0x18, 4, 0x110}}, true},
        {"a length of nine bytes", {0x09, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x00}, {}, false},
        {"a field past the end", {0x21, 0x18, 0x34}, {}, false},
        {"a length of zero", {0x11, 0x00, 0x05, 0x00}, {}, false},
        {"a position below zero", {0x11, 0x01, 0x05, 0x11, 0x01, 0xF0, 0x00}, {{0, 1, 5}}, false},
        {"no end mark", {0x11, 0x01, 0x05}, {{0, 1, 5}}, false},
    };
    for (const RunCase &c : cases) {
        SCOPED_TRACE(c.what);
        const NtfsRunList::Decoded d = NtfsRunList::Decode(c.bytes.data(), c.bytes.size(), 0, clusters);
        EXPECT_EQ(d.Ok, c.ok);
        EXPECT_EQ(d.Runs, c.runs);
    }
    // Clusters past the volume's end stop the list.
    const Bytes past = {0x21, 0x10, 0xF8, 0x03, 0x00}; // 16 clusters at 1016
    EXPECT_FALSE(NtfsRunList::Decode(past.data(), past.size(), 0, 1024).Ok);
    EXPECT_TRUE(NtfsRunList::Decode(past.data(), past.size(), 0, 1032).Ok);
}

// A memory volume: spc 1 with 512-byte clusters and the MFT in two runs of 3
// and 5 clusters, so record 1 (clusters 2 and 3 of the MFT) spans them.
TEST(NtfsMft, ARecordSpanningTwoRunsIsReadWhole)
{
    auto image = std::make_shared<QByteArray>(64 * 512, '\0');
    const NtfsVolume volume = ntfstest::MemoryVolume(image, 512);
    const NtfsMft mft({{0, 3, 10}, {3, 5, 40}}, 1024, 512, volume.Bytes());
    EXPECT_EQ(mft.RecordCount(), 4u);
    Bytes raw = Record(48);
    std::memcpy(image->data() + 12 * 512, raw.data(), 512);
    std::memcpy(image->data() + 40 * 512, raw.data() + 512, 512);
    const NtfsRecord record = mft.Read(volume, 1);
    ASSERT_TRUE(record.IsValid());
    EXPECT_EQ(record.Data()[1022], 0xBB);
    EXPECT_FALSE(mft.Read(volume, 4).IsValid()); // beyond the MFT
}

// 4,096-byte sectors holding 1,024-byte records: four records a sector.
TEST(NtfsMft, RecordsOf1024BytesOnSectorsOf4096)
{
    auto image = std::make_shared<QByteArray>(32 * 4096, '\0');
    const NtfsVolume volume = ntfstest::MemoryVolume(image, 4096);
    const NtfsMft mft({{0, 4, 10}}, 1024, 4096, volume.Bytes());
    EXPECT_EQ(mft.RecordCount(), 16u);
    const Bytes raw = Record(48, 3);
    std::memcpy(image->data() + 10 * 4096 + 3 * 1024, raw.data(), raw.size());
    const NtfsRecord record = mft.Read(volume, 3);
    ASSERT_TRUE(record.IsValid());
    EXPECT_TRUE(record.IsDirectory());
    EXPECT_FALSE(mft.Read(volume, 2).IsValid());
}

Bytes IndexEntry(quint64 record, const QString &name, quint64 parent, quint8 nameSpace, quint16 flags = 0)
{
    const Bytes key = FileNameValue(name, parent, nameSpace);
    Bytes e((16 + key.size() + 7) & ~size_t(7), 0);
    Put64(e, 0, record);
    Put16(e, 8, quint16(e.size()));
    Put16(e, 10, quint16(key.size()));
    Put16(e, 12, flags);
    std::copy(key.begin(), key.end(), e.begin() + 16);
    return e;
}

Bytes LastEntry()
{
    Bytes e(16, 0);
    Put16(e, 8, 16);
    Put16(e, 12, NtfsIndex::LastEntryFlag);
    return e;
}

TEST(NtfsIndex, EntriesEndAtTheLastMarkAndRemnantsAfterItNameTheirParent)
{
    Bytes node;
    for (const Bytes &e : {IndexEntry(0, "$MFT", 5, 3), IndexEntry(64, "a.jpg", 5, 1), LastEntry(),
                           IndexEntry(70, "gone.jpg", 5, 1), IndexEntry(71, "other.jpg", 9, 1)})
        node.insert(node.end(), e.begin(), e.end());
    const NtfsIndex::Node where{0, node.size()};
    QStringList seen;
    size_t end = 0;
    NtfsIndex::ForEachEntry(
        node.data(), node.size(), where,
        [&seen](const NtfsIndexEntry &e) {
            seen << e.Key.Name;
            return true;
        },
        &end);
    EXPECT_EQ(seen, QStringList({"$MFT", "a.jpg"})); // record 0 does not end the walk
    QStringList remnants;
    NtfsIndex::ForEachRemnant(node.data(), node.size(), where, end, 5,
                              [&remnants](const NtfsIndexEntry &e) { remnants << e.Key.Name; });
    EXPECT_EQ(remnants, QStringList({"gone.jpg"}));

    // An entry longer than its node stops the walk before it.
    Bytes bad = IndexEntry(64, "a.jpg", 5, 1);
    Put16(bad, 8, 4096);
    int count = 0;
    NtfsIndex::ForEachEntry(bad.data(), bad.size(), {0, bad.size()}, [&count](const NtfsIndexEntry &) {
        ++count;
        return true;
    });
    EXPECT_EQ(count, 0);
}

TEST(NtfsAttributeList, EntriesEndAtOneShorterThanItsHeader)
{
    Bytes list(96, 0);
    for (int i = 0; i < 3; ++i) {
        Put32(list, size_t(32 * i), NtfsAttr::Data);
        Put16(list, size_t(32 * i + 4), 32);
        Put64(list, size_t(32 * i + 16), quint64(100 + i));
    }
    EXPECT_EQ(NtfsAttributeList::Parse(list.data(), list.size()).size(), 3u);
    Put16(list, 36, 0); // the second entry's length: 0
    EXPECT_EQ(NtfsAttributeList::Parse(list.data(), list.size()).size(), 1u);
    Put16(list, 36, 25);
    EXPECT_EQ(NtfsAttributeList::Parse(list.data(), list.size()).size(), 1u);
    Put16(list, 36, 32);
    Put16(list, 68, 64); // the third runs past the list
    const auto entries = NtfsAttributeList::Parse(list.data(), list.size());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(NtfsAttributeList::RecordsOf(entries, NtfsAttr::Data, QString()), (std::vector<quint64>{100, 101}));
}

TEST(NtfsFreeClusters, BitmapBitsBecomeRanges)
{
    NtfsFreeClusters free;
    Bytes bitmap(512, 0xFF);
    bitmap[0] = 0x0F; // clusters 0-3 used, 4-7 free
    bitmap[1] = 0xF0; // 8-11 free, 12-15 used
    free.AddBitmap(bitmap.data(), bitmap.size(), 0, 4096);
    EXPECT_EQ(free.Ranges(), (std::vector<NtfsFreeRange>{{4, 8}}));
    EXPECT_TRUE(free.IsFree(11));
    EXPECT_FALSE(free.IsFree(12)); // just past the range
    quint64 next = 0;
    EXPECT_TRUE(free.NextFree(0, &next));
    EXPECT_EQ(next, 4u);
    EXPECT_FALSE(free.NextFree(12, &next));

    NtfsFreeClusters tail; // the last cluster free; bits past the limit ignored
    Bytes last(2, 0xFF);
    last[1] = 0x7F;
    tail.AddBitmap(last.data(), last.size(), 0, 16);
    EXPECT_EQ(tail.Ranges(), (std::vector<NtfsFreeRange>{{15, 1}}));
}

// The clusters of listed deleted files come out of the free ranges: runs
// that cut a range's start, middle or end, that span several ranges, that
// overlap each other or come unsorted, and hostile runs that reach past the
// largest cluster number.
TEST(NtfsFreeClusters, ClaimedRunsComeOutOfTheFreeRanges)
{
    using Ranges = std::vector<NtfsFreeRange>;
    const Ranges start = {{10, 10}, {30, 10}, {50, 10}}; // 10-19, 30-39, 50-59
    const struct
    {
        const char *what;
        Ranges taken;
        Ranges left;
    } cases[] = {
        {"nothing", {}, start},
        {"outside every range", {{0, 10}, {20, 10}, {60, 100}}, start},
        {"a range's start", {{5, 8}}, {{13, 7}, {30, 10}, {50, 10}}},
        {"a range's middle", {{33, 2}}, {{10, 10}, {30, 3}, {35, 5}, {50, 10}}},
        {"a range's end", {{57, 10}}, {{10, 10}, {30, 10}, {50, 7}}},
        {"a whole range", {{30, 10}}, {{10, 10}, {50, 10}}},
        {"across ranges", {{15, 40}}, {{10, 5}, {55, 5}}},
        {"two cuts in one range, unsorted", {{36, 1}, {32, 2}}, {{10, 10}, {30, 2}, {34, 2}, {37, 3}, {50, 10}}},
        {"nested and overlapping", {{10, 8}, {11, 2}, {16, 3}}, {{19, 1}, {30, 10}, {50, 10}}},
        {"past the largest number", {{52, ~quint64(0) - 10}}, {{10, 10}, {30, 10}, {50, 2}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        NtfsFreeClusters free;
        Bytes bitmap(8, 0xFF);
        for (const NtfsFreeRange &r : start)
            for (quint64 k = r.First; k < r.End(); ++k)
                bitmap[size_t(k / 8)] &= quint8(~(1u << (k % 8)));
        free.AddBitmap(bitmap.data(), bitmap.size(), 0, 64);
        ASSERT_EQ(free.Ranges(), start);
        free.Claim(c.taken);
        EXPECT_EQ(free.Ranges(), c.left);
    }
}

TEST(NtfsStream, HolesAndUncoveredClustersReadAsZeros)
{
    auto image = std::make_shared<QByteArray>(16 * 512, 'v');
    const NtfsVolume volume = ntfstest::MemoryVolume(image, 512);
    const std::vector<NtfsRun> runs = {{0, 1, 2}, {1, 1, -1}, {4, 1, 3}};
    QByteArray out(5 * 512, 'x');
    NtfsStream(volume, runs).Read(0, out.data(), quint32(out.size()));
    EXPECT_EQ(out.mid(0, 512), QByteArray(512, 'v'));
    EXPECT_EQ(out.mid(512, 3 * 512), QByteArray(3 * 512, '\0')); // hole, then clusters no run covers
    EXPECT_EQ(out.mid(4 * 512), QByteArray(512, 'v'));
    // Nothing past the volume is read.
    QByteArray past(1024, 'x');
    NtfsStream(volume, {{0, 2, 15}}).Read(0, past.data(), 1024);
    EXPECT_EQ(past.mid(512), QByteArray(512, '\0'));
}

// Every byte the device does not give reads as zero, whatever the buffer
// held and whatever the device scribbled into it: a sector that fails, the
// device's end, the volume's end; in one request or sector by sector.
TEST(NtfsVolume, WhatTheDeviceDoesNotGiveReadsAsZerosInAUsedBuffer)
{
    constexpr quint64 bad = 5, deviceEnd = 12, volumeSectors = 16;
    constexpr quint32 ss = 512;
    Bytes image(size_t(deviceEnd) * ss);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = quint8((i * 7 + i / ss) | 1);
    const SectorReadFn device = [&image](quint64 sector, void *buffer, quint32 count) -> int {
        std::memset(buffer, 0xEE, count);
        if (sector >= deviceEnd)
            return 0;
        if (sector <= bad && bad < sector + (count + ss - 1) / ss)
            return -1;
        const quint64 n = qMin<quint64>(count, (deviceEnd - sector) * ss);
        std::memcpy(buffer, image.data() + sector * ss, size_t(n));
        return int(n);
    };
    const NtfsVolume volume(device, ss, 0, volumeSectors);
    const struct
    {
        quint64 offset;
        quint32 count;
    } cases[] = {
        {0, 8 * ss},                 // takes in the bad sector
        {6 * ss + 100, 3000},        // unaligned, over the device's end
        {10 * ss, 8 * ss},           // over the volume's end
        {volumeSectors * ss + 1, 64}, // past the volume
        {ss, 2 * ss},                // all there
    };
    for (const auto &c : cases) {
        for (const bool robust : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.offset << "+" << c.count << (robust ? " robust" : ""));
            const quint64 first = c.offset / ss;
            const quint64 end = (qMin<quint64>(c.offset + c.count, volumeSectors * ss) + ss - 1) / ss;
            const bool requestFails = first <= bad && bad < end;
            Bytes expected(c.count, 0);
            for (quint32 i = 0; i < c.count; ++i) {
                const quint64 at = c.offset + i;
                const quint64 sector = at / ss;
                const bool given = sector < deviceEnd && (robust ? sector != bad : !requestFails);
                expected[i] = given ? image[size_t(at)] : 0;
            }
            Bytes out(c.count, 0xCC);
            if (robust)
                volume.ReadRobust(c.offset, out.data(), c.count);
            else
                volume.Read(c.offset, out.data(), c.count);
            EXPECT_EQ(out, expected);
        }
    }
}

} // namespace

#include "fs/ntfs/NtfsRunEntryCodec.h"

namespace {

TEST(NtfsRunEntryCodec, GoldenBytesAndRoundTrip)
{
    const std::vector<NtfsRun> runs = {{0, 0x18, 0x5634}, {0x18, 4, 0x5634 - 16}, {0x1C, 8, -1}, {0x24, 2, 0x80000}};
    QByteArray bytes;
    ASSERT_TRUE(NtfsRunEntryCodec::Encode(runs, &bytes));
    const QByteArray golden = QByteArray::fromHex("00000000" "18000000" "34560000" "02" "53"
                                                  "00000000" "04000000" "f0000000" "01" "4d"
                                                  "00000000" "08000000" "00000000" "00" "4d"
                                                  "00000000" "02000000" "dca90700" "03" "4d");
    EXPECT_EQ(bytes.toHex(), golden.toHex());
    std::vector<NtfsRun> back;
    QString error;
    ASSERT_TRUE(NtfsRunEntryCodec::Decode(bytes, &back, &error)) << error.toStdString();
    EXPECT_EQ(back, runs);

    EXPECT_FALSE(NtfsRunEntryCodec::Decode(bytes.left(20), &back, &error));  // not whole entries
    QByteArray noFirst = bytes;
    noFirst[13] = 'M';
    EXPECT_FALSE(NtfsRunEntryCodec::Decode(noFirst, &back, &error));
    QByteArray before = bytes;
    before[12 + 14] = 4; // a 4-byte delta 0x000000f0 is fine ...
    before[8 + 14] = char(0x00);
    before[11 + 14] = char(0x80); // ... 0x800000.. goes far below zero
    EXPECT_FALSE(NtfsRunEntryCodec::Decode(before, &back, &error));
    // Runs that cannot be stored: a gap, a length of 2^32.
    EXPECT_FALSE(NtfsRunEntryCodec::Encode({{1, 1, 5}}, &bytes));
    EXPECT_FALSE(NtfsRunEntryCodec::Encode({{0, quint64(1) << 32, 5}}, &bytes));
}

// The table of an MFT whose runs lie in its base record and in an extension
// record: each record's run list opens with 'S', its field counted from
// cluster 0 (here below the first list's clusters, which a delta would miss);
// the virtual clusters run on.
TEST(NtfsRunEntryCodec, EachRunListOfTheTableStartsFromClusterZero)
{
    const QByteArray table = QByteArray::fromHex("00000000" "10000000" "00500000" "02" "53"  // base record
                                                 "00000000" "08000000" "00010000" "02" "4d"
                                                 "00000000" "20000000" "00010000" "02" "53"  // extension record
                                                 "00000000" "04000000" "f0000000" "01" "4d"
                                                 "00000000" "02000000" "00000000" "00" "53"  // a hole first
                                                 "00000000" "01000000" "30000000" "01" "4d");
    std::vector<NtfsRun> runs;
    QString error;
    ASSERT_TRUE(NtfsRunEntryCodec::Decode(table, &runs, &error)) << error.toStdString();
    const std::vector<NtfsRun> want = {{0, 0x10, 0x5000}, {0x10, 8, 0x5100}, {0x18, 0x20, 0x100},
                                       {0x38, 4, 0xF0},   {0x3C, 2, -1},      {0x3E, 1, 0x30}};
    EXPECT_EQ(runs, want);
    // Stored again as one run list, the same runs come back.
    QByteArray again;
    ASSERT_TRUE(NtfsRunEntryCodec::Encode(runs, &again));
    std::vector<NtfsRun> back;
    ASSERT_TRUE(NtfsRunEntryCodec::Decode(again, &back, &error));
    EXPECT_EQ(back, want);
}

// The device's data stretches as the volume's own offsets: a volume that
// begins at sector 8 sees the device's stretch [6144, 9216) as [2048, 5120),
// a stretch running past its end cut there; a device that cannot tell (or
// no finder at all) tells nothing.
TEST(NtfsVolume, DataStretchesInVolumeOffsets)
{
    constexpr quint32 ss = 512;
    constexpr quint64 startSector = 8, sectors = 16; // device bytes [4096, 12288)
    const SectorReadFn device = [](quint64, void *buffer, quint32 count) -> int {
        std::memset(buffer, 0, count);
        return int(count);
    };
    // Device stretches: [6144, 9216), [11264, 20000); the device cannot tell
    // from 9216 to 11264.
    const NtfsVolume::DataFinder finder = [](quint64 offset, quint64 *start, quint64 *end) {
        if (offset < 9216) {
            *start = qMax<quint64>(offset, 6144);
            *end = 9216;
            return true;
        }
        if (offset < 11264)
            return false;
        if (offset < 20000) {
            *start = qMax<quint64>(offset, 11264);
            *end = 20000;
            return true;
        }
        *start = *end = ~quint64(0);
        return true;
    };
    NtfsVolume volume(device, ss, startSector, sectors);
    quint64 start = 0, end = 0;
    EXPECT_FALSE(volume.FindData(0, &start, &end)); // no finder yet
    volume.SetDataFinder(finder);
    const struct
    {
        quint64 offset;
        bool known;
        quint64 start, end;
    } cases[] = {
        {0, true, 2048, 5120},
        {3000, true, 3000, 5120},
        {5120, false, 0, 0},
        {7168, true, 7168, 8192},  // cut at the volume's end
        {8191, true, 8191, 8192},
        {8192, false, 0, 0},       // past the volume
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.offset);
        start = end = 1;
        ASSERT_EQ(volume.FindData(c.offset, &start, &end), c.known);
        if (!c.known)
            continue;
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
    }
    // Nothing left on the device: nothing left in the volume.
    NtfsVolume tail(device, ss, startSector, sectors);
    tail.SetDataFinder([](quint64, quint64 *s, quint64 *e) {
        *s = *e = ~quint64(0);
        return true;
    });
    ASSERT_TRUE(tail.FindData(100, &start, &end));
    EXPECT_EQ(start, 8192u);
    EXPECT_EQ(end, 8192u);
}

} // namespace

// The files named as not sure after the passes: on random layouts of runs
// (nested, touching, of one file or of several, some on free clusters, some
// on the metadata's clusters, which may overlap one another and are added
// before, between and after the files) exactly the live files that share a
// cluster with another live file's run or the metadata's, or lie on a free
// cluster, and the deleted files that share a cluster with a live file's
// run or the metadata's, or with a deleted file's written no earlier (its
// record changed no earlier), as a cluster-by-cluster count finds them; a
// deleted file on free clusters or on an earlier deleted file's only is not
// named, holes are never judged, and the metadata is never named.
TEST(NtfsScanStateClaims, NamesExactlyTheFilesSharingClustersOrOnFreeOnes)
{
    std::mt19937 rng(20261215);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        constexpr quint64 Clusters = 256;
        // Free: clusters 200-255 and a few more, as a bitmap gives them.
        std::vector<unsigned char> bitmap(Clusters / 8, 0xFF);
        std::fill(bitmap.begin() + 25, bitmap.end(), 0);
        for (int k = 0; k < 3; ++k) {
            const quint64 c = rng() % 200;
            bitmap[c / 8] = quint8(bitmap[c / 8] & ~(1u << (c % 8)));
        }
        NtfsFreeClusters free;
        free.AddBitmap(bitmap.data(), bitmap.size(), 0, Clusters);
        NtfsScanState state;
        state.RecordMap.assign(64, 0);
        state.Free = round % 5 == 0 ? nullptr : &free;
        std::vector<std::vector<quint64>> owners(Clusters); // live records on each cluster
        std::vector<std::vector<std::pair<quint64, quint64>>> stale(Clusters); // deleted (record, written)
        std::vector<bool> metadata(Clusters, false);
        // Metadata runs (a system file's, a folder index's): none in a
        // third of the rounds.
        const auto addMetadata = [&] {
            if (round % 3 == 0)
                return;
            std::vector<NtfsRun> runs;
            quint64 vcn = 0;
            for (int r = 0, n = 1 + int(rng() % 3); r < n; ++r) {
                const quint64 length = 1 + rng() % 8;
                const bool hole = rng() % 5 == 0;
                const qint64 lcn = hole ? -1 : qint64(rng() % (Clusters - length));
                runs.push_back({vcn, length, lcn});
                vcn += length;
                if (!hole)
                    for (quint64 c = quint64(lcn); c < quint64(lcn) + length; ++c)
                        metadata[c] = true;
            }
            state.HeldByMetadata(runs);
        };
        addMetadata();
        const int files = 2 + int(rng() % 12);
        for (int f = 0; f < files; ++f) {
            if (rng() % 4 == 0)
                addMetadata();
            const quint64 record = 16 + quint64(f);
            const bool deleted = rng() % 3 == 0;
            const quint64 written = 1 + rng() % 4;
            std::vector<NtfsRun> runs;
            quint64 vcn = 0;
            for (int r = 0, n = 1 + int(rng() % 3); r < n; ++r) {
                const quint64 length = 1 + rng() % 12;
                const bool hole = rng() % 6 == 0;
                const qint64 lcn = hole ? -1 : qint64(rng() % (Clusters - length));
                runs.push_back({vcn, length, lcn});
                vcn += length;
                for (quint64 c = quint64(lcn); !hole && c < quint64(lcn) + length; ++c) {
                    if (deleted)
                        stale[c].push_back({record, written});
                    else
                        owners[c].push_back(record);
                }
            }
            state.Added(record, deleted, runs, written);
        }
        addMetadata();
        std::set<quint64> expected;
        for (quint64 c = 0; c < Clusters; ++c) {
            std::set<quint64> distinct(owners[c].begin(), owners[c].end());
            if (distinct.size() > 1 || (!distinct.empty() && metadata[c])
                || (state.Free && !distinct.empty() && free.IsFree(c)))
                expected.insert(distinct.begin(), distinct.end());
            for (const auto &[record, written] : stale[c]) {
                bool later = false;
                for (const auto &[other, when] : stale[c])
                    later = later || (other != record && when >= written);
                if (later || !distinct.empty() || metadata[c])
                    expected.insert(record);
            }
        }
        const std::vector<quint64> got = state.SuspectFiles();
        EXPECT_EQ(got, std::vector<quint64>(expected.begin(), expected.end()));
    }
}
