// FAT volumes made with mkfs.vfat and mtools for each test, then damaged in
// one place: every intact file comes back with its bytes, and a file the
// volume holds less of than its entry says is marked damaged, its size cut
// to what the volume holds.
#include "../FsTestSupport.h"

#include "FatTableBytes.h"
#include "MtoolsImage.h"

#include "device/ScopedSectorSource.h"
#include "fs/fat/CDosPartition.h"
#include "platform/fake/FakeSectorSource.h"

#include <QRandomGenerator>
#include <QtEndian>

#include <cstring>
#include <functional>

using namespace fstest;

namespace {

const QString kDamagedPath = QStringLiteral("/memory/damaged-fat.img");

QByteArray Media(const char *name)
{
    return MediaBytes(QString::fromLatin1(name));
}

QByteArray AudioBytes(const char *name)
{
    return fixtureBytes(QStringLiteral("audio/") + QString::fromLatin1(name));
}

// Makes the FAT32 information sector's next-free hint unknown, so that mtools
// writes the next file from the first free cluster on.
void ForgetNextFreeHint(MtoolsImage &image)
{
    QByteArray bytes = image.Bytes();
    ASSERT_GE(bytes.size(), 512);
    const quint16 fsInfo = qFromLittleEndian<quint16>(bytes.constData() + 48);
    ASSERT_LE(qint64(fsInfo) * 512 + 496, bytes.size());
    bytes.replace(qsizetype(fsInfo) * 512 + 492, 4, QByteArray(4, '\xFF'));
    ASSERT_TRUE(image.SetBytes(bytes)) << image.Error().toStdString();
}

// A FAT32 volume of 512-byte clusters (what mkfs.vfat gives 40 MiB), or one
// made with other options, filled by mtools, served from memory so that a
// test can patch it.
struct DamagedFat : ::testing::Test
{
    struct File
    {
        QString Name;  // in the root unless it holds a "/"
        QByteArray Data;
        bool Deleted = false;
    };

    std::shared_ptr<FakeSectorSource> source = std::make_shared<FakeSectorSource>();
    ScopedSectorSource scope{source};
    MtoolsImage image;
    QByteArray bytes;
    FATBOOTINFO boot;
    QList<File> files;

    // format: mkfs.vfat's options; none, a FAT32 volume of 512-byte clusters.
    void Make(const QList<File> &list, qint64 volumeBytes = 40 << 20, const QStringList &format = {})
    {
        ASSERT_TRUE(MtoolsImage::Missing().isEmpty()) << "tool not installed: " << MtoolsImage::Missing().toStdString();
        const QStringList options = format.isEmpty() ? QStringList{"-F", "32", "-s", "1", "-n", "CARD"} : format;
        ASSERT_TRUE(image.Format(volumeBytes, options)) << image.Error().toStdString();
        QStringList folders;
        for (const File &f : list) {
            const qsizetype slash = f.Name.lastIndexOf(QLatin1Char('/'));
            if (slash > 0 && !folders.contains(f.Name.left(slash))) {
                ASSERT_TRUE(image.MakeFolder(f.Name.left(slash))) << image.Error().toStdString();
                folders << f.Name.left(slash);
            }
            ASSERT_TRUE(image.Put(f.Data, f.Name)) << image.Error().toStdString();
        }
        for (const File &f : list) {
            if (f.Deleted) {
                ASSERT_TRUE(image.Delete(f.Name)) << image.Error().toStdString();
            }
        }
        files = list;
        bytes = image.Bytes();
        ASSERT_TRUE(FatBootSector::Parse(bytes.left(512), 512, quint64(bytes.size()), &boot));
        if (format.isEmpty()) {
            ASSERT_EQ(boot.Kind, FatKind::Fat32);
            ASSERT_EQ(boot.SectorsPerCluster, 1);
        }
    }

    quint64 FatOffset(int copy) const { return fattest::FatTableOffset(boot, copy); }

    quint32 Fat(quint32 cluster) const { return fattest::FatEntry(bytes, boot, cluster); }
    void SetFat(quint32 cluster, quint32 value)
    {
        for (int copy = 0; copy < boot.NumFats; ++copy)
            SetFatCopy(copy, cluster, value);
    }
    void SetFatCopy(int copy, quint32 cluster, quint32 value) { fattest::SetFatEntry(bytes, boot, copy, cluster, value); }
    void Noise(quint64 offset, quint64 length, quint32 seed)
    {
        QRandomGenerator random(seed);
        for (quint64 i = 0; i < length; ++i)
            bytes[qsizetype(offset + i)] = char(random.generate() & 0xFF);
    }

