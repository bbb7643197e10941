// The scan-information file: golden bytes of its fixed parts, the round trip
// from the writer to the reader for every form, and files that are cut short
// or hostile, which must read as damaged and never as an empty scan.

#include "recover/ScanInfoCodec.h"
#include "recover/ScanInfoReader.h"
#include "recover/ScanInfoWriter.h"

#include "device/VolumeInfoCodec.h"
#include "results/model/ResultStore.h"
#include "results/model/TREEITEM.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Fields not passed here keep the defaults of tagNTDIR, so a test sets by hand just the extra
// fields it checks. Note the argument order: the entry's own id comes first, then its parent's.
tagNTDIR Entry(qint64 id, qint64 parent, quint8 flags, quint64 location, quint64 size)
{
    tagNTDIR r;
    r.Id = id;
    r.ParentId = parent;
    r.Flags = flags;
    r.Location = location;
    r.Size = size;
    return r;
}

// The record arrives by value, so setting the name leaves the caller's copy alone. Both containers
// must be filled: the hash finds an item by id, and the list keeps the order in which entries were
// added, the order the round-trip tests expect back. Ids within one store need to differ, since a
// second insert under the same id replaces the hash's item while the list would hold the id twice.
void Add(ResultStore &store, tagNTDIR r, QString name)
{
    r.Name = name;
    auto *item = new TREEITEM(&r, name);
    store.ItemHash.insert(r.Id, item);
    store.EntryIdList << r.Id;
}

// The sector size of 512 set here is the factor behind the table lengths in the tests below: a FAT
// copy of 4 sectors has to be 4 x 512 = 2048 bytes. The count of 4096 is what a reader falls back
// on when the state block carries no sector count.
VOLUMEINFO Volume(FsClassCode fs, MediaKindCode kind)
{
    VOLUMEINFO v;
    v.FsClass = fs;
    v.MediaKind = kind;
    v.SectorSize = 512;
    v.SectorCount = 4096;
    v.StartSector = 63;
    v.SetDisplayName(QStringLiteral("CARD"));
    v.SetDevicePath(QStringLiteral("/tmp/card.dmg"));
    return v;
}

// The reader belongs to the caller so that its summary and state can still be checked after the
// last entry. EXPECT is used because the ASSERT macros of GoogleTest return without a value and do
// not compile in a function that returns one. The loop leaves on the first step that is not an
// entry, and that step must be End, so a damaged file fails here even if some entries were read.
std::vector<tagNTDIR> ReadAll(const QString &path, ScanInfoReader &reader)
{
    std::vector<tagNTDIR> out;
    EXPECT_TRUE(reader.Open(path)) << reader.Error().toStdString();
    tagNTDIR r;
    ScanInfoReader::Step step;
    while ((step = reader.Next(&r)) == ScanInfoReader::Step::Entry)
        out.push_back(r);
    EXPECT_EQ(step, ScanInfoReader::Step::End) << reader.Error().toStdString();
    return out;
}

// Spaces are dropped before decoding, so the expected bytes can be grouped field by field in the
// tests.
QByteArray Hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// GoogleTest builds a new fixture for each test, so each one gets its own temporary folder, and
// QTemporaryDir removes it with its contents afterwards. Names such as "bad" or "x" therefore
// cannot clash between tests.
class ScanInfoFile : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString Path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
};

} // namespace

TEST(ScanInfoCodec, HeaderGoldenBytes)
{
    const QByteArray h = ScanInfoCodec::EncodeHeader(QStringLiteral("Sun Dec 13 2026 , 23:40:00"));
    ASSERT_EQ(h.size(), 160);
    // The explicit length of 26 takes in the terminating zero after the 25 characters. Without it
    // the comparison would stop short of the terminator.
    EXPECT_EQ(h.left(26), QByteArray("wkkrzmtdzxqyvfle_lumidrak\0", 26));
    EXPECT_EQ(h.mid(26, 6), QByteArray(6, '\0'));
    EXPECT_EQ(h.mid(32, 48), QByteArray("Vantrel Pelorix Dirud Orezidev scan information\0", 48));
    // The save time starts at byte 96 and is stored as text, 26 characters and a zero; the header
    // ends at byte 160.
    EXPECT_EQ(h.mid(96, 27), QByteArray("Sun Dec 13 2026 , 23:40:00\0", 27));
    EXPECT_EQ(h.right(1), QByteArray(1, '\0'));
}

