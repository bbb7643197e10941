// Folders of real exFAT volumes (written through the exFAT FUSE driver)
// damaged in one place: a folder cluster that cannot be read is passed over
// to the clusters after it, and the folder is marked as not read whole; a
// byte changed anywhere in a folder's first entries (in the root, the label,
// bitmap and up-case entries too) loses no other file.
#include "../FsTestSupport.h"

#include "ExFatImageWriter.h"
#include "ExFatVolumeLayout.h"

#include "device/ScopedSectorSource.h"
#include "fs/exfat/CexFAT.h"
#include "platform/fake/FakeSectorSource.h"

#include <QtEndian>

#include <algorithm>

using namespace fstest;

namespace {

const QString kFolderPath = QStringLiteral("/memory/exfat-folders.img");

struct ExFatFolderDamage : ::testing::Test
{
    std::shared_ptr<FakeSectorSource> source = std::make_shared<FakeSectorSource>();
    ScopedSectorSource scope{source};

    void Scan(ScanRun<CexFAT> &run, const QByteArray &bytes)
    {
        source->SetImage(kFolderPath, bytes);
        run.Run(kFolderPath, 512, 0, quint64(bytes.size()) / 512);
    }
};

// The id the scan gave the folder at path ("" for the root).
qint64 FolderId(const ScanRun<CexFAT> &run, const QString &path)
{
    if (path.isEmpty())
        return run.reader.RootId();
    for (const RecordingSink::Entry &e : run.sink.Entries)
        if (e.Record.IsFolder() && run.sink.PathOf(e, run.reader.RootId()) == path)
            return e.Record.Id;
    return -1;
}

// The folders the scan marked as not read whole (the root by its id).
std::vector<qint64> MarkedFolders(const ScanRun<CexFAT> &run)
{
    std::vector<qint64> out;
    for (qint64 id : run.sink.MarkedIds) {
        const RecordingSink::Entry *e = run.sink.ById(id);
        if (id == run.reader.RootId() || (e != nullptr && e->Record.IsFolder()))
            out.push_back(id);
    }
    return out;
}

} // namespace