    // The byte offset of the 8.3 entry of name ("SONG.MP3"; a deleted entry
    // matches without its first character).
    qsizetype EntryOffset(const QString &name) const
    {
        const QString base = name.section(QLatin1Char('/'), -1);
        QByteArray field = base.section(QLatin1Char('.'), 0, 0).toLatin1().leftJustified(8, ' ');
        field += base.section(QLatin1Char('.'), 1).toLatin1().leftJustified(3, ' ');
        // From the fixed root of FAT12/16 on (FAT32: the data area).
        const qsizetype rootStart = qsizetype((boot.ReservedSectors + quint64(boot.NumFats) * boot.FatSize) * 512);
        for (qsizetype at = rootStart; at + 32 <= bytes.size(); at += 32)
            if (std::memcmp(bytes.constData() + at + 1, field.constData() + 1, 10) == 0)
                return at;
        return -1;
    }
    quint32 FirstCluster(const QString &name) const
    {
        const qsizetype at = EntryOffset(name);
        const auto *e = reinterpret_cast<const unsigned char *>(bytes.constData() + at);
        return quint32(e[26] | (e[27] << 8) | (e[20] << 16) | (e[21] << 24));
    }
    std::vector<quint32> Chain(quint32 first) const
    {
        std::vector<quint32> chain;
        for (quint32 c = first; c >= 2 && c < boot.EndOfChain() && chain.size() < 1000000; c = Fat(c))
            chain.push_back(c);
        return chain;
    }

    void Scan(ScanRun<CDosPartition> &run)
    {
        source->SetImage(kDamagedPath, bytes);
        run.Run(kDamagedPath, 512, 0, quint64(bytes.size()) / 512);
    }
    static const RecordingSink::Entry *Found(const ScanRun<CDosPartition> &run, const QString &name)
    {
        for (const RecordingSink::Entry *e : run.sink.Files()) {
            const QString path = run.sink.PathOf(*e, run.reader.RootId());
            if (SamePath(path, QLatin1Char('/') + name, e->Record.Deleted))
                return e;
        }
        return nullptr;
    }
    // Every file of the list but those named in skip is found whole, not
    // marked damaged.
    void ExpectIntact(const ScanRun<CDosPartition> &run, const QStringList &skip = {})
    {
        for (const File &f : files) {
            if (skip.contains(f.Name))
                continue;
            SCOPED_TRACE(f.Name.toStdString());
            const RecordingSink::Entry *e = Found(run, f.Name);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->Record.Deleted != 0, f.Deleted);
            EXPECT_EQ(e->Record.Size, quint64(f.Data.size()));
            EXPECT_FALSE(e->Record.Damaged != 0);
            EXPECT_EQ(ReadBack(run.reader, e->Record), f.Data);
        }
    }
};

// A card of six files, the two songs deleted: their FAT entries lie in FAT
// sectors that deletion left all zero.
QList<DamagedFat::File> SixFileCard()
{
    return {{"IMG_0001.JPG", Media("photo_exif.jpg")}, {"SONG1.MP3", AudioBytes("song_frames.mp3"), true},
            {"PICTURE.PNG", Media("picture.png")},     {"SONG2.MP3", AudioBytes("song_xing.mp3"), true},
            {"TUNE.WAV", Media("tune.wav")},           {"CLIP.AVI", Media("clip.avi")}};
}

} // namespace

TEST_F(DamagedFat, FatCopyThatFailsItsCheckNeverFillsTheOther)
{
    struct Case
    {
        const char *what;
        int noisyCopy;
        quint64 from;     // noise over [from, 64 KiB) of that copy
        FatMode expected; // the copy the reader follows
    };
    const Case cases[] = {
        {"copy 2 starts with noise", 1, 0, FatMode::Copy1},
        {"copy 1 starts with noise", 0, 0, FatMode::Copy2},
        // Both copies start well: the one with fewer impossible values is
        // followed, and its all-zero sectors are free space, not damage.
        {"copy 2 noisy after its first sector", 1, 512, FatMode::Copy1},
    };
    Make(SixFileCard());
    const QByteArray clean = bytes;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bytes = clean;
        Noise(FatOffset(c.noisyCopy) + c.from, (64 << 10) - c.from, 28);
        ScanRun<CDosPartition> run;
        Scan(run);
        EXPECT_EQ(run.reader.Mode(), c.expected);
        ExpectIntact(run);
    }
}

// Both FAT copies unusable: the walk lists every file with its folder and
// name, and the free-cluster sweep files none of them again, live or deleted.
TEST_F(DamagedFat, WithoutAUsableFatNoFileIsListedTwice)
{
    Make(SixFileCard());
    Noise(FatOffset(0), 64 << 10, 41);
    Noise(FatOffset(1), 64 << 10, 42);
    ScanRun<CDosPartition> run;
    Scan(run);
    ASSERT_EQ(run.reader.Mode(), FatMode::None);
    ExpectIntact(run);
    QHash<quint64, QString> listedAt;
    for (const RecordingSink::Entry *e : run.sink.Files())
        if (!e->Record.FoundBySignature)
            listedAt.insert(e->Record.Location, e->Name);
    for (const RecordingSink::Entry *e : run.sink.Files())
        if (e->Record.FoundBySignature) {
            EXPECT_FALSE(listedAt.contains(e->Record.Location))
                << e->Name.toStdString() << " is " << listedAt.value(e->Record.Location).toStdString() << " again";
        }
}

