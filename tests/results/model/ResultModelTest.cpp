/*
 * Drives ResultModel on a real ResultStore and checks both what is filed in the store's hashes and
 * lists and which left-tree nodes are announced. After ResetForScan a root is made with
 * CreateRootEntry or SetDirTreeItem; entries then go in through AddEntryToTree for a file system,
 * or through GetDirRawRecovery and AddSignatureHit for a signature scan. Nodes arrive by signal
 * and are collected in a Rig, so pending events are run before the nodes are read. The store's
 * containers are read under ModelMutex, because a worker thread may be filling them.
 */
#include "results/model/ResultModel.h"

#include "results/model/EntryIds.h"
#include "results/model/ResultStore.h"
#include "results/model/TREEITEM.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace {

struct Rig
{
    // Declared before the model, which is built on a reference to it and so has to be destroyed
    // first.
    ResultStore store;
    ResultModel model{store};
    QList<LeftTreeNode> nodes;
    // Receiver of the connections. It is declared last and so destroyed first, which cuts the
    // connections before the node list they append to goes away.
    QObject gui;

    Rig()
    {
        // Connected before the reset so that no node announced from then on is missed.
        QObject::connect(&model, &ResultModel::LeftTreeNodeAdded, &gui,
                         [this](const LeftTreeNode &n) { nodes.append(n); });
        model.ResetForScan();
    }
    // Delivers signals that were queued for this thread; until it has run, nodes may lack entries
    // the model has already filed.
    void Settle() { QCoreApplication::processEvents(); }

    // Returns the store's own record, not a copy, or null for an unknown id. The lock covers only
    // the lookup, so the pointer is good only while the holder stays in the store.
    tagNTDIR *Item(qint64 id)
    {
        QMutexLocker lock(&store.ModelMutex);
        TREEITEM *h = store.ItemHash.value(id, nullptr);
        return h ? h->Record.get() : nullptr;
    }
    // Gives the first node with this id, or null. The pointer leads into the list, and a node
    // appended later may move the list's storage, so call Settle first and don't keep the pointer
    // across another one.
    const LeftTreeNode *Node(qint64 id)
    {
        for (const LeftTreeNode &n : std::as_const(nodes))
            if (n.Id == id)
                return &n;
        return nullptr;
    }
    // Files the entry of a FAT walk: a folder or a file (size bytes) of
    // that name under parent.
    void AddFat(qint64 id, qint64 parent, bool folder, const QString &name, quint64 size = 1000);
};

tagNTDIR Entry(qint64 id, qint64 parent, bool folder, quint64 size = 1000, bool deleted = false)
{
    tagNTDIR r;
    r.Id = id;
    r.ParentId = parent;
    r.Flags = folder ? EntryFlags::Folder : EntryFlags::File;
    r.Size = size;
    r.Deleted = deleted ? 1 : 0;
    return r;
}

void Rig::AddFat(qint64 id, qint64 parent, bool folder, const QString &name, quint64 size)
{
    tagNTDIR entry = Entry(id, parent, folder, size);
    // The model can write a replacement for an empty name back into the caller's string, so it
    // gets a local copy instead of the const argument.
    QString named = name;
    model.AddEntryToTree(&entry, named, ResultModel::FsFat, ResultModel::KindDirectory);
}

// The label of the root that make() gives a scan of a volume of this kind,
// shown as "Disk Name" and read from "/home/me/images/card.dmg"; empty when
// no root of id `root` was made.
QString RootLabel(MediaKindCode kind, quint32 parent, const std::function<void(ResultModel &)> &make, qint64 root)
{
    Rig rig;
    VOLUMEINFO v;
    v.MediaKind = kind;
    v.ParentNumber = parent;
    v.SetDisplayName(QStringLiteral("Disk Name"));
    v.SetDevicePath(QStringLiteral("/home/me/images/card.dmg"));
    // The volume is set before make runs, because the root takes its label from it when it is
    // created.
    rig.model.SetScanVolume(&v);
    make(rig.model);
    rig.Settle();
    return rig.Node(root) ? rig.Node(root)->Label : QString();
}

} // namespace

