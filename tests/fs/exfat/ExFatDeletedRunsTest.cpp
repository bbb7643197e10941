// Deleted files whose clusters interleave with other files' (written in
// turns through the exFAT FUSE driver, exfat_runs.img): each comes back with
// the bytes written to it, over its chain where that is still whole over free
// clusters, else over the free clusters from its first one; a run that is a
// guess marks the file damaged. No file comes back with another file's bytes
// unmarked.
#include "../FsTestSupport.h"

#include "ExFatImageWriter.h"
#include "ExFatVolumeLayout.h"

#include "device/ScopedSectorSource.h"
#include "fs/exfat/CexFAT.h"
#include "platform/fake/FakeSectorSource.h"

#include <functional>

using namespace fstest;

namespace {

const QString kRunsPath = QStringLiteral("/memory/exfat-runs.img");

const char *const kRunsFiles[] = {
    "/FIRST.JPG", "/DCIM/IMG_0001.JPG", "/DCIM/IMG_0002.JPG", "/DCIM/100CAMERA/IMG_0003.JPG",
    "/A.MOV",     "/B.MOV",             "/C.JPG",             "/D.JPG",
    "/E.JPG",     "/G.MOV",             "/H.MOV",             "/LAST.JPG",
};

struct ExFatDeletedRuns : ::testing::Test
{
    std::shared_ptr<FakeSectorSource> source = std::make_shared<FakeSectorSource>();
    ScopedSectorSource scope{source};
    QByteArray clean;

    void SetUp() override
    {
        const QString reason = exfatlayout::RunsSkipReason();
        if (!reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
        clean = exfatlayout::RunsImage();
        ASSERT_FALSE(clean.isEmpty());
    }

    void Scan(ScanRun<CexFAT> &run, const QByteArray &bytes)
    {
        source->SetImage(kRunsPath, bytes);
        run.Run(kRunsPath, 512, 0, quint64(bytes.size()) / 512);
    }

    // Every file of the volume is listed; each comes back with the bytes
    // written to it or is marked damaged. Returns the entries by path.
    QHash<QString, const RecordingSink::Entry *> ExpectEveryFileWholeOrMarked(const ScanRun<CexFAT> &run)
    {
        const auto files = run.FilesByPath();
        for (const char *path : kRunsFiles) {
            SCOPED_TRACE(path);
            const RecordingSink::Entry *e = files.value(QString::fromLatin1(path), nullptr);
            EXPECT_NE(e, nullptr);
            if (e == nullptr)
                continue;
            const QByteArray written = exfatlayout::RunsWritten(QString::fromLatin1(path).section(QLatin1Char('/'), -1));
            if (!e->Record.Damaged) {
                EXPECT_EQ(ReadBack(run.reader, e->Record), written) << "unmarked, with other bytes";
            }
        }
        return files;
    }
};

struct RunCase
{
    const char *path;
    bool whole;  // comes back with the bytes written to it
    bool marked; // marked damaged
};

void ExpectRunCases(const ScanRun<CexFAT> &run, const QHash<QString, const RecordingSink::Entry *> &files,
                    std::initializer_list<RunCase> cases)
{
    for (const RunCase &c : cases) {
        SCOPED_TRACE(c.path);
        const RecordingSink::Entry *e = files.value(QString::fromLatin1(c.path), nullptr);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Record.Damaged != 0, c.marked);
        const QByteArray written = exfatlayout::RunsWritten(QString::fromLatin1(c.path).mid(1));
        if (c.whole) {
            EXPECT_EQ(ReadBack(run.reader, e->Record), written);
        }
    }
}

} // namespace

// As the driver left the volume: it cleared the FAT entries of the deleted
// files. B.MOV's clusters lie between the live A.MOV's: its run leaps over
// them and gives B's bytes back, marked as a guess all the same. C.JPG and
// D.JPG, deleted both, lie between each other's clusters: nothing tells
// where either lay, so both are marked. E.JPG was contiguous: its run is
// its own, unmarked. The live files are whole and unmarked.
TEST_F(ExFatDeletedRuns, DeletedFilesWrittenInTurnsComeBackWholeOrMarked)
{
    ScanRun<CexFAT> run;
    Scan(run, clean);
    const auto files = ExpectEveryFileWholeOrMarked(run);
    ExpectRunCases(run, files,
                   {
                       {"/B.MOV", true, true},
                       {"/C.JPG", false, true},
                       {"/D.JPG", false, true},
                       {"/E.JPG", true, false},
                       {"/A.MOV", true, false},
                       {"/G.MOV", true, false},
                       {"/H.MOV", true, false},
                   });
}