TEST_F(DamagedFat, OneBadFieldNeitherLosesNorGarblesAFile)
{
    // SONG.MP3 (1096 clusters) is followed by TUNE.WAV; a copy of the photo
    // sits in a folder, beside an empty photo (which holds no cluster).
    const QByteArray song = AudioBytes("song_xing.mp3");
    const QByteArray photo = Media("photo_exif.jpg");
    Make({{"IMG_0001.JPG", photo}, {"SONG.MP3", song}, {"TUNE.WAV", Media("tune.wav")},
          {"DCIM/IMG_0002.JPG", photo}, {"DCIM/EMPTY.JPG", QByteArray()}, {"PICTURE.GIF", Media("picture.gif")}});
    const quint32 songFirst = FirstCluster("SONG.MP3");
    const std::vector<quint32> chain = Chain(songFirst);
    ASSERT_EQ(chain.size(), size_t((song.size() + 511) / 512));
    const quint64 chainBytes = quint64(chain.size()) * 512;
    const quint64 photoChainBytes = quint64(Chain(FirstCluster("DCIM/IMG_0002.JPG")).size()) * 512;

    auto setSize = [this](const QString &name, quint32 size) {
        const qsizetype at = EntryOffset(name);
        ASSERT_GE(at, 0);
        qToLittleEndian(size, bytes.data() + at + 28);
    };
    struct Case
    {
        const char *what;
        QString name;
        std::function<void()> damage;
        quint64 size;      // what the reader lists
        QByteArray prefix; // what the bytes read back begin with
    };
    const QList<Case> cases = {
        {"size 0xFFFFFFFF in the root", "SONG.MP3", [&] { setSize("SONG.MP3", 0xFFFFFFFF); }, chainBytes, song},
        {"size 0xFFFFFFFF in a folder", "DCIM/IMG_0002.JPG", [&] { setSize("DCIM/IMG_0002.JPG", 0xFFFFFFFF); },
         photoChainBytes, photo},
        {"link back into the chain", "SONG.MP3", [&] { SetFat(chain[500], chain[10]); }, quint64(song.size()), song},
        {"link cleared", "SONG.MP3", [&] { SetFat(chain[500], 0); }, quint64(song.size()), song},
        {"link marked bad", "SONG.MP3", [&] { SetFat(chain[500], 0x0FFFFFF7); }, quint64(song.size()), song},
        {"links cleared by a zeroed FAT sector", "SONG.MP3",
         [&] {
             for (size_t k = 300; k < 700; ++k)
                 SetFat(chain[k], 0);
         },
         quint64(song.size()), song},
        // The chain breaks at its end and the size says more: what follows
        // is TUNE.WAV, which the song does not take.
        {"size past a broken end", "SONG.MP3",
         [&] {
             setSize("SONG.MP3", quint32(song.size() + 2048));
             SetFat(chain.back(), 0);
         },
         chainBytes, song},
        {"size past an end mark", "SONG.MP3", [&] { setSize("SONG.MP3", quint32(song.size() + 2048)); }, chainBytes,
         song},
        // The chain goes on past the clusters the size needs.
        {"size cut by four clusters", "SONG.MP3", [&] { setSize("SONG.MP3", quint32(song.size() - 2048)); },
         quint64(song.size() - 2048), song.left(song.size() - 2048)},
        // A size of 0 over a chain: nothing to save, but not without a word.
        {"size 0 over a chain", "DCIM/IMG_0002.JPG", [&] { setSize("DCIM/IMG_0002.JPG", 0); }, 0, QByteArray()},
        {"first cluster moved into another chain", "DCIM/IMG_0002.JPG",
         [&] {
             const qsizetype at = EntryOffset("DCIM/IMG_0002.JPG");
             qToLittleEndian(quint16(chain[10] & 0xFFFF), bytes.data() + at + 26);
             qToLittleEndian(quint16(chain[10] >> 16), bytes.data() + at + 20);
         },
         quint64(photo.size()), QByteArray()},
    };
    const QByteArray clean = bytes;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bytes = clean;
        c.damage();
        ScanRun<CDosPartition> run;
        Scan(run);
        const RecordingSink::Entry *e = Found(run, c.name);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->Record.Damaged != 0);
        EXPECT_EQ(e->Record.Size, c.size);
        const QByteArray back = ReadBack(run.reader, e->Record);
        EXPECT_EQ(quint64(back.size()), c.size);
        EXPECT_EQ(back.left(c.prefix.size()), c.prefix);
        ExpectIntact(run, {c.name});
    }
}