TEST(ResultModel, FileSystemEntriesGoUnderTheirParentAndTheirType)
{
    Rig rig;
    rig.model.CreateRootEntry(ResultModel::FsFat);
    tagNTDIR dir = Entry(10, 1, true);
    QString dirName = QStringLiteral("DCIM");
    rig.model.AddEntryToTree(&dir, dirName, ResultModel::FsFat, ResultModel::KindDirectory);
    tagNTDIR file = Entry(11, 10, false, 600);
    QString fileName = QStringLiteral("IMG_0001.JPG");
    rig.model.AddEntryToTree(&file, fileName, ResultModel::FsFat, ResultModel::KindDirectory);
    rig.Settle();

    // Filing also writes to the caller's record: its check state for the folder tree is set to
    // unchecked.
    EXPECT_EQ(file.CheckState1, CheckStates::Unchecked);
    ASSERT_NE(rig.Item(11), nullptr);
    EXPECT_EQ(rig.Item(11)->TypeId, 2147481012);
    EXPECT_EQ(rig.Item(11)->ListKind, 3);
    EXPECT_TRUE(rig.store.FileSystemEntriesFirst.load());
    {
        QMutexLocker lock(&rig.store.ModelMutex);
        EXPECT_EQ(rig.store.ParentHash.value(11), 10);      // the later node wins a lookup
        // The file has two parents, its type node and folder 10. The lookup above yields 10, so
        // the folder link has to be inserted after the type link.
        EXPECT_EQ(rig.store.ParentHash.values(11).size(), 2);
        EXPECT_EQ(rig.store.TypeEntryHash.values(2147481012).size(), 1);
        EXPECT_EQ(rig.store.ChildrenHash.values(2147481012).size(), 1);
        EXPECT_EQ(rig.store.GroupTypeHash.value(2147481801), 2147481012);
        EXPECT_EQ(rig.store.FileNameHash.value(11), QStringLiteral("IMG_0001.JPG"));
        EXPECT_EQ(rig.store.EntryIdList, QList<qint64>({1, 10, 11}));
        // 600 bytes is enough for this list; EntryEdgeCases shows that 511 is not.
        EXPECT_EQ(rig.store.FirstJpegIdList, QList<qint64>({11}));
    }
    // Root and folder have left-tree nodes; the file has none.
    ASSERT_EQ(rig.nodes.size(), 2);
    EXPECT_EQ(rig.nodes[1].Id, 10);
    // Nodes are linked by serial, not by entry id, so a child names the exact node it hangs under.
    EXPECT_EQ(rig.nodes[1].ParentSerial, rig.nodes[0].Serial);
    EXPECT_EQ(rig.nodes[1].Label, QStringLiteral("DCIM"));
}

// A reader marks an entry it filed before: a file whose bytes are not sure,
// a folder (the root too) whose listing could not be read whole. Only the
// entry of that id is marked.
TEST(ResultModel, MarkDamagedMarksTheFileOrFolderOfThatIdAlone)
{
    Rig rig;
    rig.model.CreateRootEntry(ResultModel::FsFat);
    rig.AddFat(10, 1, true, QStringLiteral("DCIM"));
    rig.AddFat(11, 10, false, QStringLiteral("IMG_0001.JPG"), 600);
    rig.AddFat(12, 10, false, QStringLiteral("IMG_0002.JPG"), 600);
    rig.Settle();

    rig.store.MarkDamaged(10);
    rig.store.MarkDamaged(11);
    rig.store.MarkDamaged(EntryIds::FatRoot);
    for (qint64 id : {qint64(EntryIds::FatRoot), qint64(10), qint64(11)}) {
        ASSERT_NE(rig.Item(id), nullptr) << id;
        EXPECT_EQ(rig.Item(id)->Damaged, 1) << id;
    }
    ASSERT_NE(rig.Item(12), nullptr);
    // The sibling in the same folder stays unmarked, so marking folder 10 does not spread to its
    // contents.
    EXPECT_EQ(rig.Item(12)->Damaged, 0);
}

