// The exFAT reader over volumes whose contents the test writer placed:
// what a mount does not make (lost folders under a missing parent,
// contiguous folders, long names) and hostile volumes, which scan to the end.
#include "../FsTestSupport.h"

#include "ExFatImageWriter.h"

#include "device/ScopedSectorSource.h"
#include "fs/exfat/CexFAT.h"
#include "platform/fake/FakeSectorSource.h"

#include <cstring>

using namespace fstest;

namespace {

const QString kPath = QStringLiteral("/memory/exfat.img");

// Each test gets its own copy of the empty volume to write into. The members initialise in the
// order they are declared, so source must stay above scope, which takes it.
struct WrittenExFat : ::testing::Test
{
    std::shared_ptr<FakeSectorSource> source = std::make_shared<FakeSectorSource>();
    ScopedSectorSource scope{source};
    ExFatImageWriter writer{fixtureBytes(QStringLiteral("exfat.img"))};
    QByteArray jpeg = MediaBytes(QStringLiteral("photo_exif.jpg"));

    // Finish comes first, because the clusters of the deleted sets stay marked in use until it
    // runs; only then do the bytes go to the source and the reader. The caller owns run, since its
    // sink and reader are examined after the scan, and a test may damage the bytes and scan again.
    ScanRun<CexFAT> &Scan(ScanRun<CexFAT> &run)
    {
        const QByteArray &bytes = writer.Finish();
        source->SetImage(kPath, bytes);
        run.Run(kPath, 512, 0, quint64(bytes.size()) / 512);
        return run;
    }
};

} // namespace

TEST_F(WrittenExFat, LostFolderWhoseParentHeldNothingWantedGoesUnderAStandIn)
{
    const quint32 plain = writer.AddFolder(writer.Root(), QStringLiteral("Plain"));
    writer.AddFile(plain, QStringLiteral("notes.txt"), QByteArray("text only"));
    // The deleted folder is placed in Plain, whose only live file is text. Plain is therefore not
    // listed, and Gone is left with a parent id that no ordinary entry carries.
    const quint32 gone = writer.AddFolder(plain, QStringLiteral("Gone"), true);
    writer.AddFile(gone, QStringLiteral("IMG_0042.JPG"), jpeg, true, true);
    ScanRun<CexFAT> run;
    Scan(run);
    const RecordingSink::Entry *file = nullptr;
    for (const RecordingSink::Entry *e : run.sink.Files())
        file = e->Name == QLatin1String("IMG_0042.JPG") ? e : file;
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->Record.Deleted);
    const RecordingSink::Entry *goneEntry = run.sink.ById(file->Record.ParentId);
    ASSERT_NE(goneEntry, nullptr);
    EXPECT_EQ(goneEntry->Name, QLatin1String("Gone"));
    const RecordingSink::Entry *standIn = run.sink.ById(goneEntry->Record.ParentId);
    ASSERT_NE(standIn, nullptr);
    EXPECT_EQ(standIn->Name, QStringLiteral("Root %1").arg(goneEntry->Record.ParentId));
    EXPECT_EQ(standIn->Record.ParentId, 0);
    EXPECT_EQ(ReadBack(run.reader, file->Record), jpeg);
    // The stand-in is not counted: the root, Gone; one file.
    EXPECT_EQ(run.totals.Folders.load(), 2u);
    EXPECT_EQ(run.totals.Files.load(), 1u);
}

TEST_F(WrittenExFat, ContiguousFolderIsReadOverItsWholeLength)
{
    // Contiguous clusters get no FAT chain, so only the Size of two clusters below tells the
    // reader that the folder goes on after its first one.
    const quint32 folder = writer.Allocate(2, true);
    ExFatImageWriter::Set set;
    set.Name = QStringLiteral("Wide");
    set.Attributes = 0x10;
    set.FirstCluster = folder;
    set.Size = 2 * writer.ClusterBytes();
    set.Contiguous = true;
    writer.AddEntrySet(writer.Root(), set);
    // Fill the first cluster with sets of unwanted files, then one photo in the second.
    for (int i = 0; writer.AddEntrySet(folder, {QStringLiteral("f%1.txt").arg(i)}) != 0; ++i) {
    }
    // This puts the photo's bytes on the volume under an unwanted name; the set written next
    // points to the same clusters.
    const quint32 data = writer.AddFile(writer.Root(), QStringLiteral("placeholder.txt"), jpeg);
    ExFatImageWriter::Set photo;
    photo.Name = QStringLiteral("In the second cluster.jpg");
    photo.FirstCluster = data;
    photo.Size = quint64(jpeg.size());
    // The second cluster is passed as if it were a directory of its own, which works because
    // Allocate gives clusters in a row.
    writer.AddEntrySet(folder + 1, photo);
    ScanRun<CexFAT> run;
    Scan(run);
    EXPECT_TRUE(run.FilesByPath().contains(QStringLiteral("/Wide/In the second cluster.jpg")));
}

