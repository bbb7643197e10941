// A card that dies while its FAT, exFAT or NTFS volume is scanned or saved: every
// read past the cache fails from then on, while pages read before still
// answer. The worker finds out within a few reads, ends the walk or the
// sweep there, keeps what it found and says so (SourceStoppedResponding,
// then the completion group); a later save asks the card afresh.
#include "../DyingCardRig.h"

#include "device/PartitionMapWalk.h"
#include "fs/common/FsReaderThread.h"
#include "platform/fake/FakeDestinationFs.h"
#include "recover/SaveEveryFind.h"
#include "results/model/ResultModel.h"
#include "scan/QRawRecoveryThread.h"
#include "TestSession.h"

using namespace fstest;
using namespace workertest;
using namespace dyingcard;

namespace {

// The files of the model by name and size.
QSet<QString> Listed(const SessionRig &rig)
{
    QSet<QString> out;
    for (const tagNTDIR &r : rig.FileList())
        out.insert(r.Name + QLatin1Char('/') + QString::number(r.Size));
    return out;
}

SaveEveryFind::Outcome SaveAll(SessionRig &rig, const std::shared_ptr<FakeDestinationFs> &dest)
{
    testsession::ResetRunState();
    SetDestinationFs(dest);
    const VolumeRef volume = rig.session.Volume();
    const SaveEveryFind::Outcome out = SaveEveryFind::Run(rig.session, volume->DevicePath,
                                                          FakeDestinationFs::RootPath(), *volume,
                                                          rig.session.FilesOf(volume->FsClass));
    SetDestinationFs(nullptr);
    return out;
}

// The card's volumes as the drive window's walk lists them.
QList<VOLUMEINFO> WalkCard(const DyingCard &card)
{
    VOLUMEINFO disk;
    disk.MediaKind = MediaKindCode::ImageFixedDisk;
    disk.SetDevicePath(kCardPath);
    disk.SectorSize = 512;
    disk.SizeBytes = quint64(card.bytes.size());
    disk.SectorCount = disk.SizeBytes / 512;
    PartitionWalkOptions options;
    options.WalkFlavor = PartitionWalkOptions::Flavor::Image;
    WalkCounters counters;
    QList<VOLUMEINFO> volumes;
    for (const VOLUMEINFO &v : PartitionMapWalk::Walk(disk, options, counters))
        if (v.SectorCount > 0)
            volumes << v;
    if (volumes.isEmpty())
        volumes << disk; // the whole card, by the raw scan
    return volumes;
}

// The card's volumes (WalkCard), each scanned in turn as "Scan Now" scans
// it (by its reader, or raw where its file system was not recognised)
// until a scan says the card stopped responding. Each scan's end, in order.
QList<ScanEnd> WalkAndScan(SessionRig &rig, DyingCard &card)
{
    const QList<VOLUMEINFO> volumes = WalkCard(card);
    QList<ScanEnd> ends;
    for (const VOLUMEINFO &v : std::as_const(volumes)) {
        const FsClassCode fs = v.FsClass;
        const quint64 first = v.StartSector;
        const quint64 end = v.StartSector + v.SectorCount;
        if (fs == FsClassCode::Fat || fs == FsClassCode::ExFat || fs == FsClassCode::Ntfs) {
            rig.Use(kCardPath, fs, 512, first, end);
            VolumeScanner *worker = rig.Worker();
            if (!worker) {
                ADD_FAILURE() << "no reader";
                break;
            }
            ends << RunWorker(*worker, [worker] { worker->StartScan(); }, *card.source);
        } else {
            rig.Reset();
            QRawRecoveryThread raw{rig.session.Parts()};
            ResultModel &model = rig.session.Model();
            raw.SetResultModel(&model);
            QObject::connect(&raw, &QRawRecoveryThread::CreateDirTree, &model,
                             qOverload<>(&ResultModel::SetDirTreeItem), Qt::DirectConnection);
            QObject::connect(&raw, &QRawRecoveryThread::SetDirToTree, &model, &ResultModel::GetDirRawRecovery,
                             Qt::DirectConnection);
            raw.SetSectorRange(first, end);
            ends << RunWorker(raw, [&raw] { raw.StartScan(nullptr, kCardPath); }, *card.source);
        }
        if (ends.last().Signals.contains(QLatin1String("SourceStoppedResponding")))
            break;
    }
    return ends;
}

} // namespace