TEST(ScanInfoCodec, EntryGoldenBytesOfBothForms)
{
    // Id and location are made of eight different bytes each, so a swapped byte order or a swapped
    // field shows up at once: 0xA1A2A3A4A5A6A7A8 must come out as a8 a7 a6 and so on, low byte
    // first.
    tagNTDIR r = Entry(0x0102030405060708, 0x11, EntryFlags::File, 0xA1A2A3A4A5A6A7A8, 0x1000);
    r.Preview1Offset = 0x20;
    r.Preview2Offset = 0x30;
    r.Preview1Length = 0x40;
    r.Preview2Length = 0x50;
    r.ModifiedDate = 0x5A21;
    r.CreatedDate = 0x5A22;
    r.ModifiedTime = 0x6B31;
    r.CreatedTime = 0x6B32;
    r.Category = 2;
    r.AllocationFlag = 1;
    r.Deleted = 1;
    r.FoundBySignature = 1;
    r.MovieKind = 4;
    r.SpecialSave = 5;
    r.Damaged = 1;
    r.CheckState1 = CheckStates::Checked; // stored as unchecked
    // The file-system form keeps the four dates and times, each widened to four bytes: 0x5A21
    // becomes 21 5a 00 00. The fixed part is 83 bytes: 72 bytes of numbers, seven single bytes,
    // and the four-byte word with the damage mark at byte 79.
    const QByteArray fs = ScanInfoCodec::EncodeEntry(r, true);
    EXPECT_EQ(fs.toHex(' '),
              Hex("a8a7a6a5a4a3a2a1 0010000000000000 2000000000000000 3000000000000000 40000000 50000000"
                  " 215a0000 225a0000 316b0000 326b0000 1100000000000000 0807060504030201"
                  " 03 20 01 01 01 04 05 02000000")
                  .toHex(' '));
    // The signature form has the same 83-byte layout but other contents. The dates and times are
    // zero, byte 74 holds the category (2 here), and the two bytes after it are zero, although the
    // record has Deleted and FoundBySignature set.
    const QByteArray sig = ScanInfoCodec::EncodeEntry(r, false);
    EXPECT_EQ(sig.toHex(' '),
              Hex("a8a7a6a5a4a3a2a1 0010000000000000 2000000000000000 3000000000000000 40000000 50000000"
                  " 00000000 00000000 00000000 00000000 1100000000000000 0807060504030201"
                  " 03 20 02 00 00 04 05 02000000")
                  .toHex(' '));
}

// The damage mark comes back as it was written: none, doubted, or clusters
// guessed (the second and third bits of the word at byte 79).
TEST(ScanInfoCodec, DamageMarksRoundTrip)
{
    for (quint8 mark : {DamageMarks::None, DamageMarks::Doubted, DamageMarks::ClustersGuessed}) {
        SCOPED_TRACE(int(mark));
        tagNTDIR r = Entry(7, 0x11, EntryFlags::File, 8, 0x1000);
        r.Damaged = mark;
        const QByteArray bytes = ScanInfoCodec::EncodeEntry(r, true);
        // Clusters guessed sets both bits, 2 + 4 = 6, so it includes the doubted bit. A decoder
        // has to look at the third bit as well to tell the two marks apart.
        EXPECT_EQ(quint8(bytes[79]), mark == DamageMarks::None ? 0 : mark == DamageMarks::Doubted ? 2 : 6);
        tagNTDIR back;
        ScanInfoCodec::DecodeEntry(bytes, true, &back);
        EXPECT_EQ(back.Damaged, mark);
    }
}