TEST(ResultModel, EntryEdgeCases)
{
    // One rig serves all the steps below, so the entries pile up; each step uses an id of its own
    // to keep its checks apart.
    Rig rig;
    // Before the root the model is closed: nothing is added.
    tagNTDIR early = Entry(50, 1, false);
    QString earlyName = QStringLiteral("a.jpg");
    rig.model.AddEntryToTree(&early, earlyName, ResultModel::FsFat, ResultModel::KindSignature);
    EXPECT_EQ(rig.Item(50), nullptr);
    EXPECT_FALSE(rig.store.FileSystemEntriesFirst.load());

    rig.model.CreateRootEntry(ResultModel::FsExFat);
    // The exFAT root has id 0, which is why the entries below name 0 as their parent, where the
    // FAT tests use 1.
    EXPECT_NE(rig.Item(0), nullptr);

    // A deleted file of size 0 is dropped; the same as a folder is added.
    tagNTDIR empty = Entry(20, 0, false, 0, true);
    QString n1 = QStringLiteral("gone.jpg");
    rig.model.AddEntryToTree(&empty, n1, ResultModel::FsExFat, ResultModel::KindDirectory);
    EXPECT_EQ(rig.Item(20), nullptr);
    // The check state is set even on an entry that is then dropped.
    EXPECT_EQ(empty.CheckState1, CheckStates::Unchecked);

    // exFAT flags are normalised in the caller's record.
    tagNTDIR odd = Entry(21, 0, true, 0, true);
    odd.Flags = 0x30;
    QString n2 = QStringLiteral("folder");
    rig.model.AddEntryToTree(&odd, n2, ResultModel::FsExFat, ResultModel::KindDirectory);
    EXPECT_EQ(odd.Flags, EntryFlags::Folder);
    tagNTDIR plain = Entry(22, 0, false);
    plain.Flags = 0;
    QString n3 = QStringLiteral("x.wav");
    rig.model.AddEntryToTree(&plain, n3, ResultModel::FsExFat, ResultModel::KindDirectory);
    EXPECT_EQ(plain.Flags, EntryFlags::File);

    // An empty name becomes the decimal id, also in the caller's array.
    ushort units[260] = {};
    tagNTDIR noName = Entry(12345, 0, false);
    // The array is all zeros, so the name is empty. This overload takes a raw buffer, and the
    // replacement "12345" is written back into it.
    rig.model.AddEntryToTree(&noName, units, ResultModel::FsExFat, ResultModel::KindDirectory);
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t *>(units)), QStringLiteral("12345"));
    EXPECT_EQ(rig.Item(12345)->Name, QStringLiteral("12345"));

    // A name of 300 units is cut; one from the disk with a slash is cleaned.
    tagNTDIR longName = Entry(23, 0, false);
    QString n4 = QString(300, QLatin1Char('n'));
    rig.model.AddEntryToTree(&longName, n4, ResultModel::FsExFat, ResultModel::KindDirectory);
    EXPECT_EQ(rig.Item(23)->Name.size(), 255);
    tagNTDIR evil = Entry(24, 0, false);
    QString n5 = QStringLiteral("../x/y.jpg");
    rig.model.AddEntryToTree(&evil, n5, ResultModel::FsExFat, ResultModel::KindDirectory);
    // Only the slashes go: "..", "x" and "y.jpg" are joined, and the leading dots stay because the
    // whole is not a dot name.
    EXPECT_EQ(rig.Item(24)->Name, QStringLiteral("..xy.jpg"));

    // A folder whose parent has no node is filed but has no node.
    tagNTDIR orphan = Entry(25, 999, true);
    QString n6 = QStringLiteral("lost");
    rig.model.AddEntryToTree(&orphan, n6, ResultModel::FsExFat, ResultModel::KindDirectory);
    rig.Settle();
    EXPECT_NE(rig.Item(25), nullptr);
    EXPECT_EQ(rig.Node(25), nullptr);
    // Folder 21 is deleted and has size 0, yet it has a node, since its parent, the root, has one.
    EXPECT_NE(rig.Node(21), nullptr);

    // The first JPEG list wants at least one sector.
    tagNTDIR small = Entry(26, 0, false, 511);
    QString n7 = QStringLiteral("small.jpeg");
    rig.model.AddEntryToTree(&small, n7, ResultModel::FsExFat, ResultModel::KindDirectory);
    QMutexLocker lock(&rig.store.ModelMutex);
    // 511 bytes is one short of a 512-byte sector, so the .jpeg name alone does not put the file
    // on the list.
    EXPECT_FALSE(rig.store.FirstJpegIdList.contains(26));
}