TEST_F(WrittenExFat, NamesOverSeveralEntriesAndNamelessSets)
{
    const quint32 folder = writer.AddFolder(writer.Root(), QStringLiteral("DCIM"));
    // The name has 20 characters: 15 go in the first name entry and 5 in a second, so the reader
    // has to join them.
    writer.AddFile(folder, QStringLiteral("Twenty letters x.JPG"), jpeg);
    ExFatImageWriter::Set nameless;
    nameless.Name = QStringLiteral("hidden.jpg");
    // The name entries still hold the text, but the length says 0, so the set counts as nameless
    // and must not be listed.
    nameless.NameLengthOverride = 0;
    nameless.FirstCluster = writer.AddFile(writer.Root(), QStringLiteral("data.bin"), jpeg);
    nameless.Size = quint64(jpeg.size());
    writer.AddEntrySet(folder, nameless);
    ScanRun<CexFAT> run;
    Scan(run);
    const auto files = run.FilesByPath();
    ASSERT_TRUE(files.contains(QStringLiteral("/DCIM/Twenty letters x.JPG")));
    EXPECT_EQ(ReadBack(run.reader, files.value(QStringLiteral("/DCIM/Twenty letters x.JPG"))->Record), jpeg);
    EXPECT_EQ(run.sink.Files().size(), 1u);
}

TEST_F(WrittenExFat, FoldersThatContainTheirAncestorsOrThemselvesEnd)
{
    const quint32 a = writer.AddFolder(writer.Root(), QStringLiteral("A"));
    writer.AddFile(a, QStringLiteral("photo.jpg"), jpeg);
    ExFatImageWriter::Set up;
    up.Attributes = 0x10;
    // Both sets are marked as chained, so the reader follows the FAT from the cluster they name:
    // the root for Up, the folder itself for Self.
    up.Contiguous = false;
    up.Size = writer.ClusterBytes();
    up.Name = QStringLiteral("Up");
    up.FirstCluster = writer.Root();
    writer.AddEntrySet(a, up);
    up.Name = QStringLiteral("Self");
    up.FirstCluster = a;
    writer.AddEntrySet(a, up);
    ScanRun<CexFAT> run;
    Scan(run);
    // A reader that entered A again through Up or Self would list the photo more than once.
    ASSERT_EQ(run.sink.Files().size(), 1u);
    EXPECT_EQ(run.sink.PathOf(*run.sink.Files()[0], 0), QLatin1String("/A/photo.jpg"));
}

TEST_F(WrittenExFat, ChainsThatLoopEndAndAFileIsReadUpToItsChain)
{
    const quint32 first = writer.AddFile(writer.Root(), QStringLiteral("loop.jpg"), jpeg, false);
    // The file's clusters lie in a row even when chained, so first + 1 is the second link. The
    // chain now runs first, first + 1, first, while the set keeps the photo's full size.
    writer.SetFat(first + 1, first); // 2nd cluster points back to the first
    const quint32 folder = writer.AddFolder(writer.Root(), QStringLiteral("Circle"));
    writer.SetFat(folder, folder);
    writer.AddFile(folder, QStringLiteral("inside.jpg"), jpeg);
    ScanRun<CexFAT> run;
    Scan(run);
    const auto files = run.FilesByPath();
    ASSERT_TRUE(files.contains(QStringLiteral("/loop.jpg")));
    ASSERT_TRUE(files.contains(QStringLiteral("/Circle/inside.jpg")));
    const QByteArray back = ReadBack(run.reader, files.value(QStringLiteral("/loop.jpg"))->Record);
    // Reading stops where the chain comes back to a cluster already used, so two clusters of bytes
    // are returned, not the size the set states.
    EXPECT_EQ(back, jpeg.left(qsizetype(2 * writer.ClusterBytes())));
}

TEST_F(WrittenExFat, AbsurdCountsAndValuesEnd)
{
    ExFatImageWriter::Set huge;
    huge.Name = QStringLiteral("huge.jpg");
    huge.FirstCluster = writer.AddFile(writer.Root(), QStringLiteral("data.bin"), jpeg);
    // 2^62 bytes is far beyond the volume yet still positive as a signed 64-bit number, so a sign
    // check alone would not catch it.
    huge.Size = quint64(1) << 62;
    huge.SecondaryCountOverride = 0; // 256 secondary entries
    writer.AddEntrySet(writer.Root(), huge);
    ExFatImageWriter::Set far;
    far.Name = QStringLiteral("far.jpg");
    far.FirstCluster = 0xFFFFFFF0;
    far.Size = 1000;
    writer.AddEntrySet(writer.Root(), far);
    ScanRun<CexFAT> run;
    Scan(run);
    const auto files = run.FilesByPath();
    ASSERT_TRUE(files.contains(QStringLiteral("/huge.jpg")));
    // Read back no further than the volume.
    EXPECT_LE(quint64(ReadBack(run.reader, files.value(QStringLiteral("/huge.jpg"))->Record).size()),
              quint64(writer.Bytes().size()));
    ASSERT_TRUE(files.contains(QStringLiteral("/far.jpg")));
    // The set is listed although its first cluster lies outside the volume; it just gives no
    // bytes.
    EXPECT_TRUE(ReadBack(run.reader, files.value(QStringLiteral("/far.jpg"))->Record).isEmpty());
}