TEST(ScanInfoCodec, StateBlockGoldenBytes)
{
    // An NTFS volume of a disk (no sector count) with its MFT run table.
    VOLUMEINFO v = Volume(FsClassCode::Ntfs, MediaKindCode::BlockStorage);
    v.ParentNumber = 1;
    ScanReaderState s;
    s.Ntfs.SectorsPerCluster = 8;
    s.Ntfs.MftSector = 0x0403;
    s.Ntfs.MirrorSector = 0x10;
    s.Ntfs.RunCount = 1;
    s.Ntfs.HasRunTable = 1;
    // One run takes 14 bytes, and that length is stored in the block as 0e000000, ahead of the
    // table itself.
    s.Ntfs.RunTable = QByteArray(14, '\x77');
    s.Ntfs.FirstRecord = 0x1234;
    bool ok = false;
    const QByteArray b = ScanInfoCodec::EncodeState(v, s, &ok);
    EXPECT_TRUE(ok);
    // The MFT sector 0x0403 appears twice, first as two bytes and then as eight. The first record
    // follows the table length as 3412, then come a zero location count, the run-table flag, the
    // 14 table bytes and the raw-mode byte.
    EXPECT_EQ(b.toHex(' '), (Hex("0800 0304 0304000000000000 1000000000000000 01000000 0e000000 3412 00000000 01")
                             + QByteArray(14, '\x77') + Hex("00"))
                                .toHex(' '));
    // The same volume as an image: the u64 sector count comes first.
    VOLUMEINFO image = Volume(FsClassCode::Ntfs, MediaKindCode::ImageRemovableDisk);
    s.SectorCount = 0x0102;
    EXPECT_EQ(ScanInfoCodec::EncodeState(image, s).left(8), Hex("0201000000000000"));
    // A FAT copy whose length is not FatSectors x sector size is refused.
    VOLUMEINFO fat = Volume(FsClassCode::Fat, MediaKindCode::BlockStorage);
    s.Fat.FatSectors = 2;
    // Two FAT sectors of 512 bytes call for 1024 bytes, so 1000 does not match and ok must turn
    // false.
    s.Fat.Fat = QByteArray(1000, '\0');
    ScanInfoCodec::EncodeState(fat, s, &ok);
    EXPECT_FALSE(ok);
}

TEST_F(ScanInfoFile, FatRoundTripOfAnImageScan)
{
    VOLUMEINFO v = Volume(FsClassCode::Fat, MediaKindCode::ImageRemovableDisk);
    ScanReaderState s;
    // This differs on purpose from the 4096 in the volume record: reading back 8192 proves that
    // for an image the count comes from the state block.
    s.SectorCount = 8192;
    s.Fat = {4, 1, 0, 2000, QByteArray(4 * 512, '\x5c'), 4, 32, 1, 0};
    ResultStore store;
    Add(store, Entry(1, 0, EntryFlags::Folder, 0, 0), QStringLiteral("CARD"));
    Add(store, Entry(0, 0, EntryFlags::File, 0, 0), QString()); // left out: both ids 0
    tagNTDIR photo = Entry(7, 1, EntryFlags::File, 12, 123456);
    photo.ModifiedDate = 0x5A21;
    photo.ModifiedTime = 0x6B31;
    photo.Deleted = 1;
    photo.Damaged = 1;
    photo.SetDateText("2026:12:13 10:00:00");
    // Each of the 300 characters is one UTF-16 unit, so the cut to 255 units leaves 255 whole
    // characters, stored as 510 bytes.
    Add(store, photo, QString(300, QChar(0x00E9))); // cut to 255 units
    const auto w = ScanInfoWriter::Write(Path("fat"), &v, s, store);
    ASSERT_TRUE(w.Ok) << w.Error.toStdString();
    // The writer counts the entries it stored, not the three in the store, because the one with
    // both ids 0 was skipped.
    EXPECT_EQ(w.Entries, 2u);

    ScanInfoReader reader;
    const auto entries = ReadAll(Path("fat"), reader);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(reader.Summary().EntryCount, 3u); // the model's size; the reader stops at the end
    EXPECT_EQ(reader.Summary().Source.DisplayName, QStringLiteral("CARD"));
    EXPECT_EQ(reader.State().SectorCount, 8192u);
    EXPECT_EQ(reader.State().Fat.Fat, s.Fat.Fat);
    EXPECT_EQ(reader.State().Fat.ClusterCount, 2000u);
    EXPECT_EQ(reader.State().Fat.RootDirSectors, 32u);
    EXPECT_EQ(reader.State().Fat.ReservedSectors, 1u);
    EXPECT_EQ(entries[1].Name, QString(255, QChar(0x00E9)));
    EXPECT_EQ(entries[1].DateText, QByteArray("2026:12:13 10:00:00"));
    EXPECT_EQ(entries[1].ModifiedDate, 0x5A21u);
    EXPECT_EQ(entries[1].Deleted, 1);
    EXPECT_EQ(entries[1].Damaged, 1);
    EXPECT_EQ(entries[0].Damaged, 0);
    EXPECT_EQ(entries[1].CheckState1, CheckStates::Unchecked);
    EXPECT_EQ(entries[1].Size, 123456u);
}