// One FAT copy damaged in one entry, the other intact. Neither copy counts
// a value past the data area, so the tie keeps copy 1 whichever is damaged:
// the file the entry belongs to is judged in both copies and comes back
// whole, with its own bytes. A live file whose chain in one copy ends just
// where its size does takes that chain and is sure; a deleted file over a
// cluster only one copy marks in use is not, and is marked damaged. Every
// other file is intact.
TEST_F(DamagedFat, OneDamagedFatCopyNeitherBendsNorGarblesAFileTheOtherCopyHolds)
{
    const QByteArray song = AudioBytes("song_xing.mp3");
    const QByteArray live = AudioBytes("song_frames.mp3");
    Make({{"IMG_0001.JPG", Media("photo_exif.jpg")}, {"SONG.MP3", song, true}, {"TUNE.WAV", Media("tune.wav")},
          {"LIVE.MP3", live}, {"CLIP.AVI", Media("clip.avi")}});
    const quint32 songFirst = FirstCluster("SONG.MP3");
    const std::vector<quint32> chain = Chain(FirstCluster("LIVE.MP3"));
    ASSERT_GT(chain.size(), 40u);
    ASSERT_EQ(Fat(songFirst + 20), 0u);
    const quint32 clipFirst = FirstCluster("CLIP.AVI");
    struct Case
    {
        const char *what;
        QString name;
        std::function<void()> damage;
        bool damaged;
    };
    const QList<Case> cases = {
        {"a free cluster of a deleted file marked in use in copy 1", "SONG.MP3",
         [&] { SetFatCopy(0, songFirst + 20, 0x0FFFFFFF); }, true},
        {"a free cluster of a deleted file marked in use in copy 2", "SONG.MP3",
         [&] { SetFatCopy(1, songFirst + 20, 0x0FFFFFFF); }, true},
        {"a live file's link bent to another file in copy 1", "LIVE.MP3", [&] { SetFatCopy(0, chain[20], clipFirst); },
         false},
        {"a live file's link made an end mark in copy 1", "LIVE.MP3", [&] { SetFatCopy(0, chain[20], 0x0FFFFFFF); },
         false},
        {"a live file's link cleared in copy 1", "LIVE.MP3", [&] { SetFatCopy(0, chain[20], 0); }, false},
    };
    const QByteArray clean = bytes;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bytes = clean;
        c.damage();
        ScanRun<CDosPartition> run;
        Scan(run);
        EXPECT_EQ(run.reader.Mode(), FatMode::Copy1);
        const RecordingSink::Entry *e = Found(run, c.name);
        ASSERT_NE(e, nullptr);
        const QByteArray original = c.name == QLatin1String("SONG.MP3") ? song : live;
        EXPECT_EQ(e->Record.Size, quint64(original.size()));
        EXPECT_EQ(e->Record.Damaged != 0, c.damaged);
        EXPECT_EQ(ReadBack(run.reader, e->Record), original);
        ExpectIntact(run, {c.name});
    }
}

// A deleted song written around a live file (its first clusters lie before
// the live file, the rest after it), and one link of the live file cleared in
// both FAT copies: the live file's clusters, chain or not, are still its own,
// and the deleted song leaps over every one of them.
TEST_F(DamagedFat, ALiveFilesClusterBothCopiesClearIsNeverFreeForADeletedFile)
{
    const QByteArray song = AudioBytes("song_frames.mp3");
    const QByteArray live = Media("tune.wav");
    Make({{"GAP.PNG", Media("picture.png")}, {"LIVE.WAV", live}});
    ASSERT_TRUE(image.Delete(QStringLiteral("GAP.PNG"))) << image.Error().toStdString();
    // mtools then writes the song from the first free cluster on, into the gap.
    ASSERT_NO_FATAL_FAILURE(ForgetNextFreeHint(image));
    ASSERT_TRUE(image.Put(song, QStringLiteral("SONG.MP3"))) << image.Error().toStdString();
    ASSERT_TRUE(image.Delete(QStringLiteral("SONG.MP3"))) << image.Error().toStdString();
    files = {{"LIVE.WAV", live}, {"SONG.MP3", song, true}};
    bytes = image.Bytes();
    const std::vector<quint32> chain = Chain(FirstCluster("LIVE.WAV"));
    ASSERT_GT(chain.size(), 4u);
    const quint32 songFirst = FirstCluster("SONG.MP3");
    ASSERT_LT(songFirst, chain.front());
    ASSERT_GT(quint64(song.size()), quint64(chain.front() - songFirst) * 512);
    {
        SCOPED_TRACE("undamaged");
        ScanRun<CDosPartition> run;
        Scan(run);
        ExpectIntact(run);
    }
    SetFat(chain[1], 0);
    ScanRun<CDosPartition> run;
    Scan(run);
    const RecordingSink::Entry *e = Found(run, QStringLiteral("LIVE.WAV"));
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->Record.Damaged != 0);
    EXPECT_EQ(ReadBack(run.reader, e->Record), live);
    ExpectIntact(run, {"LIVE.WAV"});
}