// A card that dies before its volume is recognised: at its first read, in
// the partition walk, in the probe of its volume, at the first reads of the
// volume's scan; a bare FAT card and a disk of several volumes. Walked and
// scanned as the drive window and "Scan Now" do it, the first scan after
// the death says the card stopped responding within a few reads of it.
// Before, a card dead before its volume was known went to the raw scan,
// which tried every sector of it (the card still opened) and ended in
// silence.
TEST(DyingMedium, ACardDyingBeforeItsVolumeIsRecognisedIsFoundOutWithinAFewReads)
{
    for (const char *image : {"photo_card_fat.img", "mbr_disk.img"}) {
        SCOPED_TRACE(image);
        SessionRig rig;
        int walkReads = 0;
        {
            DyingCard alive(QString::fromLatin1(image));
            WalkCard(alive);
            walkReads = alive.source->ReadCount();
        }
        ASSERT_GT(walkReads, 1);
        for (const int dieAt : {0, 1, walkReads / 2, walkReads - 1, walkReads, walkReads + 1, walkReads + 3}) {
            SCOPED_TRACE(dieAt);
            // What the walk alone asks of the card after its death: a
            // bounded number of reads, its backups tried where a table fails.
            int walkAfterDeath = 0;
            {
                DyingCard card(QString::fromLatin1(image));
                card.source->DieAfterReads(kCardPath, dieAt);
                WalkCard(card);
                walkAfterDeath = card.source->ReadsSinceDeath(kCardPath);
            }
            DyingCard card(QString::fromLatin1(image));
            card.source->DieAfterReads(kCardPath, dieAt);
            const QList<ScanEnd> ends = WalkAndScan(rig, card);
            ASSERT_TRUE(card.source->Died(kCardPath));
            ASSERT_FALSE(ends.isEmpty());
            EXPECT_EQ(ends.last().Signals, QStringList{QStringLiteral("SourceStoppedResponding")} + CompletionGroup());
            // The scan after the walk finds out within a few reads: never
            // the card's sectors.
            EXPECT_LE(ends.last().ReadsAfterDeath, walkAfterDeath + MaxReadsAfterDeath);
        }
    }
}

// A disk of four volumes (FAT32, NTFS, and FAT16 and exFAT behind extended
// boot records) that dies at any read of its walk, of the probes of its
// volumes or of the first reads of a volume's scan: every read after the
// death reaching the medium and failing (nothing cached answers, as with a
// card reader whose failed reads each wait seconds for a time-out), or read
// as a card is read, through a page cache that fails a whole page for one
// bad sector and whose pages read before the death still answer. Walked as
// the drive window walks it, its volumes scanned in turn as "Scan Now" scans
// them, the disk is said to have stopped responding within a few failed
// reads of its death, wherever the death falls: every step judges the source
// as its reads fail, through the cache or past it, and asks it nothing once
// it is found lost. Before, the walk alone asked a disk dead at its start
// some hundreds of reads (each volume probed in every sector size, each
// partition's backups); through the page cache, each page the cache gave
// between failed reads put the judgement off again.
TEST(DyingMedium, ADiskDyingAtAnyReadUpToItsScansIsAskedAFewReadsAfterItsDeath)
{
    // Each failed read of a dead medium may take a second: the run ends
    // within some thirty seconds of the death.
    constexpr int MostFailedReadsAfterDeath = 30;
    const QString image = QStringLiteral("mbr_disk.img");
    const struct
    {
        const char *name;
        bool pageCache;
        FakeSectorSource::AfterDeath after;
    } modes[] = {
        {"every read reaches the medium", false, FakeSectorSource::AfterDeath::NothingAnswers},
        {"through a page cache whose pages answer", true, FakeSectorSource::AfterDeath::CachedPagesAnswer},
    };
    for (const auto &mode : modes) {
        SCOPED_TRACE(mode.name);
        SessionRig rig;
        QList<int> scanStarts; // reads made before each volume's scan began
        int reads = 0;
        {
            DyingCard alive(image);
            alive.source->SetPageCache(kCardPath, mode.pageCache);
            for (const ScanEnd &end : WalkAndScan(rig, alive))
                scanStarts << end.ReadsBefore;
            reads = alive.source->ReadCount();
        }
        ASSERT_EQ(scanStarts.size(), 4);
        // Every read of the walk and of its volume probes, and the first
        // reads of each volume's scan (its boot sector, its backups, its
        // tables).
        QList<int> deaths;
        for (int n = 1; n <= scanStarts.first() + 1; ++n)
            deaths << n;
        for (const int start : std::as_const(scanStarts))
            for (const int k : {2, 3, 4, 6, 9, 14, 22})
                if (start + k <= reads && !deaths.contains(start + k))
                    deaths << start + k;
        for (const int n : std::as_const(deaths)) {
            SCOPED_TRACE(n);
            DyingCard card(image);
            card.source->SetPageCache(kCardPath, mode.pageCache);
            card.source->DieAfterReads(kCardPath, n - 1, mode.after);
            const QList<ScanEnd> ends = WalkAndScan(rig, card);
            ASSERT_TRUE(card.source->Died(kCardPath));
            ASSERT_FALSE(ends.isEmpty());
            EXPECT_EQ(ends.last().Signals,
                      QStringList{QStringLiteral("SourceStoppedResponding")} + CompletionGroup());
            EXPECT_LE(card.source->FailedReadsSinceDeath(kCardPath), MostFailedReadsAfterDeath);
        }
    }
}