TEST_F(ScanInfoFile, ExFatRoundTripKeepsFragmentedFiles)
{
    VOLUMEINFO v = Volume(FsClassCode::ExFat, MediaKindCode::BlockStorage);
    v.ParentNumber = 2;
    ScanReaderState s;
    // The FAT copy is two sectors long, 2 x 512 = 1024 bytes, which has to agree with the sector
    // count in the same block or the write is refused.
    s.ExFat = {8, 100, 3, 0, 2, 5, 2048, 4000, QByteArray(2 * 512, '\x33'), 0};
    ResultStore store;
    Add(store, Entry(9, 0, EntryFlags::Folder, 5, 0), QStringLiteral("root"));
    tagNTDIR chained = Entry(10, 9, EntryFlags::File, 40, 5000);
    chained.AllocationFlag = 1; // fragmented: follows its chain
    Add(store, chained, QStringLiteral("a.jpg"));
    Add(store, Entry(11, 9, EntryFlags::File, 60, 100), QStringLiteral("b.jpg"));
    ASSERT_TRUE(ScanInfoWriter::Write(Path("exfat"), &v, s, store).Ok);

    ScanInfoReader reader;
    const auto entries = ReadAll(Path("exfat"), reader);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(reader.State().SectorCount, 4096u); // from the record: a disk volume stores none
    EXPECT_EQ(reader.State().ExFat.Fat, s.ExFat.Fat);
    EXPECT_EQ(reader.State().ExFat.RootCluster, 5u);
    EXPECT_EQ(entries[1].AllocationFlag, 1);
    EXPECT_EQ(entries[2].AllocationFlag, 0);

    // Without a FAT (mode 2) no table is stored, whatever the length says.
    s.ExFat.Mode = 2;
    // The sector count in the block still says 2 while the table is now empty. In mode 2 this
    // mismatch must not stop the write, and the reader must not skip 1024 bytes that were never
    // stored, or the entries after the block would be misread.
    s.ExFat.Fat.clear();
    ASSERT_TRUE(ScanInfoWriter::Write(Path("exfat2"), &v, s, store).Ok);
    ScanInfoReader second;
    EXPECT_EQ(ReadAll(Path("exfat2"), second).size(), 3u);
    EXPECT_TRUE(second.State().ExFat.Fat.isEmpty());
}

