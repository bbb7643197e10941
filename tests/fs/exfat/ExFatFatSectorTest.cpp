// exFAT volumes written through the exFAT FUSE driver whose FAT cannot be
// read in part (exfat_chains.img, tests/fixtures/build_48_exfat_chains.sh):
// every entry of the FAT that reads is used; a chain that runs into an entry
// that could not be read goes on only where the volume bears it out, and is
// otherwise said (the folder not read whole, the file marked). And a file
// whose clusters were guessed is saved saying so, not said to be cut.
#include "../CheckedRootFinds.h"
#include "../FsTestSupport.h"
#include "../ReaderFileSource.h"

#include "ExFatImageWriter.h"
#include "ExFatVolumeLayout.h"
#include "TestSession.h"

#include "device/ScopedSectorSource.h"
#include "fs/common/PlannedFileSource.h"
#include "fs/exfat/CexFAT.h"
#include "platform/fake/FakeDestinationFs.h"
#include "platform/fake/FakeSectorSource.h"
#include "recover/QSavingFilesThread.h"
#include "results/model/TREEITEM.h"
#include "scan/FoundFileSource.h"

#include <QFile>

#include <algorithm>
#include <set>

using namespace fstest;

namespace {

const QString kChainsPath = QStringLiteral("/memory/exfat-chains.img");

QString ChainsSkipReason()
{
    QFile skip(fixturePath(QStringLiteral("exfat_chains.skip")));
    if (skip.open(QIODevice::ReadOnly))
        return QString::fromUtf8(skip.readAll()).trimmed();
    return QString();
}

// The bytes the builder wrote to the file at path (kept by a short name).
QByteArray ChainsWritten(const QString &path)
{
    QString name = path.section(QLatin1Char('/'), -1);
    const QString number = name.mid(name.size() - 6, 2);
    if (name.startsWith(QStringLiteral("A photo with a long name number ")))
        name = QStringLiteral("R") + number + QStringLiteral(".JPG");
    else if (name.startsWith(QStringLiteral("A camera photo with a long name ")))
        name = QStringLiteral("D") + number + QStringLiteral(".JPG");
    return fixtureBytes(QStringLiteral("exfat_chains/") + name);
}

// The FAT sectors (of 512 bytes) that hold the entries of the clusters.
std::set<quint64> EntrySectors(const std::vector<quint32> &clusters)
{
    std::set<quint64> out;
    for (quint32 c : clusters)
        out.insert(quint64(c) * 4 / 512);
    return out;
}

bool Meets(const std::set<quint64> &a, quint64 from, quint64 count)
{
    return std::any_of(a.begin(), a.end(), [&](quint64 s) { return s >= from && s < from + count; });
}

struct ExFatFatSectors : ::testing::Test
{
    std::shared_ptr<FakeSectorSource> source = std::make_shared<FakeSectorSource>();
    ScopedSectorSource scope{source};
    QByteArray clean;

