/*
 * Feeds hand-made device records to DriveTreeBuilder and checks the rows that come back: which
 * records get one, in what order, and with which texts and notes. The Records helper numbers what
 * it is given, so a disk or image has to be added before its volumes. Its methods return the
 * shared pointer held in the list, and a test sets further flags through it before calling Build.
 * Build turns the flat list into top-level rows with volumes as children; KeepOrder then
 * rearranges such rows after those shown earlier. The texts for file systems and image sizes are
 * also checked directly, from tables.
 */
#include "app/DriveTreeBuilder.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Builds a device list in memory; numbers are handed out in order from 1.
class Records
{
public:
    // Leaves ParentNumber at its default, which is what tells a disk from a volume here; the size
    // is a fixed text, so SizeBytes stays unset.
    VolumeRef Disk(const QString &name, const QString &path, bool removable = false)
    {
        VOLUMEINFO r;
        r.MediaKind = MediaKindCode::BlockStorage;
        r.Removable = removable;
        r.SetDisplayName(name);
        r.SetDevicePath(path);
        r.SizeText = QStringLiteral("7.45 GB");
        return Add(r);
    }
    // Ties the volume to its disk twice, by parent number and by device path. The disk must come
    // from this same Records, since its number is given out in Add. A test about membership
    // overwrites the path afterwards.
    VolumeRef Volume(const VolumeRef &disk, const QString &name, const QString &fsTag)
    {
        VOLUMEINFO r;
        r.ParentNumber = disk->DeviceNumber;
        r.SetDisplayName(name);
        r.SetDevicePath(disk->DevicePath);
        r.FsTag = fsTag;
        r.SizeText = QStringLiteral("1.00 GB");
        return Add(r);
    }
    VolumeRef Image(const QString &path, MediaKindCode kind, quint64 bytes)
    {
        VOLUMEINFO r;
        r.MediaKind = kind;
        r.SetDisplayName(path);
        r.SetDevicePath(path);
        r.SizeBytes = bytes;
        return Add(r);
    }
    // The sub-kind is set after the record is in the list; that works because v points to the
    // listed record and is not a copy of it.
    VolumeRef ImageVolume(const VolumeRef &image, const QString &name, const QString &fsTag)
    {
        VolumeRef v = Volume(image, name, fsTag);
        v->VolumeSubKind = 2;
        return v;
    }
    // Takes the record by value and numbers the copy: the first gets 1, the second 2. No record
    // gets 0, so a parent number of 0 cannot point at one. Numbers stay unique as long as nothing
    // is taken out of the list.
    VolumeRef Add(VOLUMEINFO r)
    {
        r.DeviceNumber = quint32(list.size() + 1);
        list.append(std::make_shared<VOLUMEINFO>(r));
        return list.last();
    }
    QList<VolumeRef> list;
};

// Gives the names of one level only; children need a call of their own.
QStringList Names(const QList<DriveTreeRow> &rows)
{
    QStringList names;
    for (const DriveTreeRow &row : rows)
        names << row.name;
    return names;
}

} // namespace

TEST(DriveTreeBuilderTest, EmptyListGivesNoRows)
{
    const DriveTreeLayout layout = DriveTreeBuilder::Build({});
    EXPECT_TRUE(layout.rows.isEmpty());
    EXPECT_EQ(layout.removableDiskCount, 0);
    EXPECT_FALSE(layout.firstDiskVolume);
}