// H.MOV deleted as a system that keeps a deleted file's chain deletes it (the
// in-use bits of its set and its bitmap bits cleared, its FAT entries left):
// its chain, whole over free clusters, gives its bytes back unmarked. A chain
// that no longer bears the file out is not followed: the file is read over
// the free clusters from its first one and marked. A contiguous file's FAT
// entry, never its own, is not followed at all.
TEST_F(ExFatDeletedRuns, AKeptChainIsFollowedWhereItIsWholeOverFreeClusters)
{
    ExFatImageWriter layout(clean);
    const auto sets = exfatlayout::SetsOf(layout, clean, layout.Root());
    ASSERT_TRUE(sets.contains(QStringLiteral("H.MOV")) && sets.contains(QStringLiteral("E.JPG")));
    const exfatlayout::SetAt h = sets.value(QStringLiteral("H.MOV"));
    const exfatlayout::SetAt e = sets.value(QStringLiteral("E.JPG"));
    const std::vector<quint32> chain = exfatlayout::ChainOf(layout, clean, h.First);
    ASSERT_GE(chain.size(), 6u);
    ASSERT_EQ(exfatlayout::FatEntry(layout, clean, chain.back()), 0xFFFFFFFFu);
    // Its clusters interleave with G.MOV's: read one after another from its
    // first, they are G's.
    ASSERT_NE(chain[1], chain[0] + 1);

    // Deletes H.MOV, keeping its chain.
    const auto deleteH = [&](ExFatImageWriter &w) {
        for (int k = 0; k < h.Entries; ++k)
            w.Bytes()[h.At + 32 * k] = char(quint8(w.Bytes()[h.At + 32 * k]) & 0x7F);
        for (quint32 c : chain)
            w.SetBitmap(c, false);
    };
    const quint32 freeCluster = layout.Boot().ClusterEnd() - 8; // far past every file
    struct Case
    {
        const char *what;
        std::function<void(ExFatImageWriter &)> change;
        bool hWhole;
        bool hMarked;
    };
    const Case cases[] = {
        {"chain kept", [](ExFatImageWriter &) {}, true, false},
        {"a cluster of its chain taken by a live file", [&](ExFatImageWriter &w) { w.SetBitmap(chain[3], true); },
         false, true},
        {"its chain loops back", [&](ExFatImageWriter &w) { w.SetFat(chain[3], chain[1]); }, false, true},
        {"its chain ends early", [&](ExFatImageWriter &w) { w.SetFat(chain[3], 0xFFFFFFFF); }, false, true},
        {"its chain runs on past its size",
         [&](ExFatImageWriter &w) {
             w.SetFat(chain.back(), freeCluster);
             w.SetFat(freeCluster, 0xFFFFFFFF);
         },
         false, true},
        {"its chain leads through the first cluster of the deleted E.JPG",
         [&](ExFatImageWriter &w) {
             w.SetFat(chain[chain.size() - 2], e.First);
             w.SetFat(e.First, 0xFFFFFFFF);
         },
         false, true},
        {"E.JPG's first cluster's FAT entry left pointing into H.MOV's chain",
         [&](ExFatImageWriter &w) { w.SetFat(e.First, chain[1]); }, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ExFatImageWriter w(clean);
        deleteH(w);
        c.change(w);
        ScanRun<CexFAT> run;
        Scan(run, w.Bytes());
        const auto files = ExpectEveryFileWholeOrMarked(run);
        const RecordingSink::Entry *hEntry = files.value(QStringLiteral("/H.MOV"), nullptr);
        ASSERT_NE(hEntry, nullptr);
        EXPECT_TRUE(hEntry->Record.Deleted);
        ExpectRunCases(run, files,
                       {
                           {"/H.MOV", c.hWhole, c.hMarked},
                           {"/E.JPG", true, false},
                           {"/G.MOV", true, false},
                       });
    }
}

// A saved scan's deleted files are read over the same clusters as after the
// scan: the reader that takes the saved state back reads the bitmap again,
// and the saved finds claim their first clusters again.
TEST_F(ExFatDeletedRuns, ASavedScanReadsDeletedFilesAsTheScanDid)
{
    ScanRun<CexFAT> run;
    Scan(run, clean);
    ExFatReaderState state;
    run.reader.SaveState(&state, 512);

    ScanRun<CexFAT> again;
    again.reader.SetScanSetup(again.Setup(ScanList()));
    again.reader.SetVolume(0, quint64(clean.size()) / 512, kRunsPath, 512);
    ASSERT_TRUE(again.reader.RestoreSavedState(state));
    for (const RecordingSink::Entry *e : run.sink.Files())
        again.reader.ClaimListedFile(e->Record);
    int deleted = 0;
    for (const RecordingSink::Entry *e : run.sink.Files()) {
        SCOPED_TRACE(e->Name.toStdString());
        EXPECT_EQ(ReadBack(again.reader, e->Record), ReadBack(run.reader, e->Record));
        deleted += e->Record.Deleted ? 1 : 0;
    }
    EXPECT_EQ(deleted, 4);
    EXPECT_EQ(ReadBack(again.reader, run.FilesByPath().value(QStringLiteral("/B.MOV"))->Record),
              exfatlayout::RunsWritten(QStringLiteral("B.MOV")));
}