// An entry whose first byte was cleared (the end-of-folder mark) hides no
// later entry the FAT bears out: the live files after it, a folder whose dot
// entries name it and its parent, and the deleted files among them come back.
// Entries past a real end whose chains the FAT does not hold (what a
// formatter leaves of an earlier volume) are not taken.
TEST_F(DamagedFat, AClearedFirstByteHidesNoLaterEntryTheFatBearsOut)
{
    Make({{"IMG_0001.JPG", Media("photo_exif.jpg")}, {"IMG_0002.JPG", Media("picture.png")},
          {"DCIM/IMG_0003.JPG", Media("photo_exif.jpg")}, {"PICTURE.GIF", Media("picture.gif")}});
    const QList<File> more = {{"DCIM/TUNE.WAV", Media("tune.wav")},
                              {"DCIM/SONG.MP3", AudioBytes("song_frames.mp3"), true},
                              {"DCIM/CLIP.AVI", Media("clip.avi")}};
    for (const File &f : more) {
        ASSERT_TRUE(image.Put(f.Data, f.Name)) << image.Error().toStdString();
    }
    ASSERT_TRUE(image.Delete("DCIM/SONG.MP3")) << image.Error().toStdString();
    files += more;
    bytes = image.Bytes();
    const qsizetype rootEntry = EntryOffset("IMG_0002.JPG");
    const qsizetype folderEntry = EntryOffset("DCIM/IMG_0003.JPG");
    ASSERT_GT(rootEntry, 0);
    ASSERT_GT(folderEntry, 0);
    const QByteArray clean = bytes;
    {
        SCOPED_TRACE("a cleared first byte in the root and in a folder");
        bytes[rootEntry] = '\0';
        bytes[folderEntry] = '\0';
        ScanRun<CDosPartition> run;
        Scan(run);
        ExpectIntact(run, {"IMG_0002.JPG", "DCIM/IMG_0003.JPG"});
    }
    {
        SCOPED_TRACE("stale entries after the end");
        // A real end: the whole entry is zeros.
        bytes = clean;
        std::memset(bytes.data() + folderEntry, 0, 32);
        for (const QString &name : {QStringLiteral("DCIM/TUNE.WAV"), QStringLiteral("DCIM/CLIP.AVI")})
            for (quint32 c : Chain(FirstCluster(name)))
                SetFat(c, 0);
        ScanRun<CDosPartition> run;
        Scan(run);
        for (const char *name : {"DCIM/TUNE.WAV", "DCIM/SONG.MP3", "DCIM/CLIP.AVI"})
            EXPECT_EQ(Found(run, QString::fromLatin1(name)), nullptr) << name;
        ExpectIntact(run, {"DCIM/IMG_0003.JPG", "DCIM/TUNE.WAV", "DCIM/SONG.MP3", "DCIM/CLIP.AVI"});
    }
}

// A 0 over the first letter of the last live entry, with only a deleted
// entry behind it: the live entry's own fields, which its chain bears out,
// show the 0 is damage, and the deleted file behind it is still listed.
TEST_F(DamagedFat, AClearedFirstByteOfAnEntryTheFatBearsOutHidesNoDeletedFileBehindIt)
{
    Make({{"F0001.JPG", Media("photo_exif.jpg")}, {"X0002.JPG", Media("picture.png"), true}});
    const qsizetype entry = EntryOffset("F0001.JPG");
    ASSERT_GT(entry, 0);
    ASSERT_LT(EntryOffset("X0002.JPG"), entry + 96); // the deleted entry follows it
    bytes[entry] = '\0';
    ScanRun<CDosPartition> run;
    Scan(run);
    ExpectIntact(run, {"F0001.JPG"});
}