// exfat_wide.img: the root, /DCIM (chained in the FAT) and /WIDE (contiguous,
// without a chain) each span several clusters. One of a folder's clusters, or
// one sector of it, cannot be read: the walk goes on over the folder's later
// clusters, every file whose entry set lies elsewhere comes back whole, and
// the folder, only that one, is marked as not read whole.
TEST_F(ExFatFolderDamage, AnUnreadableFolderClusterIsPassedOverAndItsFolderMarked)
{
    const QString reason = ExFatFilesSkipReason();
    if (!reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    const QByteArray bytes = fixtureBytes(QStringLiteral("exfat_wide.img"));
    ExFatImageWriter layout(bytes);
    const std::vector<quint32> root = exfatlayout::ChainOf(layout, bytes, layout.Root());
    const auto rootSets = exfatlayout::SetsOf(layout, bytes, root);
    std::vector<quint32> dcim = exfatlayout::ClustersOf(layout, bytes, rootSets.value(QStringLiteral("DCIM")));
    std::vector<quint32> wide = exfatlayout::ClustersOf(layout, bytes, rootSets.value(QStringLiteral("WIDE")));
    ASSERT_GE(root.size(), 2u);
    ASSERT_GE(dcim.size(), 3u);
    ASSERT_GE(wide.size(), 3u);
    ASSERT_EQ(rootSets.value(QStringLiteral("WIDE")).Flags, 0x03);
    ASSERT_NE(rootSets.value(QStringLiteral("DCIM")).Flags, 0x03);
    // Where each file's set lies: [from, to) in the image, and its folder's.
    struct Place
    {
        QString folder;
        quint64 from, to;
    };
    QHash<QString, Place> places;
    const auto note = [&](const QString &folder, const std::vector<quint32> &clusters) {
        const auto sets = exfatlayout::SetsOf(layout, bytes, clusters);
        for (auto it = sets.cbegin(); it != sets.cend(); ++it) {
            // A set may run into the next cluster: its last byte's place.
            const quint64 last = it->RunAt + quint64(it->Entries) * 32 - 1;
            const quint64 lastAt = layout.ClusterOffset(clusters[last / layout.ClusterBytes()])
                                   + last % layout.ClusterBytes();
            places.insert(folder + QLatin1Char('/') + it.key(), {folder, quint64(it->At), lastAt + 1});
        }
    };
    note(QString(), root);
    note(QStringLiteral("/DCIM"), dcim);
    note(QStringLiteral("/WIDE"), wide);

    ScanRun<CexFAT> clean;
    Scan(clean, bytes);
    EXPECT_TRUE(MarkedFolders(clean).empty());
    const auto cleanFiles = clean.FilesByPath();
    ASSERT_GE(cleanFiles.size(), 200);

    struct Case
    {
        const char *what;
        QString folder;
        quint64 from, length; // the bytes that cannot be read
    };
    const quint64 cb = layout.ClusterBytes();
    const Case cases[] = {
        {"the root's first cluster", QString(), layout.ClusterOffset(root[0]), cb},
        {"a middle cluster of a chained folder", QStringLiteral("/DCIM"), layout.ClusterOffset(dcim[1]), cb},
        {"a middle cluster of a contiguous folder", QStringLiteral("/WIDE"), layout.ClusterOffset(wide[1]), cb},
        {"one sector of a chained folder's first cluster", QStringLiteral("/DCIM"),
         layout.ClusterOffset(dcim[0]) + 1024, 512},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        source->SetImage(kFolderPath, bytes);
        source->AddUnreadable(kFolderPath, c.from, c.length);
        ScanRun<CexFAT> run;
        run.Run(kFolderPath, 512, 0, quint64(bytes.size()) / 512);
        source->RemoveImage(kFolderPath);

        const qint64 folder = FolderId(run, c.folder);
        ASSERT_EQ(MarkedFolders(run), std::vector<qint64>{folder});
        const RecordingSink::Entry *folderEntry = run.sink.ById(folder);
        if (!c.folder.isEmpty()) {
            ASSERT_NE(folderEntry, nullptr);
            EXPECT_TRUE(folderEntry->Record.Damaged);
        }
        const auto files = run.FilesByPath();
        int after = 0; // files of the folder whose sets lie past the bytes that failed
        for (auto it = cleanFiles.cbegin(); it != cleanFiles.cend(); ++it) {
            const Place place = places.value(it.key(), {QStringLiteral("?"), 0, 0});
            const bool hit = place.folder == c.folder && place.from < c.from + c.length && place.to > c.from;
            if (hit)
                continue;
            SCOPED_TRACE(it.key().toStdString());
            const RecordingSink::Entry *e = files.value(it.key(), nullptr);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->Record.Damaged, it.value()->Record.Damaged);
            EXPECT_EQ(ReadBack(run.reader, e->Record), ReadBack(clean.reader, it.value()->Record));
            after += place.folder == c.folder && place.from >= c.from + c.length ? 1 : 0;
        }
        EXPECT_GT(after, 0) << "no file after the unreadable part to check";
    }
}