// One list with a record for each rule: four disks, volumes that are shown or left out, and two
// images. Both the fixed disk and the first image carry a hidden volume and one with the product
// word in its name, so the two outcomes can be compared.
TEST(DriveTreeBuilderTest, DisksVolumesAndTheFirstImage)
{
    Records r;
    VolumeRef fixed = r.Disk("ATA Disk", "/dev/sda");
    VolumeRef card = r.Disk("Card Reader", "/dev/sdb", true);
    VolumeRef ipod = r.Disk("Player", "/dev/sdc", true);
    // Marked as removable too, yet it gets neither a row nor a place in the removable count.
    ipod->IpodMedia = true;
    VolumeRef optical = r.Disk("DVD", "/dev/sr0");
    optical->MediaKind = MediaKindCode::Optical;
    VolumeRef boot = r.Volume(fixed, "System", "HFS+");
    VolumeRef blank = r.Volume(fixed, "Swap", "");
    // A volume without a file system gets no row under a disk.
    blank->NoFileSystem = true;
    VolumeRef hidden = r.Volume(fixed, "FreeSpace0", "");
    hidden->Hidden = true;
    VolumeRef ours = r.Volume(fixed, "scratch vantrelpelorix", "FAT32");
    // The zero character sits inside the string, so the QString is longer than the name that may
    // be shown.
    r.Volume(card, QStringLiteral("CARD") + QChar(0) + "junk", "FAT32");
    VolumeRef image = r.Image("/home/u/card.dmg", MediaKindCode::ImageRemovableDisk, 1572864);
    r.ImageVolume(image, "vantrelpelorix data", "FAT16");
    VolumeRef free = r.ImageVolume(image, "FreeSpace0", "");
    free->Hidden = true;
    r.Image("/home/u/second.dmg", MediaKindCode::ImageFixedDisk, 100);
    Q_UNUSED(ours);

    const DriveTreeLayout layout = DriveTreeBuilder::Build(r.list);
    // Card Reader alone is counted: the iPod does not count although its Removable flag is set,
    // and neither does the image of a removable disk.
    EXPECT_EQ(layout.removableDiskCount, 1);
    // The first volume is given as the record itself, so this compares pointers, not names.
    EXPECT_EQ(layout.firstDiskVolume, boot);
    // Every image has its row.
    ASSERT_EQ(Names(layout.rows), QStringList({"ATA Disk", "Card Reader", "/home/u/card.dmg", "/home/u/second.dmg"}));

    const DriveTreeRow &disk = layout.rows[0];
    EXPECT_EQ(disk.kind, DriveTreeRow::Kind::FixedDisk);
    EXPECT_EQ(disk.sizeText, "7.45 GB");
    EXPECT_FALSE(disk.HasFileSystemColumn());
    // Of the four volumes added to this disk one is left: Swap has no file system, FreeSpace0 is
    // hidden, and the last has the product word in its name.
    ASSERT_EQ(Names(disk.children), QStringList({"System"}));
    EXPECT_EQ(disk.children[0].fileSystem, "HFS+ (Mac OS Extended)");
    EXPECT_TRUE(disk.children[0].HasFileSystemColumn());

    const DriveTreeRow &removable = layout.rows[1];
    EXPECT_EQ(removable.kind, DriveTreeRow::Kind::RemovableDisk);
    EXPECT_TRUE(removable.HasToolTip());
    ASSERT_EQ(Names(removable.children), QStringList({"CARD"})); // up to the first zero character

    const DriveTreeRow &img = layout.rows[2];
    EXPECT_EQ(img.kind, DriveTreeRow::Kind::DiskImage);
    // 1572864 bytes are 1.5 times 1048576. Image rows get their size text from SizeBytes, while
    // disk rows show the SizeText of the record.
    EXPECT_EQ(img.sizeText, "1.5 MB");
    // On an image both the hidden free space and a name with our product word are listed.
    ASSERT_EQ(Names(img.children), QStringList({"vantrelpelorix data", "FreeSpace0"}));
    EXPECT_EQ(img.children[0].fileSystem, "FAT16");
    EXPECT_EQ(img.children[1].fileSystem, "");
}

// An image of a single volume has no child row to carry the file system, so its own row shows it.
// The second image checks that the listing goes on after such a row.
TEST(DriveTreeBuilderTest, VolumeImageRowHasNoChildrenAndTheNextImageFollows)
{
    Records r;
    VolumeRef vol = r.Image("/tmp/vol.dmg", MediaKindCode::ImageVolume, 1ULL << 30);
    vol->FsTag = "NTFS";
    r.Image("/tmp/later.dmg", MediaKindCode::ImageFixedDisk, 10);
    const DriveTreeLayout layout = DriveTreeBuilder::Build(r.list);
    ASSERT_EQ(layout.rows.size(), 2);
    EXPECT_EQ(layout.rows[0].kind, DriveTreeRow::Kind::VolumeImage);
    EXPECT_EQ(layout.rows[0].sizeText, "1 GB");
    EXPECT_EQ(layout.rows[0].fileSystem, "Windows NT Filesystem (NTFS)");
    EXPECT_TRUE(layout.rows[0].children.isEmpty());
    EXPECT_EQ(layout.rows[1].kind, DriveTreeRow::Kind::DiskImage);
}

TEST(DriveTreeBuilderTest, ImagesOfOtherKindsGetNoRow)
{
    Records r;
    r.Image("/tmp/cd.dmg", MediaKindCode::ImageOpticalDisc, 10);
    r.Image("/tmp/ipod.dmg", MediaKindCode::ImageIpodDisk, 10);
    r.Image("/tmp/ipodvol.dmg", MediaKindCode::ImageIpodVolume, 10);
    EXPECT_TRUE(DriveTreeBuilder::Build(r.list).rows.isEmpty());
}