TEST_F(DamagedFat, FatIsReadOnlyAsFarAsTheDataAreaNeedsAndStopEndsTheComparison)
{
    // A boot sector whose FAT is larger than its clusters need: the volume
    // was made on 64 MiB and states 48 MiB.
    Make(SixFileCard(), 64 << 20);
    qToLittleEndian(quint32((48 << 20) / 512), bytes.data() + 32);
    ASSERT_TRUE(FatBootSector::Parse(bytes.left(512), 512, quint64(bytes.size()), &boot));
    const quint64 needed = ((boot.DataClusters() + 2) * 4 + 511) / 512;
    ASSERT_LT(needed + 64, boot.FatSize);
    const QByteArray clean = bytes;

    struct Reads
    {
        quint64 pastNeeded = 0; // bytes read from FAT sectors no cluster needs
        quint64 fat = 0;        // bytes read from either copy
    };
    auto scan = [&](Reads *reads, std::atomic<bool> *stopAfterFirstFatRead) {
        ScanRun<CDosPartition> run;
        source->SetImage(kDamagedPath, bytes);
        ReaderScanSetup setup = run.Setup(ScanList());
        setup.Read = [&](quint64 offset, void *buffer, size_t count) {
            for (int copy = 0; copy < 2; ++copy) {
                const quint64 start = FatOffset(copy), used = start + needed * 512, end = start + boot.FatSize * 512ull;
                if (offset < end && offset + count > start) {
                    reads->fat += count;
                    if (offset + count > used)
                        reads->pastNeeded += qMin<quint64>(offset + count, end) - qMax<quint64>(offset, used);
                    if (stopAfterFirstFatRead && copy == 1 && count > 512)
                        run.stop = stopAfterFirstFatRead->load();
                }
            }
            return source->ReadAt(kDamagedPath, offset, buffer, count);
        };
        run.reader.SetScanSetup(setup);
        run.reader.SetVolume(0, quint64(bytes.size()) / 512, kDamagedPath, 512);
        run.reader.StartScan();
        return run.reader.Mode();
    };

    // Copies alike (compared), then copies that differ (verified and loaded).
    for (bool differ : {false, true}) {
        SCOPED_TRACE(differ ? "copies differ" : "copies alike");
        bytes = clean;
        if (differ)
            bytes[qsizetype(FatOffset(1) + 3 * 512 + 100)] = char(0x55);
        Reads reads;
        scan(&reads, nullptr);
        EXPECT_EQ(reads.pastNeeded, 0u);
        EXPECT_GT(reads.fat, 0u);
        ScanRun<CDosPartition> run;
        Scan(run);
        if (!differ) {
            ExpectIntact(run);
            continue;
        }
        // The changed entry marks a free cluster of the deleted SONG1.MP3 in
        // use in copy 2 alone: the song is read whole but is not sure.
        ExpectIntact(run, {"SONG1.MP3"});
        const RecordingSink::Entry *song = Found(run, "SONG1.MP3");
        ASSERT_NE(song, nullptr);
        EXPECT_TRUE(song->Record.Damaged != 0);
        EXPECT_EQ(ReadBack(run.reader, song->Record), AudioBytes("song_frames.mp3"));
    }

    // Stop raised at the comparison's first read of copy 2: it reads no
    // further chunk (one of each copy and their first sectors in all), and
    // no copy is followed.
    bytes = clean;
    Reads reads;
    std::atomic<bool> stop{true};
    EXPECT_EQ(scan(&reads, &stop), FatMode::None);
    // Besides: the first 8 bytes of the FAT, looked at once for the boot
    // sector and once for its backup, which disagree on the volume's length.
    EXPECT_LE(reads.fat, (2u * 64 + 2) * 512 + 2 * 8);
}

TEST_F(DamagedFat, DeletedFilesWhoseHighClusterHalfWasClearedAreReadFromTheirOwnClusters)
{
    // 33 MiB of zeros first, so the photos and sounds lie past cluster 65536.
    QList<File> list = {{"FILLER.BIN", QByteArray(33 << 20, '\0')},
                        {"PICTURE.PNG", Media("picture.png"), true},
                        {"PICTURE.GIF", Media("picture.gif"), true},
                        {"PICTURE.BMP", Media("picture.bmp"), true},
                        {"PICTURE.TIF", Media("picture_le.tif"), true},
                        {"CAMERA.NEF", Media("picture_be.tif"), true},
                        {"TUNE.WAV", Media("tune.wav"), true},
                        {"IMG_0001.JPG", Media("photo_exif.jpg"), true}};
    Make(list);
    for (const File &f : list) {
        if (!f.Deleted)
            continue;
        const qsizetype at = EntryOffset(f.Name);
        ASSERT_GE(at, 0) << f.Name.toStdString();
        ASSERT_GE(FirstCluster(f.Name), 0x10000u) << f.Name.toStdString();
        bytes[at + 20] = bytes[at + 21] = 0;
    }
    ScanRun<CDosPartition> run;
    Scan(run);
    ExpectIntact(run, {"FILLER.BIN"});
}

TEST_F(DamagedFat, SectorsLargerThanFourKibibytesAreReadWhole)
{
    // 8 KiB sectors; an entry with neither the folder nor the archive bit
    // makes the walk read its first sector to tell what it is.
    ASSERT_TRUE(MtoolsImage::Missing().isEmpty());
    ASSERT_TRUE(image.Format(64 << 20, {"-F", "16", "-S", "8192", "-s", "1"})) << image.Error().toStdString();
    ASSERT_TRUE(image.MakeFolder("DCIM"));
    const QByteArray photo = Media("photo_exif.jpg");
    ASSERT_TRUE(image.Put(photo, "DCIM/IMG_0001.JPG"));
    bytes = image.Bytes();
    const qsizetype at = bytes.indexOf(QByteArray("IMG_0001JPG"));
    ASSERT_GT(at, 0);
    bytes[at + 11] = 0x00;
    source->SetImage(kDamagedPath, bytes);
    ScanRun<CDosPartition> run;
    run.Run(kDamagedPath, 8192, 0, quint64(bytes.size()) / 8192);
    EXPECT_EQ(run.reader.Boot().BytesPerSector, 8192u);
    const RecordingSink::Entry *e = Found(run, "DCIM/IMG_0001.JPG");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ReadBack(run.reader, e->Record), photo);
}