TEST_F(ScanInfoFile, NtfsRoundTripOfBothTables)
{
    VOLUMEINFO v = Volume(FsClassCode::Ntfs, MediaKindCode::ImageVolume);
    // The flag chooses which of two tables the block carries. With 1 it is the run table, 2 runs x
    // 14 = 28 bytes; with 0 it is the location table, 3 locations x 18 = 54 bytes. The table that
    // is not chosen must come back empty.
    for (quint8 flag : {quint8(1), quint8(0)}) {
        ScanReaderState s;
        s.Ntfs.SectorsPerCluster = 8;
        s.Ntfs.MftSector = 32;
        s.Ntfs.MirrorSector = 4000;
        s.Ntfs.HasRunTable = flag;
        s.Ntfs.RunCount = flag ? 2 : 0;
        s.Ntfs.RunTable = flag ? QByteArray(28, '\x01') : QByteArray();
        s.Ntfs.LocationCount = flag ? 0 : 3;
        s.Ntfs.LocationTable = flag ? QByteArray() : QByteArray(54, '\x02');
        // The largest value that fits the two bytes of this field, which must come back unchanged
        // and not as a negative number.
        s.Ntfs.FirstRecord = 0xFFFF;
        s.Ntfs.RawMode = 1;
        ResultStore store;
        Add(store, Entry(5, 0, EntryFlags::Folder, 5, 0), QStringLiteral("."));
        Add(store, Entry(64, 5, EntryFlags::File, 64, 9), QStringLiteral("x.mov"));
        ASSERT_TRUE(ScanInfoWriter::Write(Path("ntfs"), &v, s, store).Ok);
        ScanInfoReader reader;
        ASSERT_EQ(ReadAll(Path("ntfs"), reader).size(), 2u);
        const NtfsReaderState &r = reader.State().Ntfs;
        EXPECT_EQ(r.HasRunTable, flag);
        EXPECT_EQ(r.RunTable, s.Ntfs.RunTable);
        EXPECT_EQ(r.LocationTable, s.Ntfs.LocationTable);
        EXPECT_EQ(r.FirstRecord, 0xFFFF);
        EXPECT_EQ(r.MftSector, 32u);
        EXPECT_EQ(r.MirrorSector, 4000u);
        EXPECT_EQ(r.RawMode, 1);
    }
}

TEST_F(ScanInfoFile, RawScanRoundTripKeepsCategoriesAndIdZero)
{
    VOLUMEINFO v = Volume(FsClassCode::HfsPlusOrNone, MediaKindCode::ImageFixedDisk);
    ResultStore store;
    tagNTDIR group = Entry(0x7ffff8c8, 2, EntryFlags::Folder, 0, 0);
    group.Category = 1;
    Add(store, group, QStringLiteral("Photos"));
    // Both ids are 0, the same pair that the FAT test sees left out. In a raw scan this is a real
    // file found at sector 0, so it has to be kept.
    Add(store, Entry(0, 0, EntryFlags::File, 0, 10), QStringLiteral("at sector 0.jpg"));
    ASSERT_TRUE(ScanInfoWriter::Write(Path("raw"), &v, ScanReaderState(), store).Ok);
    ScanInfoReader reader;
    const auto entries = ReadAll(Path("raw"), reader);
    ASSERT_EQ(entries.size(), 2u); // the signature form keeps id 0
    EXPECT_EQ(entries[0].Category, 1);
    EXPECT_FALSE(reader.FileSystemForm());
    // The summary reads only the head.
    const ScanInfoSummary sum = ScanInfoReader::ReadSummary(Path("raw"));
    EXPECT_TRUE(sum.IsOk());
    EXPECT_EQ(sum.EntryCount, 2u);
    EXPECT_EQ(sum.SourceName(), QStringLiteral("CARD"));
    EXPECT_FALSE(sum.SaveTime.isEmpty());
}