TEST(ResultModel, SignatureScanFoldersAndCounts)
{
    Rig rig;
    VOLUMEINFO disk;
    disk.MediaKind = MediaKindCode::BlockStorage;
    disk.SetDisplayName(QStringLiteral("Camera Card"));
    rig.model.SetScanVolume(&disk);
    rig.model.SetDirTreeItem();

    // Folders of found types are numbered upwards from SignatureFolderIdBase; the PNG and WAV
    // folders take the next two ids.
    const qint64 jpegId = ResultModel::SignatureFolderIdBase + 6;
    tagNTDIR jpeg = Entry(jpegId, EntryIds::PhotoGroupFolder, true, 0);
    rig.model.GetDirRawRecovery(&jpeg, QStringLiteral("JPEG"), 1);
    EXPECT_EQ(jpeg.Category, 1);
    tagNTDIR png = Entry(jpegId + 1, EntryIds::PhotoGroupFolder, true, 0);
    rig.model.GetDirRawRecovery(&png, QStringLiteral("PNG"), 4); // unknown category: photo
    tagNTDIR wav = Entry(jpegId + 2, EntryIds::AudioGroupFolder, true, 0);
    rig.model.GetDirRawRecovery(&wav, QStringLiteral("WAV"), 2);
    for (qint64 sector : {7, 9, 11}) {
        tagNTDIR hit = Entry(sector, jpegId, false, 2048);
        rig.model.AddSignatureHit(hit, QStringLiteral("%1.JPEG").arg(sector));
        // Adding a hit and counting it are separate calls: three such pairs give the JPEG folder a
        // count of 3, so a hit that is filed but not counted would be missing from the labels.
        rig.model.CountFileInFolder(jpegId);
    }
    tagNTDIR tune = Entry(40, jpegId + 2, false, 4096);
    rig.model.AddSignatureHit(tune, QStringLiteral("40.WAV"));
    rig.model.CountFileInFolder(jpegId + 2);
    rig.Settle();

    // Root named after the disk; one group made per category, with its first folder.
    ASSERT_NE(rig.Node(2), nullptr);
    EXPECT_EQ(rig.Node(2)->Label, QStringLiteral("Camera Card"));
    const LeftTreeNode *photos = rig.Node(EntryIds::PhotoGroupFolder);
    ASSERT_NE(photos, nullptr);
    EXPECT_EQ(photos->Label, QStringLiteral("Photos"));
    EXPECT_EQ(photos->ParentSerial, rig.Node(2)->Serial);
    EXPECT_EQ(rig.Node(jpegId)->ParentSerial, photos->Serial);
    // The first folder comes together with its new group and does not ask for it to be expanded;
    // the PNG folder joins an existing group and does.
    EXPECT_FALSE(rig.Node(jpegId)->ExpandParent);
    EXPECT_EQ(rig.Node(jpegId + 1)->ParentSerial, photos->Serial);
    EXPECT_TRUE(rig.Node(jpegId + 1)->ExpandParent); // a collapsed group opens again
    EXPECT_EQ(rig.Node(EntryIds::AudioGroupFolder)->Label, QStringLiteral("Audio"));
    // Groups are made on demand: no folder was filed under video, so that group has no node.
    EXPECT_EQ(rig.Node(EntryIds::VideoGroupFolder), nullptr);
    EXPECT_FALSE(rig.store.FileSystemEntriesFirst.load());
    EXPECT_TRUE(rig.store.FolderReady.load());

    QHash<qint64, quint32> counts;
    for (const FolderCountLabel &l : rig.model.FolderCountLabels())
        counts.insert(l.Id, l.Count);
    EXPECT_EQ(counts.value(jpegId), 3u);
    // A group's count is the sum of its folders: 3 for JPEG and 0 for PNG.
    EXPECT_EQ(counts.value(EntryIds::PhotoGroupFolder), 3u);
    EXPECT_EQ(counts.value(EntryIds::AudioGroupFolder), 1u);
    EXPECT_EQ(ResultModel::RelabelText(QStringLiteral("JPEG"), 3), QStringLiteral("JPEG (3)"));
    EXPECT_EQ(ResultModel::RelabelText(QStringLiteral("JPEG (3)"), 4), QStringLiteral("JPEG (4)"));
    // The text from the first opening bracket on is replaced, not just a trailing count, so a
    // label that has brackets of its own loses the rest of its name.
    EXPECT_EQ(ResultModel::RelabelText(QStringLiteral("My (odd) name"), 1), QStringLiteral("My (1)"));
    {
        QMutexLocker lock(&rig.store.ModelMutex);
        EXPECT_EQ(rig.store.EntryIdList.first(), 2);
        // One root, two groups, three type folders and four files make 10 ids; the groups are
        // listed as well, though no call here adds them directly.
        EXPECT_EQ(rig.store.EntryIdList.size(), 1 + 2 + 3 + 4);
    }
}