TEST_F(WrittenExFat, DamagedBootSectorUsesTheBackupAndBothDamagedMeanTheSectorSweep)
{
    writer.AddFile(writer.Root(), QStringLiteral("IMG_0001.JPG"), jpeg);
    writer.Finish();
    // Bytes 72 to 99 hold the volume length, the place and size of the FAT and cluster heap, and
    // the root's cluster. The backup boot sector is still whole for the first scan.
    std::memset(writer.Bytes().data() + 72, 0, 28); // lengths of the main boot sector
    {
        ScanRun<CexFAT> run;
        Scan(run);
        EXPECT_FALSE(run.reader.AbsoluteSectors());
        EXPECT_TRUE(run.FilesByPath().contains(QStringLiteral("/IMG_0001.JPG")));
    }
    // The backup boot region starts at sector 12, so the same fields are cleared there, and no
    // layout is left to find the root by.
    std::memset(writer.Bytes().data() + 12 * 512 + 72, 0, 28);
    ScanRun<CexFAT> run;
    Scan(run);
    EXPECT_TRUE(run.reader.AbsoluteSectors());
    ASSERT_EQ(run.sink.Files().size(), 1u);
    EXPECT_EQ(ReadBack(run.reader, run.sink.Files()[0]->Record), jpeg);
}

TEST_F(WrittenExFat, UnreadableFatAndDirectoryEndTheirPartOnly)
{
    const quint32 folder = writer.AddFolder(writer.Root(), QStringLiteral("Lost to bad sectors"));
    writer.AddFile(folder, QStringLiteral("unseen.jpg"), jpeg);
    writer.AddFile(writer.Root(), QStringLiteral("seen.jpg"), jpeg);
    // The folder's only set lies in the first sector of its cluster. Both marks are made before
    // Scan hands over the image, and the test relies on them outlasting that.
    source->AddUnreadable(kPath, writer.ClusterOffset(folder), 512);
    source->AddUnreadable(kPath, quint64(writer.Boot().FatOffset) * 512, 512);
    ScanRun<CexFAT> run;
    Scan(run);
    // The FAT's other sectors are used; the entries of the first stay unknown.
    EXPECT_EQ(run.reader.Mode(), FatMode::Copy1);
    // A 512-byte sector holds 128 FAT entries of 4 bytes: 0 to 127 are lost with the first, and
    // 128 opens the next. The photo in the root is contiguous, so it can be read without them.
    EXPECT_TRUE(run.reader.Table().EntryUnread(2));
    EXPECT_FALSE(run.reader.Table().EntryUnread(128));
    const auto files = run.FilesByPath();
    ASSERT_TRUE(files.contains(QStringLiteral("/seen.jpg")));
    EXPECT_EQ(ReadBack(run.reader, files.value(QStringLiteral("/seen.jpg"))->Record), jpeg);
}

TEST(ExFatImageWriterChecks, NameHashAndSetChecksumAreThoseTheDriverWrites)
{
    // Each step rotates the hash right by one bit and adds a byte: 0x41 gives 0x0041, which
    // rotates to 0x8020, and adding 0x00 leaves it so. This check needs no image, so it runs
    // before the skip.
    EXPECT_EQ(ExFatImageWriter::NameHash(QStringLiteral("a")), 0x8020); // bytes 0x41, 0x00 of "A"
    const QString reason = ExFatFilesSkipReason();
    if (!reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    const QByteArray image = fixtureBytes(QStringLiteral("exfat_files.img"));
    ExFatImageWriter reader(image);
    const quint64 root = reader.ClusterOffset(reader.Root());
    int sets = 0;
    // The step is one entry, not one set; secondary entries are passed over because their type is
    // not 0x85.
    for (quint64 at = root; at < root + reader.ClusterBytes(); at += 32) {
        const auto *e = reinterpret_cast<const unsigned char *>(image.constData() + at);
        if (e[0] != 0x85)
            continue;
        const int count = e[1] + 1;
        EXPECT_EQ(ExFatImageWriter::SetChecksum(e, count), quint16(e[2] | (e[3] << 8)));
        QString name;
        for (int k = 2; k < count; ++k)
            for (int i = 0; i < 15; ++i)
                name += QChar(quint16(e[k * 32 + 2 + i * 2] | (e[k * 32 + 3 + i * 2] << 8)));
        // Name entries come in blocks of 15 characters, so the last may carry padding. The length
        // in the Stream Extension cuts it off, as it would otherwise change the hash.
        name.truncate(e[32 + 3]);
        EXPECT_EQ(ExFatImageWriter::NameHash(name), quint16(e[32 + 4] | (e[32 + 5] << 8))) << name.toStdString();
        ++sets;
    }
    EXPECT_GT(sets, 2);
}