// A save of every find of a FAT and of an NTFS card, read as a card is read
// (through a page cache whose pages read before the death still answer),
// the card dying at any read of the save: the save ends with the source lost
// within a few failed reads of the death (each may be a card reader's
// time-out of a second), and keeps only whole files. Before, each page the
// cache gave between failed reads put the judgement off again.
TEST(DyingMedium, ASaveDyingAtAnyReadThroughAPageCacheEndsWithinAFewFailedReads)
{
    constexpr int MostFailedReadsAfterDeath = 30;
    const struct
    {
        const char *image;
        FsClassCode fileSystem;
    } cases[] = {{"photo_card_fat.img", FsClassCode::Fat}, {"photo_card_ntfs.img", FsClassCode::Ntfs}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.image);
        SessionRig rig;
        DyingCard card(QString::fromLatin1(c.image));
        card.source->SetPageCache(kCardPath, true);
        ScanCard(rig, card, c.fileSystem);
        ASSERT_GT(rig.FileList().size(), 100);
        // The save reads the files' data past the cache: its reads of
        // either kind bring the death. Its small files, one after another,
        // are served from stretches read ahead of them: a few reads for the
        // card's hundred files, each of them a death below.
        int reads = 0;
        {
            const int before = card.source->ReadCount() + card.source->UncachedReadCount();
            const SaveEveryFind::Outcome whole = SaveAll(rig, std::make_shared<FakeDestinationFs>());
            ASSERT_FALSE(whole.Failed);
            reads = card.source->ReadCount() + card.source->UncachedReadCount() - before;
        }
        ASSERT_GE(reads, 5);
        // Every read of the first hundred, then every seventh up to the
        // five hundredth.
        for (int n = 1; n <= qMin(reads, 500); n += n < 100 ? 1 : 7) {
            SCOPED_TRACE(n);
            card.source->DieAfterReads(kCardPath, n - 1, FakeSectorSource::AfterDeath::CachedPagesAnswer,
                                       FakeSectorSource::Counting::EveryRead);
            auto dest = std::make_shared<FakeDestinationFs>();
            const SaveEveryFind::Outcome saved = SaveAll(rig, dest);
            ASSERT_TRUE(card.source->Died(kCardPath));
            EXPECT_TRUE(saved.SourceLost);
            EXPECT_LE(card.source->FailedReadsSinceDeath(kCardPath), MostFailedReadsAfterDeath);
            EXPECT_EQ(quint32(dest->Files().size()), saved.Saved) << "no file cut short is left";
        }
    }
}

// The walk of a FAT, an exFAT and an NTFS card, the card dying halfway through:
// the scan ends within a few reads of the death with the worker's word and
// the completion group, and the files it listed before stay listed. The
// card put back in, a save reads them whole: it asks afresh.
TEST(DyingMedium, ACardDyingDuringTheWalkEndsTheScanAndKeepsWhatItFound)
{
    const struct
    {
        const char *image;
        FsClassCode fileSystem;
    } cases[] = {{"photo_card_fat.img", FsClassCode::Fat},
                 {"exfat_wide.img", FsClassCode::ExFat},
                 {"photo_card_ntfs.img", FsClassCode::Ntfs}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.image);
        SessionRig rig;
        QSet<QString> all;
        int reads = 0;
        {
            DyingCard alive(QString::fromLatin1(c.image));
            const ScanEnd whole = ScanCard(rig, alive, c.fileSystem);
            EXPECT_EQ(whole.Signals, CompletionGroup());
            all = Listed(rig);
            reads = alive.source->ReadCount();
        }
        ASSERT_GT(all.size(), 100);
        ASSERT_GT(reads, 8);

        DyingCard card(QString::fromLatin1(c.image));
        card.source->DieAfterReads(kCardPath, reads / 2);
        const ScanEnd end = ScanCard(rig, card, c.fileSystem);
        ASSERT_TRUE(card.source->Died(kCardPath));
        EXPECT_EQ(end.Signals, QStringList{QStringLiteral("SourceStoppedResponding")} + CompletionGroup());
        EXPECT_LE(end.ReadsAfterDeath, MaxReadsAfterDeath);
        const QSet<QString> kept = Listed(rig);
        EXPECT_GT(kept.size(), 0);
        EXPECT_LT(kept.size(), all.size());
        EXPECT_TRUE(all.contains(kept)) << "only files of the card are listed";

        // Put back in: the save of what the scan listed reads the card again.
        card.source->DieAfterReads(kCardPath, -1);
        auto dest = std::make_shared<FakeDestinationFs>();
        const SaveEveryFind::Outcome saved = SaveAll(rig, dest);
        EXPECT_FALSE(saved.Failed);
        // Every file listed is saved: none was filed below a folder the
        // model lacks when the walk ended.
        EXPECT_EQ(saved.Saved, quint32(rig.FileList().size()));
    }
}