    void SetUp() override
    {
        const QString reason = ChainsSkipReason();
        if (!reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
        clean = fixtureBytes(QStringLiteral("exfat_chains.img"));
        ASSERT_FALSE(clean.isEmpty());
    }

    // A scan with bytes [from, from + length) unreadable.
    void Scan(ScanRun<CexFAT> &run, quint64 from = 0, quint64 length = 0)
    {
        source->SetImage(kChainsPath, clean);
        if (length != 0)
            source->AddUnreadable(kChainsPath, from, length);
        run.Run(kChainsPath, 512, 0, quint64(clean.size()) / 512);
    }
};

} // namespace

// One FAT sector at a time cannot be read (each that holds an entry of a
// chained folder or file, and the FAT's first), then the whole FAT. Every
// file comes back with the bytes written to it or is marked; a file missing
// from the listing belongs to a folder said not read whole; and a file whose
// own entries, and its folder's, lie in sectors that read comes back whole
// and unmarked: a FAT sector that fails spoils only what its entries place.
// With the whole FAT gone, the root, whose clusters lie in a row, is read
// whole from what its clusters hold; /DCIM, whose chain leaps, is said not
// read whole; F.JPG, in two pieces, is cut where its first piece ends. A
// saved scan reads each file back as the scan did.
TEST_F(ExFatFatSectors, ASectorThatCannotBeReadSpoilsOnlyWhatItsEntriesPlace)
{
    ExFatImageWriter layout(clean);
    const quint64 fatAt = quint64(layout.Boot().FatOffset) * 512;
    const quint64 fatSectors = (quint64(layout.Boot().ClusterEnd()) * 4 + 511) / 512;
    const std::vector<quint32> rootChain = exfatlayout::ChainOf(layout, clean, layout.Root());
    const auto rootSets = exfatlayout::SetsOf(layout, clean, rootChain);
    ASSERT_TRUE(rootSets.contains(QStringLiteral("DCIM")));
    const std::vector<quint32> dcimChain = exfatlayout::ClustersOf(layout, clean, rootSets.value(QStringLiteral("DCIM")));
    ASSERT_GE(rootChain.size(), 3u);
    ASSERT_GE(dcimChain.size(), 3u);

    ScanRun<CexFAT> cleanRun;
    Scan(cleanRun);
    const auto cleanFiles = cleanRun.FilesByPath();
    EXPECT_TRUE(cleanRun.sink.MarkedIds.empty());
    // What each live file's bytes are placed by: its chain's entries, and its folder's.
    QHash<QString, std::set<quint64>> placedBy;
    std::set<quint64> sectors = {0};
    for (auto it = cleanFiles.cbegin(); it != cleanFiles.cend(); ++it) {
        const tagNTDIR &r = it.value()->Record;
        if (r.Deleted)
            continue;
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_FALSE(r.Damaged);
        EXPECT_EQ(ReadBack(cleanRun.reader, r), ChainsWritten(it.key()));
        std::set<quint64> by = EntrySectors(it.key().startsWith(QStringLiteral("/DCIM/")) ? dcimChain : rootChain);
        if (r.AllocationFlag != 0) {
            std::vector<quint32> chain = exfatlayout::ChainOf(layout, clean, quint32(r.Location));
            chain.resize(std::min<size_t>(chain.size(), size_t((r.Size + 511) / 512)));
            const std::set<quint64> own = EntrySectors(chain);
            by.insert(own.begin(), own.end());
        }
        sectors.insert(by.begin(), by.end());
        placedBy.insert(it.key(), by);
    }
    ASSERT_EQ(placedBy.size(), 28);
    ASSERT_TRUE(cleanFiles.contains(QStringLiteral("/F.JPG")));
    ASSERT_NE(cleanFiles.value(QStringLiteral("/F.JPG"))->Record.AllocationFlag, 0);

    struct Case
    {
        quint64 from, count; // FAT sectors that cannot be read
    };
    std::vector<Case> cases;
    for (quint64 s : sectors)
        cases.push_back({s, 1});
    cases.push_back({0, fatSectors});
    for (const Case &c : cases) {
        const bool whole = c.count == fatSectors;
        SCOPED_TRACE(whole ? std::string("the whole FAT") : "FAT sector " + std::to_string(c.from));
        ScanRun<CexFAT> run;
        Scan(run, fatAt + c.from * 512, c.count * 512);
        const auto files = run.FilesByPath();
        const std::set<qint64> marked(run.sink.MarkedIds.begin(), run.sink.MarkedIds.end());
        qint64 dcimId = -1;
        for (const RecordingSink::Entry &e : run.sink.Entries)
            if (e.Record.IsFolder() && e.Name == QStringLiteral("DCIM"))
                dcimId = e.Record.Id;
        ASSERT_NE(dcimId, -1);
        const bool rootSaid = marked.count(run.reader.RootId()) != 0;
        const bool dcimSaid = marked.count(dcimId) != 0;
        for (auto it = placedBy.cbegin(); it != placedBy.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            const bool inDcim = it.key().startsWith(QStringLiteral("/DCIM/"));
            const RecordingSink::Entry *e = files.value(it.key(), nullptr);
            if (e == nullptr) {
                EXPECT_TRUE(inDcim ? dcimSaid : rootSaid) << "left out, and its folder not said";
                continue;
            }
            if (!e->Record.Damaged) {
                EXPECT_EQ(ReadBack(run.reader, e->Record), ChainsWritten(it.key())) << "unmarked, with other bytes";
            }
            if (!Meets(it.value(), c.from, c.count)) {
                EXPECT_FALSE(e->Record.Damaged);
                EXPECT_EQ(ReadBack(run.reader, e->Record), ChainsWritten(it.key()));
            }
        }
        if (whole) {
            EXPECT_FALSE(rootSaid);
            EXPECT_TRUE(dcimSaid);
            for (auto it = placedBy.cbegin(); it != placedBy.cend(); ++it)
                EXPECT_TRUE(it.key().startsWith(QStringLiteral("/DCIM/")) || files.contains(it.key())) << it.key().toStdString();
            // F.JPG's first piece lies in a row up to C.JPG's first cluster,
            // where a live file begins: it is cut there, never run on into C.
            const RecordingSink::Entry *f = files.value(QStringLiteral("/F.JPG"), nullptr);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->Record.Damaged, DamageMarks::Doubted);
            EXPECT_LT(f->Record.Size, quint64(ChainsWritten(QStringLiteral("/F.JPG")).size()));
            EXPECT_EQ(ReadBack(run.reader, f->Record),
                      ChainsWritten(QStringLiteral("/F.JPG")).left(qsizetype(f->Record.Size)));
        }
        // A saved scan reads every file back as the scan did: the saved
        // table keeps which of its entries could not be read.
        ExFatReaderState state;
        run.reader.SaveState(&state, 512);
        ScanRun<CexFAT> again;
        again.reader.SetScanSetup(again.Setup(ScanList()));
        again.reader.SetVolume(0, quint64(clean.size()) / 512, kChainsPath, 512);
        ASSERT_TRUE(again.reader.RestoreSavedState(state));
        for (const RecordingSink::Entry *e : run.sink.Files())
            again.reader.ClaimListedFile(e->Record);
        for (const RecordingSink::Entry *e : run.sink.Files())
            EXPECT_EQ(ReadBack(again.reader, e->Record), ReadBack(run.reader, e->Record)) << e->Name.toStdString();
    }
}