TEST_F(ScanInfoFile, CutOrHostileFilesAreDamaged)
{
    VOLUMEINFO v = Volume(FsClassCode::Fat, MediaKindCode::ImageFixedDisk);
    ScanReaderState s;
    s.Fat = {1, 1, 0, 10, QByteArray(512, '\x01'), 2, 32, 1, 0};
    ResultStore store;
    Add(store, Entry(1, 0, EntryFlags::Folder, 0, 0), QStringLiteral("root"));
    Add(store, Entry(3, 1, EntryFlags::File, 3, 10), QStringLiteral("a.jpg"));
    ASSERT_TRUE(ScanInfoWriter::Write(Path("good"), &v, s, store).Ok);
    QFile good(Path("good"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    // The state block starts at byte 2838: 8 bytes of sector count (this is an image), 10 bytes of
    // fields, the 512-byte FAT and 10 more bytes, which ends it at 3378. These offsets hold only
    // for this volume and this table size, and must be worked out again if either changes.
    const int stateEnd = 2838 + 8 + 10 + 512 + 10;
    // The four bytes skipped here are the entry count, so the first entry starts at 3382.
    const int firstEntry = stateEnd + 4;
    // An entry is 83 fixed bytes, a four-byte name length, the name, and a four-byte length of the
    // date text. "root" takes 4 x 2 = 8 bytes and has no date text, so the second entry starts at
    // 3382 + 99 = 3481.
    const int secondEntry = firstEntry + 83 + 4 + 8 + 4;

    // Writes the bytes to a file and reads it to the end, giving back the reader's final status
    // and, through the pointer, the last step. A file that is refused on opening counts as Damaged
    // for the step, so cuts in the head and cuts among the entries can be checked the same way.
    auto readBack = [&](const QByteArray &data, ScanInfoReader::Step *last) {
        QFile f(Path("bad"));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(data);
        f.close();
        ScanInfoReader reader;
        if (!reader.Open(Path("bad"))) {
            *last = ScanInfoReader::Step::Damaged;
            return reader.Summary().State;
        }
        tagNTDIR r;
        while ((*last = reader.Next(&r)) == ScanInfoReader::Step::Entry) {
        }
        // The status is taken after the loop because damage among the entries is found only while
        // they are being read, after Open has already succeeded.
        return reader.Summary().State;
    };
    using S = ScanInfoSummary::Status;
    ScanInfoReader::Step last;
    // Cut inside the source record, the state block, the count, an entry, a name.
    for (int cut : {1000, 2840, 2838 + 8 + 200, stateEnd + 2, firstEntry + 40, firstEntry + 83 + 2,
                    firstEntry + 83 + 4 + 3, secondEntry + 90}) {
        // The first four cuts fall before any entry, the next three inside the first entry, and
        // the last one inside the second entry's name: 83 + 4 + 3 = 90 bytes in. There one good
        // entry has already been returned, and the file must still end as damaged.
        EXPECT_EQ(readBack(bytes.left(cut), &last), S::Damaged) << "cut at " << cut;
        EXPECT_EQ(last, ScanInfoReader::Step::Damaged) << "cut at " << cut;
    }
    // Cut on an entry boundary: the entries before it, and the end.
    EXPECT_EQ(readBack(bytes.left(secondEntry), &last), S::Ok);
    // The head still announces two entries while one is left. A short count alone is not damage,
    // since the writer itself counts entries it leaves out.
    EXPECT_EQ(last, ScanInfoReader::Step::End);
    // Hostile lengths and fields.
    auto patched = [&](int at, QByteArray value) { return QByteArray(bytes).replace(at, value.size(), value); };
    // Names are stored in two-byte units, so a length of 3 cannot be a whole name.
    EXPECT_EQ(readBack(patched(firstEntry + 83, Hex("03000000")), &last), S::Damaged);       // odd name length
    // The longest name the writer stores is 255 units, or 510 bytes, so 1024 must be refused.
    EXPECT_EQ(readBack(patched(firstEntry + 83, Hex("00040000")), &last), S::Damaged);       // 1024 bytes
    EXPECT_EQ(readBack(patched(firstEntry + 83 + 4 + 8, Hex("21000000")), &last), S::Damaged); // 33-byte text
    // The FAT length in sectors is the first field after the sector count. 0x0fffffff sectors of
    // 512 bytes would be about 137 GB, so the length has to be held against the file before it is
    // believed.
    EXPECT_EQ(readBack(patched(2838 + 8, Hex("ffffff0f")), &last), S::Damaged);              // FAT beyond the file
    EXPECT_EQ(readBack(patched(stateEnd - 10, Hex("00")), &last), S::Damaged);               // 0 sectors per cluster
    // Not a scan-information file at all.
    EXPECT_EQ(readBack(patched(3, "X"), &last), S::NotScanInfo);
    EXPECT_EQ(readBack(patched(40, "X"), &last), S::NotScanInfo);
}

TEST_F(ScanInfoFile, OnlyRegularFilesAreOpened)
{
    const QByteArray fifo = Path("fifo").toUtf8();
    // Opening a FIFO for reading normally blocks until someone opens it for writing. Nobody does
    // so here, so a reader that opened it in the plain way would hang this test instead of failing
    // it.
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    EXPECT_EQ(ScanInfoReader::ReadSummary(Path("fifo")).State, ScanInfoSummary::Status::Unreadable);
    EXPECT_EQ(ScanInfoReader::ReadSummary(dir.path()).State, ScanInfoSummary::Status::Unreadable);
    EXPECT_EQ(ScanInfoReader::ReadSummary(Path("missing")).State, ScanInfoSummary::Status::Unreadable);
}

TEST_F(ScanInfoFile, FailedWriteLeavesNoFile)
{
    ResultStore store;
    Add(store, Entry(1, 0, EntryFlags::Folder, 0, 0), QStringLiteral("root"));
    VOLUMEINFO v = Volume(FsClassCode::Fat, MediaKindCode::BlockStorage);
    ScanReaderState s; // FatSectors 0, empty table: consistent
    // A folder that does not exist.
    const auto missing = ScanInfoWriter::Write(Path("no/such/folder"), &v, s, store);
    EXPECT_FALSE(missing.Ok);
    EXPECT_FALSE(missing.Error.isEmpty());
    // A write that fails half-way (the file-size limit stands in for a full
    // disk): reported, and neither the file nor a part of it is left.
    for (int i = 2; i < 400; ++i)
        Add(store, Entry(i, 1, EntryFlags::File, quint64(i), 100), QStringLiteral("photo %1.jpg").arg(i));
    // The whole file's size first; then a limit part way, and one that
    // leaves out only its last byte (written when the file is closed).
    ASSERT_TRUE(ScanInfoWriter::Write(Path("whole"), &v, s, store).Ok);
    const qint64 whole = QFileInfo(Path("whole")).size();
    // Makes sure that the 8192-byte limit below really falls inside the file; otherwise that write
    // would succeed and prove nothing.
    ASSERT_GT(whole, 8192);
    // The folder has to be empty again, because the loop below counts all files left in it.
    ASSERT_TRUE(QFile::remove(Path("whole")));
    for (const qint64 limit : {qint64(8192), whole - 1}) {
        SCOPED_TRACE(limit);
        struct rlimit old {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        // Going over the limit raises SIGXFSZ, which ends the process by default. While it is
        // ignored, the write call fails with an error instead, and that is the case the writer has
        // to handle.
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // Lowering just the soft limit lets the process raise it again afterwards without special
        // rights.
        small.rlim_cur = rlim_t(limit);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const auto full = ScanInfoWriter::Write(Path("full"), &v, s, store);
        ::setrlimit(RLIMIT_FSIZE, &old);
        // The limit is put back before the signal handler and before any check, as both apply to
        // the whole process and would otherwise reach later writes, including those of the test
        // program itself.
        std::signal(SIGXFSZ, oldSignal);
        EXPECT_FALSE(full.Ok);
        EXPECT_FALSE(full.Error.isEmpty());
        // Hidden files are listed too, so that a temporary file with a leading dot would also be
        // noticed.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
    }
    // Tables that do not match their counts are not written.
    s.Fat.FatSectors = 3;
    EXPECT_FALSE(ScanInfoWriter::Write(Path("x"), &v, s, store).Ok);
    EXPECT_FALSE(QFile::exists(Path("x")));
}