// A deleted file whose first cluster a later live file took holds none of
// its own start: the clusters its run goes on over are a guess, and which
// free clusters the guess takes depends on the other deleted entries the walk
// lists (their first clusters are leapt over). An entry elsewhere on the
// volume whose attribute byte was damaged (the volume-label bit set: the entry
// is no longer listed) then bends that run. The file is marked damaged on
// the undamaged volume and on the damaged one alike, never read differently
// without a word.
TEST_F(DamagedFat, ADeletedFileWhoseFirstClusterALiveFileTookIsMarkedDamagedWhateverElseIsListed)
{
    const QByteArray lost = Media("picture.png");
    const QByteArray later = Media("photo_exif.jpg");
    Make({{"KEEP1.AIF", Media("tune.aiff")},
          {"LOST2.PNG", lost, true},
          {"DCIM/LIVE3.MOV", Media("clip.mov")},
          {"DCIM/DROP4.AVI", Media("clip.avi"), true},
          {"DCIM/LIVE5.JPG", Media("photo_plain.jpg")},
          {"NEW/KEEP7.TIF", Media("picture_le.tif")}});
    // mtools then writes the later photo from the first free cluster on, over
    // the start of the deleted picture (into a folder without deleted
    // entries, whose slots it would take).
    ASSERT_NO_FATAL_FAILURE(ForgetNextFreeHint(image));
    ASSERT_TRUE(image.Put(later, QStringLiteral("NEW/LATER6.JPG"))) << image.Error().toStdString();
    bytes = image.Bytes();
    const quint32 lostFirst = FirstCluster(QStringLiteral("LOST2.PNG"));
    ASSERT_EQ(FirstCluster(QStringLiteral("NEW/LATER6.JPG")), lostFirst);
    // The picture's run goes on past what is left of it, over the deleted
    // clip's clusters.
    ASSERT_GT(FirstCluster(QStringLiteral("DCIM/DROP4.AVI")), lostFirst);

    QByteArray undamaged;
    {
        SCOPED_TRACE("undamaged");
        ScanRun<CDosPartition> run;
        Scan(run);
        const RecordingSink::Entry *e = Found(run, QStringLiteral("LOST2.PNG"));
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->Record.Damaged != 0);
        undamaged = ReadBack(run.reader, e->Record);
        ASSERT_NE(undamaged, lost);
        ASSERT_NE(Found(run, QStringLiteral("DCIM/DROP4.AVI")), nullptr);
    }
    const qsizetype drop = EntryOffset(QStringLiteral("DCIM/DROP4.AVI"));
    ASSERT_GT(drop, 0);
    bytes[drop + 11] = char(0xEB);
    ScanRun<CDosPartition> run;
    Scan(run);
    const RecordingSink::Entry *e = Found(run, QStringLiteral("LOST2.PNG"));
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->Record.Damaged != 0 || ReadBack(run.reader, e->Record) == undamaged);
    EXPECT_TRUE(e->Record.Damaged != 0);
    for (const QString &name : {QStringLiteral("KEEP1.AIF"), QStringLiteral("DCIM/LIVE3.MOV"),
                                QStringLiteral("DCIM/LIVE5.JPG"), QStringLiteral("NEW/LATER6.JPG")}) {
        SCOPED_TRACE(name.toStdString());
        const RecordingSink::Entry *live = Found(run, name);
        ASSERT_NE(live, nullptr);
        EXPECT_FALSE(live->Record.Damaged != 0);
    }
}