// A chained folder whose FAT entries cannot be read and whose next cluster
// is another folder's first (its entry sets hold): the chain is not taken
// into it. The root of exfat_chains.img ends right before /DCIM begins: made
// to run on over its last cluster's end (that cluster's end-of-directory
// mark gone, as if more entries followed), the root is said not read whole,
// and /DCIM's files are listed once, in /DCIM.
TEST_F(ExFatFatSectors, AChainIsNotTakenOnIntoAnotherFoldersFirstCluster)
{
    ExFatImageWriter layout(clean);
    const std::vector<quint32> rootChain = exfatlayout::ChainOf(layout, clean, layout.Root());
    const auto rootSets = exfatlayout::SetsOf(layout, clean, rootChain);
    const quint32 dcim = rootSets.value(QStringLiteral("DCIM")).First;
    ASSERT_EQ(dcim, rootChain.back() + 1);
    // Fills the free slots of the root's last cluster with unused entries
    // of type 0x01 (no end mark), and makes the whole FAT unreadable.
    const quint64 last = layout.ClusterOffset(rootChain.back());
    for (quint64 at = last; at < last + layout.ClusterBytes(); at += 32)
        if (clean[qsizetype(at)] == 0)
            clean[qsizetype(at)] = 0x01;
    const quint64 fatAt = quint64(layout.Boot().FatOffset) * 512;
    ScanRun<CexFAT> run;
    Scan(run, fatAt, quint64(layout.Boot().ClusterEnd()) * 4);
    const auto files = run.FilesByPath();
    int inDcim = 0;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        EXPECT_FALSE(it.key().startsWith(QStringLiteral("/A camera photo"))) << it.key().toStdString();
        inDcim += it.key().startsWith(QStringLiteral("/DCIM/")) ? 1 : 0;
    }
    EXPECT_LE(inDcim, 12);
    EXPECT_NE(std::find(run.sink.MarkedIds.begin(), run.sink.MarkedIds.end(), run.reader.RootId()),
              run.sink.MarkedIds.end());
}