// The free-cluster sweep after a walk that ran whole: the card dies at the
// sweep's third chunk. Before, each chunk that failed was read again sector
// by sector (2048 reads a MiB) and the sweep went on to the next; now the
// scan ends within a few reads, every file of the walk listed.
TEST(DyingMedium, ACardDyingDuringTheFreeClusterSweepEndsItWithinAFewReads)
{
    SessionRig rig;
    QSet<QString> walked;
    int dieAt = -1;
    {
        DyingCard alive(QStringLiteral("fat16.img"));
        ScanCard(rig, alive, FsClassCode::Fat);
        for (const tagNTDIR &r : rig.FileList())
            if (!r.FoundBySignature)
                walked.insert(r.Name);
        // The sweep reads its chunks a MiB at a time, the walk far less.
        int chunks = 0;
        const QList<ReadLog::Read> log = alive.log->Reads();
        for (int i = 0; i < log.size() && dieAt < 0; ++i)
            if (log[i].Count == (1u << 20) && ++chunks == 3)
                dieAt = i;
        ASSERT_GE(chunks, 3) << "the sweep reads a few chunks";
    }
    ASSERT_FALSE(walked.isEmpty());

    DyingCard card(QStringLiteral("fat16.img"));
    card.source->DieAfterReads(kCardPath, dieAt);
    const ScanEnd end = ScanCard(rig, card, FsClassCode::Fat);
    ASSERT_TRUE(card.source->Died(kCardPath));
    EXPECT_EQ(end.Signals, QStringList{QStringLiteral("SourceStoppedResponding")} + CompletionGroup());
    EXPECT_LE(end.ReadsAfterDeath, MaxReadsAfterDeath);
    QSet<QString> listed;
    for (const tagNTDIR &r : rig.FileList())
        if (!r.FoundBySignature)
            listed.insert(r.Name);
    EXPECT_EQ(listed, walked);
}

// A save of a whole scan's finds from a FAT and from an NTFS card (the
// same photos on both), the card dying after the save's first reads: the
// save ends within a few reads with the source lost, and each file it wrote
// is a photo of the card, whole.
TEST(DyingMedium, ACardDyingDuringTheSaveOfItsFilesEndsTheSaveWithinAFewReads)
{
    QHash<QString, QByteArray> photos; // by name, from the card's manifest
    const FixtureManifest manifest = readFixtureManifest(QStringLiteral("photo_card.tsv"));
    ASSERT_TRUE(manifest.error.isEmpty()) << qPrintable(manifest.error);
    for (const auto &row : manifest.rows)
        photos.insert(row.value(QStringLiteral("path")).section(QLatin1Char('/'), -1),
                      fixtureBytes(QStringLiteral("media/") + row.value(QStringLiteral("source"))));
    ASSERT_GT(photos.size(), 100);
    const struct
    {
        const char *image;
        FsClassCode fileSystem;
    } cases[] = {{"photo_card_fat.img", FsClassCode::Fat}, {"photo_card_ntfs.img", FsClassCode::Ntfs}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.image);
        SessionRig rig;
        DyingCard card(QString::fromLatin1(c.image));
        ScanCard(rig, card, c.fileSystem);
        const qsizetype listed = rig.FileList().size();
        ASSERT_GT(listed, 100);
        card.source->DieAfterReads(kCardPath, 40);
        auto dest = std::make_shared<FakeDestinationFs>();
        const SaveEveryFind::Outcome saved = SaveAll(rig, dest);
        ASSERT_TRUE(card.source->Died(kCardPath));
        EXPECT_TRUE(saved.Failed);
        EXPECT_TRUE(saved.SourceLost);
        EXPECT_LE(card.source->ReadsSinceDeath(kCardPath), MaxReadsAfterDeath);
        EXPECT_GT(saved.Saved, 0u);
        EXPECT_LT(saved.Saved, quint32(listed));
        EXPECT_EQ(quint32(dest->Files().size()), saved.Saved) << "no file cut short is left";
        for (const QString &f : dest->Files())
            EXPECT_EQ(dest->FileData(f), photos.value(f.section(QLatin1Char('/'), -1))) << qPrintable(f);
    }
}