// All four volumes have the disk as parent, but that alone does not make them its children: each
// needs a further link to the disk. Three have one, by path, by CoreStorage disk path or by APFS
// store.
TEST(DriveTreeBuilderTest, MembershipByPathPrefixCoreStorageAndApfsStore)
{
    Records r;
    VolumeRef disk = r.Disk("Disk", "/dev/nvme0n1");
    VolumeRef listed = r.Volume(disk, "Listed", "NTFS");
    listed->DiskutilVolume = true;
    // The path begins with that of the disk, /dev/nvme0n1, which is the link for this volume.
    listed->SetDevicePath("/dev/nvme0n1p2");
    VolumeRef elsewhere = r.Volume(disk, "Elsewhere", "NTFS");
    elsewhere->SetDevicePath("/dev/sdz1"); // neither the disk's path nor below it
    VolumeRef unlocked = r.Volume(disk, "Unlocked", "HFS+");
    unlocked->SetDevicePath("/dev/dm-3");
    unlocked->CoreStorage = true;
    unlocked->CoreStorageUnlocked = true;
    // The volume's own path, /dev/dm-3, has nothing in common with the disk's, so this field is
    // what links them.
    unlocked->CoreStorageDiskPath = "/dev/nvme0n1";
    disk->ApfsVolume = true;
    VolumeRef apfs = r.Volume(disk, "Data", "APFS");
    apfs->ApfsVolume = true;
    apfs->SetDevicePath("/dev/other");
    // The store is named without /dev/ and as a partition, nvme0n1p3 on nvme0n1. The volume's path
    // is deliberately of no help, and both records carry the ApfsVolume flag.
    apfs->ApfsStoreDisk = "nvme0n1p3";

    const DriveTreeLayout layout = DriveTreeBuilder::Build(r.list);
    ASSERT_EQ(layout.rows.size(), 1);
    EXPECT_EQ(Names(layout.rows[0].children), QStringList({"Listed", "Unlocked", "Data"}));
}

// Tags are matched by case: NTFS gets its long name, ntfs comes back as it is. A tag without a
// long name, the empty one included, is passed through unchanged.
TEST(DriveTreeBuilderTest, FileSystemNames)
{
    const QList<QPair<QString, QString>> table = {
        {"HFS+", "HFS+ (Mac OS Extended)"},
        {"HFSX", "HFSX (Mac OS Extended, Case-sensitive)"},
        {"FAT32", "MS-DOS (FAT32)"},
        {"ExFAT", "ExFAT"},
        {"NTFS", "Windows NT Filesystem (NTFS)"},
        {"FAT16", "FAT16"},
        {"", ""},
        {"ntfs", "ntfs"},
    };
    for (const auto &row : table)
        EXPECT_EQ(DriveTreeBuilder::FileSystemDisplayName(row.first), row.second) << row.first.toStdString();
}

TEST(DriveTreeBuilderTest, ImageSizeTexts)
{
    const QList<QPair<quint64, QString>> table = {
        {1572864, "1.5 MB"},   {3000000000ULL, "2.79 GB"}, {0, "0 KB"},
        {1023, "0.99 KB"},     {1ULL << 30, "1 GB"},       {1048575, "1023.99 KB"},
        {5ULL << 40, "5120 GB"},
    };
    for (const auto &row : table) {
        VOLUMEINFO image;
        image.SizeBytes = row.first;
        EXPECT_EQ(DriveTreeBuilder::ImageSizeText(image), row.second) << row.first;
    }
}

// The volume keeps its row, and the message takes the place of the file-system name even though
// the record's class says Fat.
TEST(DriveTreeBuilderTest, AVolumeWhoseFileSystemCouldNotBeReadSaysSo)
{
    Records r;
    VolumeRef card = r.Disk("Card Reader", "/dev/sdb", true);
    VolumeRef unreadable = r.Volume(card, "Untitled Volume", "Unreadable");
    unreadable->FsClass = FsClassCode::Fat;
    const DriveTreeLayout layout = DriveTreeBuilder::Build(r.list);
    ASSERT_EQ(layout.rows.size(), 1);
    ASSERT_EQ(layout.rows[0].children.size(), 1);
    EXPECT_EQ(layout.rows[0].children[0].fileSystem, "The file system could not be read.");
}