// A FAT12 card (what mkfs.vfat makes of 8 MiB) whose deleted
// song was written around a live clip: its first clusters lie before the
// clip, the rest after it. Undamaged, the song's run leaps over the clip's
// clusters and reads the song whole, unmarked. Then one free cluster of the
// song past the clip is marked in use in both FAT copies (an end mark, a link
// to the next cluster, a link into the clip's chain): the run leaps over it
// too and reads the cluster after the song's end instead. No live entry's
// chain leads to that cluster, so the song is marked as one whose clusters
// were guessed; every other file is intact and unmarked.
TEST_F(DamagedFat, ADeletedFilesRunLeapingAClusterNoLiveEntryOwnsIsMarkedDamaged)
{
    const QByteArray song = AudioBytes("song_frames.mp3");
    const QByteArray clip = Media("clip.avi");
    Make({{"DCIM/GAP.PNG", Media("picture.png")}, {"DCIM/CLIP.AVI", clip}, {"DCIM/TUNE.WAV", Media("tune.wav")}},
         8 << 20, {"-F", "12", "-n", "CARD"});
    ASSERT_EQ(boot.Kind, FatKind::Fat12);
    ASSERT_TRUE(image.Delete(QStringLiteral("DCIM/GAP.PNG"))) << image.Error().toStdString();
    // mtools writes the song from the first free cluster on: into the gap,
    // then past the clip and the tune.
    ASSERT_TRUE(image.Put(song, QStringLiteral("DCIM/SONG.MP3"))) << image.Error().toStdString();
    ASSERT_TRUE(image.Put(Media("photo_exif.jpg"), QStringLiteral("DCIM/LATER.JPG"))) << image.Error().toStdString();
    bytes = image.Bytes();
    const std::vector<quint32> songChain = Chain(FirstCluster(QStringLiteral("DCIM/SONG.MP3")));
    ASSERT_TRUE(image.Delete(QStringLiteral("DCIM/SONG.MP3"))) << image.Error().toStdString();
    files = {{"DCIM/CLIP.AVI", clip},
             {"DCIM/TUNE.WAV", Media("tune.wav")},
             {"DCIM/SONG.MP3", song, true},
             {"DCIM/LATER.JPG", Media("photo_exif.jpg")}};
    bytes = image.Bytes();
    const std::vector<quint32> clipChain = Chain(FirstCluster(QStringLiteral("DCIM/CLIP.AVI")));
    ASSERT_EQ(songChain.size(), size_t((quint64(song.size()) + boot.ClusterBytes() - 1) / boot.ClusterBytes()));
    ASSERT_LT(songChain.front(), clipChain.front());
    ASSERT_GT(songChain.back(), clipChain.back());
    const quint32 hit = songChain[songChain.size() / 2];
    ASSERT_GT(hit, clipChain.back());
    ASSERT_EQ(Fat(hit), 0u);
    {
        SCOPED_TRACE("undamaged");
        ScanRun<CDosPartition> run;
        Scan(run);
        ExpectIntact(run);
    }
    struct Case
    {
        const char *what;
        quint32 value;
    };
    const Case cases[] = {
        {"an end mark", 0xFFF},
        {"a link to the next cluster", hit + 1},
        {"a link into the clip's chain", clipChain[2]},
    };
    const QByteArray clean = bytes;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bytes = clean;
        SetFat(hit, c.value);
        ScanRun<CDosPartition> run;
        Scan(run);
        const RecordingSink::Entry *e = Found(run, QStringLiteral("DCIM/SONG.MP3"));
        ASSERT_NE(e, nullptr);
        EXPECT_NE(ReadBack(run.reader, e->Record), song);
        // Said as a guess of its clusters, not as a file cut short.
        EXPECT_EQ(e->Record.Damaged, DamageMarks::ClustersGuessed);
        ExpectIntact(run, {"DCIM/SONG.MP3"});
    }
}

// FAT12/16 keep no backup boot sector. A root entry count that puts the data
// area off is known by the root's subfolders, which then do not begin with
// their "." entry: the root size that puts them in place is taken. A legal
// larger root is kept as it is.
TEST_F(DamagedFat, ARootEntryCountThatPutsTheDataAreaOffIsNotTakenOnTrust)
{
    const QByteArray photo = Media("photo_exif.jpg");
    struct Case
    {
        const char *what;
        QStringList format;
        quint16 rootEntries; // written over the boot sector's count; 0 leaves it
        quint32 expected;    // the count the reader goes by
    };
    const QList<Case> cases = {
        {"undamaged", {"-F", "16", "-n", "CARD"}, 0, 512},
        {"a larger root made by the formatter", {"-F", "16", "-r", "1024", "-n", "CARD"}, 0, 1024},
        {"741 in place of 512", {"-F", "16", "-n", "CARD"}, 741, 512},
        {"65535 in place of 512", {"-F", "16", "-n", "CARD"}, 65535, 512},
        {"16 in place of 1024", {"-F", "16", "-r", "1024", "-n", "CARD"}, 16, 1024},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Make({{"S0001.JPG", photo},
              {"DCIM/S0002.GIF", Media("picture.gif")},
              {"DCIM/100CAM/S0003.JPG", photo},
              {"DCIM/100CAM/S0004.WAV", Media("tune.wav")}},
             32 << 20, c.format);
        ASSERT_EQ(boot.Kind, FatKind::Fat16);
        if (c.rootEntries != 0)
            qToLittleEndian(c.rootEntries, bytes.data() + 17);
        ScanRun<CDosPartition> run;
        Scan(run);
        EXPECT_EQ(run.reader.Boot().RootEntries, c.expected);
        ExpectIntact(run);
    }
}