TEST(ResultModel, RootNamesOfSignatureScans)
{
    struct Case {
        // The kind decides first: images take the file name from the device path. For an optical
        // volume the parent number matters as well: 0 gives "Root", 3 gives the display name.
        MediaKindCode kind;
        quint32 parent;
        const char *name;
    } cases[] = {
        {MediaKindCode::BlockStorage, 0, "Disk Name"},
        {MediaKindCode::ImageFixedDisk, 0, "card.dmg"},
        {MediaKindCode::ImageIpodVolume, 0, "card.dmg"},
        {MediaKindCode::ImageOpticalDisc, 0, "card.dmg"},
        {MediaKindCode::Optical, 0, "Root"},
        {MediaKindCode::Optical, 3, "Disk Name"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RootLabel(c.kind, c.parent, [](ResultModel &m) { m.SetDirTreeItem(); }, EntryIds::SignatureRoot),
                  QLatin1String(c.name))
            << int(c.kind);
}

// A file-system scan's root is named like a signature scan's: every image
// by its file name, anything else by its display name.
TEST(ResultModel, RootNamesOfFileSystemScans)
{
    const struct
    {
        MediaKindCode kind;
        quint32 parent;
        const char *name;
    } cases[] = {
        {MediaKindCode::None, 3, "Disk Name"},
        {MediaKindCode::BlockStorage, 0, "Disk Name"},
        {MediaKindCode::ImageFixedDisk, 0, "card.dmg"},
        {MediaKindCode::ImageOpticalDisc, 0, "card.dmg"},
        {MediaKindCode::ImageVolume, 0, "card.dmg"},
        {MediaKindCode::ImageRemovableDisk, 0, "card.dmg"},
        {MediaKindCode::ImageIpodDisk, 0, "card.dmg"},
        {MediaKindCode::ImageIpodVolume, 0, "card.dmg"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RootLabel(c.kind, c.parent, [](ResultModel &m) { m.CreateRootEntry(ResultModel::FsFat); },
                            EntryIds::FatRoot),
                  QLatin1String(c.name))
            << int(c.kind);
}

TEST(ResultModel, GroupsGoUnderTheRootMadeLast)
{
    Rig rig;
    rig.model.SetDirTreeItem();
    rig.model.SetDirTreeItem();
    tagNTDIR folder = Entry(ResultModel::SignatureFolderIdBase + 6, EntryIds::VideoGroupFolder, true, 0);
    rig.model.GetDirRawRecovery(&folder, QStringLiteral("MOV"), 3);
    rig.Settle();
    ASSERT_GE(rig.nodes.size(), 3);
    // A parent serial of 0 marks a top-level node. Both roots come from the same call, so the
    // serial is what tells them apart when the group is attached.
    EXPECT_EQ(rig.nodes[0].ParentSerial, 0u);
    EXPECT_EQ(rig.nodes[1].ParentSerial, 0u);
    EXPECT_EQ(rig.Node(EntryIds::VideoGroupFolder)->ParentSerial, rig.nodes[1].Serial);
}

TEST(ResultModel, ClearEmptiesTheModelButKeepsIssuedTypeIds)
{
    Rig rig;
    rig.model.CreateRootEntry(ResultModel::FsNtfs);
    tagNTDIR file = Entry(40, 5, false);
    QString name = QStringLiteral("a.gz");
    rig.model.AddEntryToTree(&file, name, ResultModel::FsNtfs, ResultModel::KindDirectory);
    // Asks for the id of the .gz type before the clear; another .gz name must get the same id
    // afterwards, so ids handed out earlier stay valid.
    const qint64 gz = rig.model.GetFileTypeId(QStringLiteral("b.gz"));
    int resets = 0;
    QObject::connect(&rig.model, &ResultModel::LeftTreeReset, &rig.gui, [&] { ++resets; });
    rig.model.ClearResultModel();
    rig.Settle();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(rig.Item(40), nullptr);
    EXPECT_EQ(rig.Item(5), nullptr);
    EXPECT_TRUE(rig.model.LeftTreeNodes().isEmpty());
    {
        QMutexLocker lock(&rig.store.ModelMutex);
        EXPECT_TRUE(rig.store.EntryIdList.isEmpty());
        EXPECT_TRUE(rig.store.RawFolderList.isEmpty());
        // This is a plain pointer to a record, so it has to be dropped along with the records or
        // it would outlast them.
        EXPECT_EQ(rig.store.LastAddedRecord, nullptr);
    }
    EXPECT_EQ(rig.model.GetFileTypeId(QStringLiteral("c.gz")), gz);
}

TEST(ResultModel, NodesFromAWorkerThreadReachTheGuiThreadQueued)
{
    Rig rig;
    QThread *gui = QThread::currentThread();
    bool allOnGui = true;
    int received = 0;
    // The receiver lives in the GUI thread, so a signal emitted by the worker is queued and the
    // lambda runs here. That is also why the two captured variables need no lock.
    QObject::connect(&rig.model, &ResultModel::LeftTreeNodeAdded, &rig.gui, [&](const LeftTreeNode &) {
        allOnGui = allOnGui && QThread::currentThread() == gui;
        ++received;
    });
    QThread *worker = QThread::create([&] {
        rig.model.SetDirTreeItem();
        for (int i = 0; i < 50; ++i) {
            tagNTDIR folder = Entry(ResultModel::SignatureFolderIdBase + 6 + i, EntryIds::PhotoGroupFolder, true, 0);
            rig.model.GetDirRawRecovery(&folder, QStringLiteral("T%1").arg(i), 1);
            tagNTDIR hit = Entry(1000 + i, folder.Id, false, 512);
            rig.model.AddSignatureHit(hit, QStringLiteral("hit"));
        }
    });
    worker->start();
    // The GUI thread reads the model while the worker fills it.
    while (!worker->isFinished()) {
        (void)rig.model.FolderCountLabels();
        (void)rig.model.LeftTreeNodes();
        QCoreApplication::processEvents();
    }
    // The worker uses locals by reference and a running QThread must not be destroyed, so it has
    // to end before the delete and before this test returns.
    worker->wait();
    delete worker;
    // Nodes emitted after the loop's last processEvents are still queued, and this delivers them
    // before the count is checked.
    rig.Settle();
    EXPECT_TRUE(allOnGui);
    // One root, one photo group and 50 type folders; the 50 hits are files and announce no node.
    EXPECT_EQ(received, 1 + 1 + 50);
}

TEST(ResultModel, SmallOperations)
{
    const ushort name[] = {'a', 'b', 'c', 0};
    EXPECT_EQ(ResultModel::GetUnicodeNameLength(name), 3);
    EXPECT_EQ(ResultModel::GetUnicodeNameLength(nullptr), 0);
    std::vector<ushort> longName(400, 'x');
    // The buffer holds no terminating zero, so the limit of 255 is what ends the scan inside its
    // 400 units.
    EXPECT_EQ(ResultModel::GetUnicodeNameLength(longName.data()), 255);
    // The length includes the terminating zero: 8 digits give 9. The 40 digits below stop at the
    // limit of 32.
    EXPECT_EQ(ResultModel::GetTextFieldLength("20120105"), 9);
    EXPECT_EQ(ResultModel::GetTextFieldLength("0123456789012345678901234567890123456789"), 32);
    const unsigned char be[] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(ResultModel::ReadBigEndianU32(be), 0x12345678u);
    // Category 0 falls back to photos, as the unknown category 4 does in
    // SignatureScanFoldersAndCounts.
    EXPECT_EQ(ResultModel::GroupFolderId(0), EntryIds::PhotoGroupFolder);
    EXPECT_EQ(ResultModel::GroupFolderId(2), EntryIds::AudioGroupFolder);
    EXPECT_EQ(ResultModel::GroupFolderId(3), EntryIds::VideoGroupFolder);
}