// exfat_runs.img: every byte of the root's first entries (the volume label,
// allocation bitmap and up-case table entries, then /FIRST.JPG's set) and of
// /DCIM's first set (/DCIM/IMG_0001.JPG's) changed, one at a time, to its
// complement and to 0. The file whose set holds the byte may be lost, or come
// back marked; every other file comes back under its path as the undamaged
// volume gives it: a live file whole and unmarked, a deleted file with the
// same bytes or marked.
TEST_F(ExFatFolderDamage, EveryByteOfAFoldersFirstEntriesChangedLosesNoOtherFile)
{
    const QString reason = exfatlayout::RunsSkipReason();
    if (!reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    const QByteArray clean = exfatlayout::RunsImage();
    ExFatImageWriter layout(clean);
    const auto rootSets = exfatlayout::SetsOf(layout, clean, layout.Root());
    const exfatlayout::SetAt first = rootSets.value(QStringLiteral("FIRST.JPG"));
    const exfatlayout::SetAt dcim = rootSets.value(QStringLiteral("DCIM"));
    const exfatlayout::SetAt inDcim =
        exfatlayout::SetsOf(layout, clean, dcim.First).value(QStringLiteral("IMG_0001.JPG"));
    const qsizetype root = qsizetype(layout.ClusterOffset(layout.Root()));
    ASSERT_EQ(first.At, root + 96);
    ASSERT_EQ(inDcim.At, qsizetype(layout.ClusterOffset(dcim.First)));

    ScanRun<CexFAT> before;
    Scan(before, clean);
    const auto cleanFiles = before.FilesByPath();
    ASSERT_EQ(cleanFiles.size(), 12);
    QHash<QString, QByteArray> cleanBytes;
    for (auto it = cleanFiles.cbegin(); it != cleanFiles.cend(); ++it)
        cleanBytes.insert(it.key(), ReadBack(before.reader, it.value()->Record));

    struct Region
    {
        qsizetype from, to;
        QString own; // the file whose set holds these bytes ("" for none)
    };
    const Region regions[] = {
        {root, root + 96, QString()},
        {first.At, first.At + 32 * first.Entries, QStringLiteral("/FIRST.JPG")},
        {inDcim.At, inDcim.At + 32 * inDcim.Entries, QStringLiteral("/DCIM/IMG_0001.JPG")},
    };
    QStringList problems;
    int scans = 0;
    QByteArray bytes = clean; // changed in place, one byte at a time, and put back
    bytes.detach();
    for (const Region &region : regions) {
        for (qsizetype at = region.from; at < region.to; ++at) {
            const quint8 was = quint8(clean[at]);
            for (quint8 value : {quint8(~was), quint8(0)}) {
                if (value == was)
                    continue;
                bytes[at] = char(value);
                ScanRun<CexFAT> run;
                Scan(run, bytes);
                ++scans;
                const QString where = QStringLiteral("byte %1 of the %2 set at %3 = 0x%4: ")
                                          .arg(at - region.from)
                                          .arg(region.own.isEmpty() ? QStringLiteral("root's own") : region.own)
                                          .arg(region.from)
                                          .arg(value, 2, 16, QLatin1Char('0'));
                const auto files = run.FilesByPath();
                for (auto it = cleanFiles.cbegin(); it != cleanFiles.cend(); ++it) {
                    const RecordingSink::Entry *e = files.value(it.key(), nullptr);
                    const bool own = it.key() == region.own;
                    if (e == nullptr) {
                        if (!own)
                            problems << where + it.key() + QStringLiteral(" lost");
                        continue;
                    }
                    const bool marked = e->Record.Damaged != 0;
                    const bool same = ReadBack(run.reader, e->Record) == cleanBytes.value(it.key());
                    if (!marked && !same)
                        problems << where + it.key() + QStringLiteral(" comes back with other bytes, unmarked");
                    else if (!own && !it.value()->Record.Deleted && marked)
                        problems << where + it.key() + QStringLiteral(" marked damaged");
                    else if (!own && !it.value()->Record.Damaged && marked)
                        problems << where + it.key() + QStringLiteral(" (deleted, whole) marked damaged");
                }
                source->RemoveImage(kFolderPath); // the bytes are no longer shared: put back in place
                bytes[at] = char(was);
            }
        }
    }
    EXPECT_GE(scans, 96 + 32 * (first.Entries + inDcim.Entries));
    EXPECT_TRUE(problems.isEmpty()) << problems.size() << " problems, the first:\n"
                                    << problems.mid(0, 30).join(QLatin1Char('\n')).toStdString();
}

// exfat_runs.img with the first cluster of the root's bitmap entry bent to
// another cluster of the heap (one in use, the root's, a file's, one free at
// the heap's end): the bytes there are no bitmap, which the map they make
// shows; the bitmap where formatters put it is read instead, and every file
// comes back whole and unmarked.
TEST_F(ExFatFolderDamage, ABitmapEntryBentToAnotherClusterLosesNoFile)
{
    const QString reason = exfatlayout::RunsSkipReason();
    if (!reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    const QByteArray clean = exfatlayout::RunsImage();
    ExFatImageWriter layout(clean);
    const qsizetype root = qsizetype(layout.ClusterOffset(layout.Root()));
    qsizetype entry = -1;
    for (qsizetype at = root; at < root + 96 && entry < 0; at += 32)
        if (quint8(clean[at]) == 0x81)
            entry = at;
    ASSERT_GE(entry, 0);
    ASSERT_EQ(qFromLittleEndian<quint32>(clean.constData() + entry + 20), 2u);

    ScanRun<CexFAT> before;
    Scan(before, clean);
    const auto cleanFiles = before.FilesByPath();
    ASSERT_EQ(cleanFiles.size(), 12);
    const quint32 firstFile = exfatlayout::SetsOf(layout, clean, layout.Root()).value(QStringLiteral("FIRST.JPG")).First;
    ASSERT_GE(firstFile, 2u);
    for (const quint32 bent : {3u, layout.Root(), firstFile, quint32(layout.Boot().ClusterEnd() - 1)}) {
        SCOPED_TRACE(bent);
        QByteArray bytes = clean;
        qToLittleEndian<quint32>(bent, bytes.data() + entry + 20);
        ScanRun<CexFAT> run;
        Scan(run, bytes);
        const auto files = run.FilesByPath();
        QStringList problems;
        for (auto it = cleanFiles.cbegin(); it != cleanFiles.cend(); ++it) {
            const RecordingSink::Entry *e = files.value(it.key(), nullptr);
            if (e == nullptr)
                problems << it.key() + QStringLiteral(" lost");
            else if (e->Record.Damaged != it.value()->Record.Damaged)
                problems << it.key() + QStringLiteral(" marked otherwise");
            else if (ReadBack(run.reader, e->Record) != ReadBack(before.reader, it.value()->Record))
                problems << it.key() + QStringLiteral(" comes back with other bytes");
        }
        EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
        source->RemoveImage(kFolderPath);
    }
}

// exfat_runs.img: /DCIM/100CAMERA's only cluster cannot be read, so nothing
// in it is found. The folder is listed all the same, under /DCIM, and marked
// as not read whole; the files beside it come back whole.
TEST_F(ExFatFolderDamage, AFolderWhoseOnlyClusterCannotBeReadIsListedAndMarked)
{
    const QString reason = exfatlayout::RunsSkipReason();
    if (!reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    const QByteArray bytes = exfatlayout::RunsImage();
    ExFatImageWriter layout(bytes);
    const quint32 dcim = exfatlayout::SetsOf(layout, bytes, layout.Root()).value(QStringLiteral("DCIM")).First;
    const exfatlayout::SetAt camera = exfatlayout::SetsOf(layout, bytes, dcim).value(QStringLiteral("100CAMERA"));
    ASSERT_EQ(exfatlayout::ClustersOf(layout, bytes, camera).size(), 1u);

    source->SetImage(kFolderPath, bytes);
    source->AddUnreadable(kFolderPath, layout.ClusterOffset(camera.First), layout.ClusterBytes());
    ScanRun<CexFAT> run;
    run.Run(kFolderPath, 512, 0, quint64(bytes.size()) / 512);

    const qint64 folder = FolderId(run, QStringLiteral("/DCIM/100CAMERA"));
    ASSERT_GE(folder, 0) << "the folder is not listed";
    EXPECT_EQ(MarkedFolders(run), std::vector<qint64>{folder});
    EXPECT_TRUE(run.sink.ById(folder)->Record.Damaged);
    const auto files = run.FilesByPath();
    EXPECT_FALSE(files.contains(QStringLiteral("/DCIM/100CAMERA/IMG_0003.JPG")));
    for (const char *path : {"/DCIM/IMG_0001.JPG", "/DCIM/IMG_0002.JPG", "/FIRST.JPG", "/LAST.JPG"}) {
        SCOPED_TRACE(path);
        const RecordingSink::Entry *e = files.value(QString::fromLatin1(path), nullptr);
        ASSERT_NE(e, nullptr);
        EXPECT_FALSE(e->Record.Damaged);
        EXPECT_EQ(ReadBack(run.reader, e->Record),
                  exfatlayout::RunsWritten(QString::fromLatin1(path).section(QLatin1Char('/'), -1)));
    }
}

// exfat_wide.img: a cluster in the middle of /DCIM (chained in the FAT) or
// of /WIDE (contiguous) cannot be read, and with it the entry sets of the
// photos listed there. Their clusters, in use and read well, are searched by
// content: each live photo whose set was lost comes back under "Raw Files"
// from its own first cluster with its own bytes; nothing found lies
// elsewhere (no listed photo a second time, nothing of the bitmap, the
// up-case table or the folders). The reader tells that the volume has such
// a folder and that its clusters in use were searched.
TEST_F(ExFatFolderDamage, ThePhotosAnUnreadFolderClusterListedAreFoundByContent)
{
    const QString reason = ExFatFilesSkipReason();
    if (!reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    const QByteArray bytes = fixtureBytes(QStringLiteral("exfat_wide.img"));
    ExFatImageWriter layout(bytes);
    const std::vector<quint32> root = exfatlayout::ChainOf(layout, bytes, layout.Root());
    const auto rootSets = exfatlayout::SetsOf(layout, bytes, root);
    QList<USERHEADER> jpeg;
    for (const USERHEADER &h : ScanList())
        if (h.TypeName.contains(QLatin1String("JPG"), Qt::CaseInsensitive))
            jpeg << h;

    ScanRun<CexFAT> clean;
    source->SetImage(kFolderPath, bytes);
    clean.Run(kFolderPath, 512, 0, quint64(bytes.size()) / 512, jpeg);
    source->RemoveImage(kFolderPath);
    const auto cleanFiles = clean.FilesByPath();
    for (const RecordingSink::Entry *e : clean.sink.Files())
        EXPECT_FALSE(e->Record.FoundBySignature) << e->Name.toStdString();
    EXPECT_EQ(clean.sink.ListingsNotWhole, 0);

    for (const char *name : {"DCIM", "WIDE"}) {
        const QString folder = QLatin1String(name);
        SCOPED_TRACE(folder.toStdString());
        const std::vector<quint32> clusters = exfatlayout::ClustersOf(layout, bytes, rootSets.value(folder));
        ASSERT_GE(clusters.size(), 3u);
        const quint64 from = layout.ClusterOffset(clusters[1]);
        const quint64 to = from + layout.ClusterBytes();
        // The sets that lie in the cluster in part: live ones must be found,
        // a deleted one's free clusters may be.
        QMap<quint64, QString> live, deleted; // first cluster -> path
        const auto sets = exfatlayout::SetsOf(layout, bytes, clusters);
        for (auto it = sets.cbegin(); it != sets.cend(); ++it) {
            const quint64 last = it->RunAt + quint64(it->Entries) * 32 - 1;
            const quint64 lastAt = layout.ClusterOffset(clusters[last / layout.ClusterBytes()])
                                   + last % layout.ClusterBytes();
            if (quint64(it->At) < to && lastAt >= from)
                (quint8(bytes[it->At]) == 0x85 ? live : deleted)
                    .insert(it->First, QLatin1Char('/') + folder + QLatin1Char('/') + it.key());
        }
        ASSERT_GE(live.size(), 10);

        source->SetImage(kFolderPath, bytes);
        source->AddUnreadable(kFolderPath, from, to - from);
        ScanRun<CexFAT> run;
        run.Run(kFolderPath, 512, 0, quint64(bytes.size()) / 512, jpeg);
        source->RemoveImage(kFolderPath);

        EXPECT_EQ(MarkedFolders(run), std::vector<qint64>{FolderId(run, QLatin1Char('/') + folder)});
        EXPECT_EQ(run.sink.ListingsNotWhole, 1);
        EXPECT_EQ(run.sink.UnlistedSearched, 1);
        QMap<quint64, const RecordingSink::Entry *> finds;
        for (const RecordingSink::Entry *e : run.sink.Files())
            if (e->Record.FoundBySignature)
                finds.insert(e->Record.Location, e);
        for (auto it = live.cbegin(); it != live.cend(); ++it) {
            SCOPED_TRACE(it.value().toStdString());
            const RecordingSink::Entry *find = finds.value(it.key(), nullptr);
            ASSERT_NE(find, nullptr) << "not found by content";
            const RecordingSink::Entry *own = cleanFiles.value(it.value(), nullptr);
            ASSERT_NE(own, nullptr);
            const QByteArray ownBytes = ReadBack(clean.reader, own->Record);
            EXPECT_GE(find->Record.Size, quint64(MediaBytes(QStringLiteral("photo_plain.jpg")).size()));
            EXPECT_TRUE(ReadBack(run.reader, find->Record) == ownBytes.left(qsizetype(find->Record.Size)));
        }
        for (auto it = finds.cbegin(); it != finds.cend(); ++it)
            EXPECT_TRUE(live.contains(it.key()) || deleted.contains(it.key()))
                << "found at cluster " << it.key() << ", where no lost photo began";
        // Every photo listed elsewhere is still listed, with its own bytes.
        const auto files = run.FilesByPath();
        for (auto it = cleanFiles.cbegin(); it != cleanFiles.cend(); ++it) {
            if (live.values().contains(it.key()) || deleted.values().contains(it.key()))
                continue;
            SCOPED_TRACE(it.key().toStdString());
            const RecordingSink::Entry *e = files.value(it.key(), nullptr);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(ReadBack(run.reader, e->Record), ReadBack(clean.reader, it.value()->Record));
        }
    }
}