// The deleted files of exfat_runs.img, written in turns: B.MOV comes back
// with its bytes over a run that leaps over A.MOV's clusters, a guess; C.JPG
// and D.JPG lay between each other's clusters. Each is kept marked, as one
// whose clusters were guessed, and saved with a line that says so, never
// that it is cut; the contiguous E.JPG and the live files need no line.
TEST(ExFatGuessedRuns, ADeletedFileWhoseClustersWereGuessedIsSavedSayingSoNotCut)
{
    const QString reason = exfatlayout::RunsSkipReason();
    if (!reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    const QString path = QStringLiteral("/memory/exfat-runs-save.img");
    auto source = std::make_shared<FakeSectorSource>();
    ScopedSectorSource scope(source);
    const QByteArray bytes = exfatlayout::RunsImage();
    source->SetImage(path, bytes);
    ScanRun<CexFAT> run;
    run.Run(path, 512, 0, quint64(bytes.size()) / 512);
    const auto files = run.FilesByPath();
    for (const char *name : {"/B.MOV", "/C.JPG", "/D.JPG"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(files.contains(QString::fromLatin1(name)));
        EXPECT_EQ(files.value(QString::fromLatin1(name))->Record.Damaged, DamageMarks::ClustersGuessed);
    }

    testsession::ResetRunState();
    auto dest = std::make_shared<FakeDestinationFs>();
    SetDestinationFs(dest);
    FileCheckedRootFinds(run);
    VOLUMEINFO volume;
    volume.FsClass = FsClassCode::ExFat;
    volume.MediaKind = MediaKindCode::ImageRemovableDisk;
    QSavingFilesThread thread(testsession::Session());
    QStringList lines; // the damage lines the save's end tells
    QObject::connect(&thread, &QSavingFilesThread::FilesDamaged, &thread,
                     [&lines](const QStringList &told) { lines = told; }, Qt::DirectConnection);
    ASSERT_TRUE(thread.StartSaving(path, FakeDestinationFs::RootPath(), &volume,
                                   std::make_shared<ReaderFileSource>(run.reader)));
    thread.wait();
    EXPECT_EQ(thread.LastFailure(), QSavingFilesThread::Failure::None);
    QHash<QString, DamagedFile> damaged;
    for (const DamagedFile &f : thread.DamagedFiles())
        damaged.insert(f.Name, f);
    SetDestinationFs(nullptr);
    testsession::ResetRunState();

    EXPECT_EQ(dest->FileData(QStringLiteral("Root/B.MOV")), exfatlayout::RunsWritten(QStringLiteral("B.MOV")));
    QStringList names = damaged.keys();
    names.sort();
    EXPECT_EQ(names, QStringList({"B.MOV", "C.JPG", "D.JPG"})) << qPrintable(lines.join(QLatin1Char('\n')));
    for (const DamagedFile &f : std::as_const(damaged)) {
        SCOPED_TRACE(f.Name.toStdString());
        EXPECT_TRUE(f.ClustersGuessed);
        EXPECT_FALSE(f.Cut);
    }
    const QString bLine = FakeDestinationFs::RootPath()
                          + QStringLiteral("/Root/B.MOV: its clusters were guessed: its bytes may be another file's");
    EXPECT_TRUE(lines.contains(bLine)) << qPrintable(lines.join(QLatin1Char('\n')));
    for (const QString &line : lines)
        EXPECT_FALSE(line.contains(QStringLiteral("cut"))) << qPrintable(line);
    EXPECT_EQ(thread.LastTally().Guessed, 3u);
    EXPECT_EQ(thread.LastTally().NotWhole, 0u);
}

// A chained folder whose FAT entry cannot be read goes on to the next cluster
// only where an entry set whose checksum holds bears it out
// (exfat_folder_gap.img, tests/fixtures/build_49_exfat_folder_gap.sh).
// /DCIM's second cluster is followed by the second piece of F.JPG, a live
// file's data that no entry that reads leads to: with the FAT sector of that
// cluster's entry unreadable, /DCIM ends there and is said not read whole
// (its third cluster, where P11.JPG's set ends, is not reached), while the
// files of its first two clusters are listed. The root lies over three
// clusters in a row whose sets run from one into the next: with its FAT
// entries unreadable it is read whole, every file listed, nothing said.
// Whatever the case, a file comes back with its bytes or is marked, and a
// file left out belongs to a folder said not whole.
TEST(ExFatFolderGap, AFolderGoesOnPastAnUnreadEntryOnlyWhereItsEntrySetsBearItOut)
{
    QFile skip(fixturePath(QStringLiteral("exfat_folder_gap.skip")));
    if (skip.open(QIODevice::ReadOnly))
        GTEST_SKIP() << skip.readAll().trimmed().toStdString();
    const QString path = QStringLiteral("/memory/exfat-folder-gap.img");
    const QByteArray clean = fixtureBytes(QStringLiteral("exfat_folder_gap.img"));
    ASSERT_FALSE(clean.isEmpty());
    ExFatImageWriter layout(clean);
    ASSERT_EQ(layout.ClusterBytes(), 512u);
    const std::vector<quint32> root = exfatlayout::ChainOf(layout, clean, layout.Root());
    ASSERT_EQ(root.size(), 3u);
    const auto rootSets = exfatlayout::SetsOf(layout, clean, root);
    ASSERT_TRUE(rootSets.contains(QStringLiteral("DCIM")));
    const std::vector<quint32> dcim = exfatlayout::ClustersOf(layout, clean, rootSets.value(QStringLiteral("DCIM")));
    ASSERT_EQ(dcim.size(), 3u);
    const auto dcimSets = exfatlayout::SetsOf(layout, clean, dcim);
    const quint64 fatAt = quint64(layout.Boot().FatOffset) * 512;

    auto source = std::make_shared<FakeSectorSource>();
    ScopedSectorSource scope(source);
    struct Case
    {
        const char *what;
        quint64 fatSector; // the FAT sector that cannot be read
        int dcimListed;    // /DCIM's files listed (P01.JPG on); it is said not read whole
    };
    const Case cases[] = {
        {"the entry of /DCIM's second cluster unreadable", dcim[1] / 128, 10},
        // /DCIM's first entry too: it ends after its first cluster.
        {"the entries of the root's clusters unreadable", root[0] / 128, 5},
    };
    ASSERT_NE(cases[0].fatSector, cases[1].fatSector);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        source->RemoveImage(path);
        source->SetImage(path, clean);
        source->AddUnreadable(path, fatAt + c.fatSector * 512, 512);
        ScanRun<CexFAT> run;
        run.Run(path, 512, 0, quint64(clean.size()) / 512);
        const auto files = run.FilesByPath();
        const std::set<qint64> marked(run.sink.MarkedIds.begin(), run.sink.MarkedIds.end());
        qint64 dcimId = -1;
        for (const RecordingSink::Entry &e : run.sink.Entries)
            if (e.Record.IsFolder() && e.Name == QStringLiteral("DCIM"))
                dcimId = e.Record.Id;
        ASSERT_NE(dcimId, -1);
        EXPECT_EQ(marked.count(dcimId), 1u) << "/DCIM not said";
        EXPECT_EQ(marked.count(run.reader.RootId()), 0u) << "the root said not read whole";

        QStringList written;
        for (auto it = rootSets.cbegin(); it != rootSets.cend(); ++it)
            if (it.key() != QStringLiteral("DCIM"))
                written << QStringLiteral("/") + it.key();
        for (auto it = dcimSets.cbegin(); it != dcimSets.cend(); ++it)
            written << QStringLiteral("/DCIM/") + it.key();
        ASSERT_EQ(written.size(), 13 + 11);
        int dcimListed = 0;
        for (const QString &p : std::as_const(written)) {
            SCOPED_TRACE(p.toStdString());
            const bool inDcim = p.startsWith(QStringLiteral("/DCIM/"));
            const RecordingSink::Entry *e = files.value(p, nullptr);
            if (e == nullptr) {
                EXPECT_TRUE(inDcim) << "left out, and its folder not said";
                continue;
            }
            dcimListed += inDcim ? 1 : 0;
            const QByteArray bytes = fixtureBytes(QStringLiteral("exfat_folder_gap") + p.mid(p.lastIndexOf(QLatin1Char('/'))));
            // The photos lie in a row each (NoFatChain): the FAT does not place them.
            if (p != QStringLiteral("/F.JPG")) {
                EXPECT_EQ(e->Record.Damaged, DamageMarks::None);
            }
            if (!e->Record.Damaged) {
                EXPECT_EQ(ReadBack(run.reader, e->Record), bytes);
            }
        }
        EXPECT_EQ(dcimListed, c.dcimListed);
        for (int k = 1; k <= c.dcimListed; ++k)
            EXPECT_TRUE(files.contains(QStringLiteral("/DCIM/P%1.JPG").arg(k, 2, 10, QLatin1Char('0')))) << k;
    }
}