// A disk or image whose partition map could not be read whole says so on its
// own row; its volumes' rows, and a disk whose map read, say nothing of it.
TEST(DriveTreeBuilderTest, ADiskWhosePartitionMapCouldNotBeReadWholeSaysSo)
{
    Records r;
    VolumeRef card = r.Disk("Card Reader", "/dev/sdb", true);
    card->MapNotReadWhole = true;
    r.Volume(card, "Drive 1", "FAT32");
    VolumeRef fixed = r.Disk("Fixed", "/dev/sda");
    VolumeRef image = r.Image("/home/u/card.dmg", MediaKindCode::ImageRemovableDisk, 1 << 20);
    image->MapNotReadWhole = true;
    const DriveTreeLayout layout = DriveTreeBuilder::Build(r.list);
    ASSERT_EQ(layout.rows.size(), 3);
    const QString note = QStringLiteral("The partition map could not be read whole: volumes may be missing.");
    for (const DriveTreeRow &row : layout.rows) {
        SCOPED_TRACE(row.name.toStdString());
        // The comparison is by pointer, so it relies on each row holding the very record passed to
        // Build. The order of the rows does not matter here.
        EXPECT_EQ(row.note, row.record == fixed ? QString() : note);
        for (const DriveTreeRow &child : row.children)
            EXPECT_TRUE(child.note.isEmpty());
    }
}

// A disk that could not be opened says so, whatever else is marked on it; a
// disk that opened says nothing of it.
TEST(DriveTreeBuilderTest, ADiskThatCouldNotBeOpenedSaysSo)
{
    Records r;
    VolumeRef locked = r.Disk("Fixed", "/dev/sda");
    locked->NotOpened = true;
    // Both flags are set so that the two notes compete; the row has room for one, and the failed
    // opening wins.
    locked->MapNotReadWhole = true;
    VolumeRef card = r.Disk("Card Reader", "/dev/sdb", true);
    r.Volume(card, "Drive 1", "FAT32");
    const DriveTreeLayout layout = DriveTreeBuilder::Build(r.list);
    ASSERT_EQ(layout.rows.size(), 2);
    for (const DriveTreeRow &row : layout.rows) {
        SCOPED_TRACE(row.name.toStdString());
        EXPECT_EQ(row.note, row.record == locked
                                ? QStringLiteral("The disk could not be opened.")
                                : QString());
    }
}

// A rebuild keeps the rows shown before in their order, whatever numbers the
// records got: a new disk follows them, before the images; a row gone leaves
// the others in order.
TEST(DriveTreeBuilderTest, RebuiltRowsKeepTheOrderShownBefore)
{
    Records before;
    before.Disk("Disk B", "/dev/sdb");
    before.Disk("Disk C", "/dev/sdc");
    before.Disk("Disk D", "/dev/sdd");
    before.Image("/tmp/card.dmg", MediaKindCode::ImageVolume, 1 << 20);
    // Keeps the records of the rows, not the rows themselves: KeepOrder needs them to recognise a
    // disk again in a list built anew.
    QList<VolumeRef> shown;
    for (const DriveTreeRow &row : DriveTreeBuilder::Build(before.list).rows)
        shown << row.record;

    Records after; // the system's order: a disk comes first, one went
    after.Disk("Disk A", "/dev/sda");
    after.Disk("Disk B", "/dev/sdb");
    after.Disk("Disk D", "/dev/sdd");
    after.Disk("Disk E", "/dev/sde");
    after.Image("/tmp/card.dmg", MediaKindCode::ImageVolume, 1 << 20);
    QList<DriveTreeRow> rows = DriveTreeBuilder::Build(after.list).rows;
    // Sorts in place. Numbers are no help in matching: Disk B was 1 and is now 2, the image was 4
    // and is now 5.
    DriveTreeBuilder::KeepOrder(rows, shown);
    // B and D were shown before and lead in their old order; C is gone and leaves no gap; A and E
    // are new and follow in list order; the image stays behind all disks.
    EXPECT_EQ(Names(rows), QStringList({"Disk B", "Disk D", "Disk A", "Disk E", "/tmp/card.dmg"}));

    // Another disk at the same node is a new row, not the one shown there:
    // one of another size, or of the same size under another name (another
    // card put in the same reader).
    for (const auto &other : std::initializer_list<std::function<void(VOLUMEINFO &)>>{
             [](VOLUMEINFO &r) { r.SizeBytes = 5; }, [](VOLUMEINFO &r) { r.SetDisplayName("Disk B2"); }}) {
        Records again;
        again.Disk("Disk A", "/dev/sda");
        again.Disk("Disk B", "/dev/sdb");
        again.Disk("Disk D", "/dev/sdd");
        again.Image("/tmp/card.dmg", MediaKindCode::ImageVolume, 1 << 20);
        // Index 1 is Disk B, the second one added. It has to be changed before Build, and its path
        // stays /dev/sdb, so the path alone would still match.
        other(*again.list[1]);
        rows = DriveTreeBuilder::Build(again.list).rows;
        DriveTreeBuilder::KeepOrder(rows, shown);
        // Had B been taken for the old disk, it would come first. Now D is the one disk
        // recognised, and the new ones start after it with A.
        EXPECT_EQ(Names(rows).mid(0, 2), QStringList({"Disk D", "Disk A"}));
    }
}
