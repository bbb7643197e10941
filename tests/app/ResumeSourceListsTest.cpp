/*
 * Drives ResumeSourceLists over real tree widgets, temporary image and scan files, and INI
 * settings, and checks the rows, the details pane, the device list and the emitted signals
 * together. The tests call the lists' click, remove and double-click handlers directly, so no
 * mouse events are needed and results can be checked as soon as a call returns. ListsUnderTest
 * records messages and signals and puts a name-based stub in place of the scan reader. The last
 * two tests build the lists without it, so scan files written by ScanInfoWriter go through the
 * reader the lists use by default.
 */
#include "app/ResumeSourceLists.h"
#include "ResumeTestImages.h"

#include "recover/ScanInfoWriter.h"
#include "results/model/ResultStore.h"
#include "scan/ScanReaderState.h"

#include <QFontMetrics>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

namespace {

// The lists over their own widgets and device list, with every message and
// signal recorded.
struct ListsUnderTest
{
    // Owns the three widgets below as their parent. Members are destroyed in reverse order, so the
    // lists go before the device list and the widgets they were built on.
    QWidget window;
    QTreeWidget *imageTree = new QTreeWidget(&window);
    QTreeWidget *scanTree = new QTreeWidget(&window);
    QTextEdit *details = new QTextEdit(&window);
    DeviceList devices;
    ResumeSourceLists lists{imageTree, scanTree, details, &window, devices};
    QStringList warnings;
    // Each entry is {device number, first sector, end sector}, with the end one past the last
    // sector.
    QList<QList<quint64>> sources;
    QList<bool> canContinue, canRemove;
    int cleared = 0, continues = 0;

    ListsUnderTest()
    {
        ResumeSourceLists::SetUpTrees(imageTree, scanTree);
        lists.SetWarner([this](const QString &, const QString &text) { warnings << text; });
        // Judges by the path alone and never opens the file, so the few bytes from TouchFile pass
        // as a saved scan when the name ends in ".info" and are refused when the path contains
        // "bad".
        lists.SetScanFileReader([](const QString &path, ResumeSourceLists::SavedScanSummary *summary) {
            if (!path.endsWith(QLatin1String(".info")) || path.contains(QLatin1String("bad")))
                return false;
            // The summary is optional: a null pointer asks only whether the file is a scan.
            if (summary)
                *summary = {QStringLiteral("/dev/sdc"), QStringLiteral("13/12/2026 , 10:00:00")};
            return true;
        });
        // Connected without a context object, the lambdas run inside the emitting call, so a test
        // can read the records right after calling a handler.
        QObject::connect(&lists, &ResumeSourceLists::SourceChosen, [this](quint32 n, quint64 first, quint64 end) {
            sources << QList<quint64>{n, first, end};
        });
        QObject::connect(&lists, &ResumeSourceLists::ChoiceChanged,
                         [this](const QString &, int, bool cont, bool remove, bool) {
                             // Both flags are appended for the same signal, so their last entries
                             // describe the same choice.
                             canContinue << cont;
                             canRemove << remove;
                         });
        QObject::connect(&lists, &ResumeSourceLists::ChoiceCleared, [this] { ++cleared; });
        QObject::connect(&lists, &ResumeSourceLists::ContinueRequested, [this] { ++continues; });
    }
};

// Returns the path so that a file can be created inside an argument list. The QFile is closed when
// the function returns, so the content is written out before the caller uses the path.
QString TouchFile(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("saved");
    return path;
}

} // namespace

TEST(ResumeSourceListsTest, LoadChoosesTheFirstImageAndAVolumeRowChoosesItsRecord)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    const QString mbr = d + "mbr_disk.dmg";
    if (!ResumeTestImages::FixtureAsImage("mbr_disk.img", mbr, MediaKindCode::ImageFixedDisk))
        GTEST_SKIP() << "no fixture disks here";
    const QString volume = ResumeTestImages::SmallImage(d + "volume.dmg", MediaKindCode::ImageVolume);
    const QString scan = TouchFile(d + "card.info");
    QSettings settings(d + "settings.ini", QSettings::IniFormat);
    ResumeTestImages::WriteSettingsArray(settings, "Imaging", {mbr, volume});
    // The second entry is refused by the stub reader, which is why one scan row is expected from
    // two settings.
    ResumeTestImages::WriteSettingsArray(settings, "SaveScanInformation", {scan, TouchFile(d + "bad.info")});

    ListsUnderTest t;
    // Both arrays have usable entries; the images panel wins and the first image is chosen.
    EXPECT_EQ(t.lists.LoadLists(settings), ResumeSourceLists::Panels::Images);
    ASSERT_EQ(t.imageTree->topLevelItemCount(), 2);
    ASSERT_EQ(t.scanTree->topLevelItemCount(), 1);
    QTreeWidgetItem *image = t.imageTree->topLevelItem(0);
    EXPECT_TRUE(image->isSelected());
    // Column 3 holds the kind as text: 7 for the image made as ImageFixedDisk. Further down
    // SelectedKind gives 6 for the ImageVolume image and 5 for a saved scan.
    EXPECT_EQ(image->text(3), "7");
    ASSERT_EQ(image->childCount(), 4);
    EXPECT_EQ(image->child(1)->text(5), "NTFS");

    // The first image is the source, alone in the lists' device list.
    EXPECT_EQ(t.lists.SelectedKind(), 7);
    EXPECT_EQ(t.devices.Count(), 1);
    const quint32 imageNumber = t.devices.Records().value(0)->DeviceNumber;
    EXPECT_EQ(t.lists.SelectedDeviceNumber(), imageNumber);
    ASSERT_EQ(t.sources.size(), 1);
    // The range starts at 0 and ends at the count of whole 512-byte sectors left after 516 bytes
    // are taken off the file size: a file of 4612 bytes would give 4096 / 512 = 8.
    EXPECT_EQ(t.sources[0], (QList<quint64>{imageNumber, 0, quint64(QFileInfo(mbr).size() - 516) / 512}));
    EXPECT_TRUE(t.details->toPlainText().startsWith("Image Details:\nImage Location:"));
    EXPECT_TRUE(t.details->toPlainText().endsWith("Physical Disk Image "));

    // A volume row: the list is rebuilt with the volumes, the row's record chosen.
    QTreeWidgetItem *ntfs = image->child(1);
    t.lists.OnImageClicked(ntfs, 0);
    // One record for the disk and one for each of its four child rows.
    EXPECT_EQ(t.devices.Count(), 5);
    const VolumeRef chosen = t.devices.FindByDeviceNumber(t.lists.SelectedDeviceNumber());
    ASSERT_NE(chosen, nullptr);
    // Column 1 of a volume row is its start sector in decimal, which ties the row to the record
    // chosen for it.
    EXPECT_EQ(QString::number(chosen->StartSector), ntfs->text(1));
    EXPECT_EQ(t.sources.last(), (QList<quint64>{chosen->DeviceNumber, chosen->StartSector,
                                                chosen->StartSector + chosen->SectorCount}));
    EXPECT_TRUE(t.details->toPlainText().contains("  Windows NT Filesystem (NTFS)"));
    EXPECT_TRUE(t.canContinue.last());
    EXPECT_FALSE(t.canRemove.last()); // volume rows are not removed

    // A saved scan: its details, and the image list loses its selection.
    t.lists.OnSaveScanClicked(t.scanTree->topLevelItem(0), 0);
    EXPECT_EQ(t.lists.SelectedKind(), 5);
    EXPECT_TRUE(t.imageTree->selectedItems().isEmpty());
    // The location is the folder, without the file name. The stub's date has a space before its
    // comma, and the pane drops it.
    EXPECT_EQ(t.details->toPlainText(),
              "File Details:\nFile Location:" + QString(17, ' ') + dir.path() + "\nScan Information:"
                  + QString(10, ' ') + "/dev/sdc\nScan Date:" + QString(21, ' ') + "13/12/2026, 10:00:00");

    // A double-click asks for Continue.
    t.lists.OnItemDoubleClicked(t.imageTree->topLevelItem(1), 0);
    // The handler chooses the row itself, without a click before it: the kind moves from the
    // scan's 5 to this image's 6.
    EXPECT_EQ(t.lists.SelectedKind(), 6);
    EXPECT_EQ(t.continues, 1);
    // The unusable bad.info in the settings was dropped without a message. A file refused by
    // AddFile does give one, as the next test shows.
    EXPECT_TRUE(t.warnings.isEmpty());
}

TEST(ResumeSourceListsTest, AddRefuseRemoveAndReload)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    using ResumeTestImages::SmallImage;
    const QString volume = SmallImage(d + "volume.dmg", MediaKindCode::ImageVolume);
    const QString capitals = SmallImage(d + "capitals.DMG", MediaKindCode::ImageFixedDisk);
    // A trailer with one signature byte changed, so the file is refused as not ours.
    IMAGETRAILER foreign = MakeTrailer(MediaKindCode::ImageFixedDisk, 8);
    foreign.Signature[3] = '?';
    WriteImageFile(d + "foreign.dmg", QByteArray(4096, 0), foreign);
    // A named pipe with an image's extension. A plain blocking open for reading would wait for a
    // writer and hang the test, so it has to be refused without that.
    ASSERT_EQ(::mkfifo(QFile::encodeName(d + "pipe.dmg").constData(), 0600), 0);
    QSettings settings(d + "settings.ini", QSettings::IniFormat);
    ResumeTestImages::WriteSettingsArray(settings, "Imaging", {volume});

    ListsUnderTest t;
    t.lists.AddFile(d + "foreign.dmg");
    t.lists.AddFile(d + "pipe.dmg");
    t.lists.AddFile(capitals);
    t.lists.AddFile(TouchFile(d + "notes.txt"));
    // Stops here on a wrong count, because the lines below index the list.
    ASSERT_EQ(t.warnings.size(), 4);
    EXPECT_EQ(t.warnings[0], "\nImage is not created by Vantrel Pelorix Dirud Orezidev");
    EXPECT_EQ(t.warnings[1], "\nUndefined Image Format.");
    EXPECT_EQ(t.warnings[2], "\nUndefined Image Format."); // ours, but no name the scan opens
    EXPECT_TRUE(t.warnings[3].startsWith("It is not a valid scan file.\n"));
    // Each refusal also clears the choice, once per file.
    EXPECT_EQ(t.cleared, 4);
    EXPECT_EQ(t.imageTree->topLevelItemCount() + t.scanTree->topLevelItemCount(), 0);

    t.lists.AddFile(volume);
    t.lists.AddFile(volume); // already listed: nothing, not even a message
    t.lists.AddFile(TouchFile(d + "card.info"));
    EXPECT_EQ(t.warnings.size(), 4);
    ASSERT_EQ(t.imageTree->topLevelItemCount(), 1);
    ASSERT_EQ(t.scanTree->topLevelItemCount(), 1);
    // A newly added file becomes the selected row. The image added before it stays listed, though
    // no longer selected.
    EXPECT_TRUE(t.scanTree->topLevelItem(0)->isSelected());
    EXPECT_TRUE(t.lists.AlreadyAdded(volume));

    // Remove takes the selected row out; with nothing selected the choice is cleared.
    const int clearedBefore = t.cleared;
    t.lists.OnRemove();
    EXPECT_EQ(t.scanTree->topLevelItemCount(), 0);
    EXPECT_EQ(t.imageTree->topLevelItemCount(), 1);
    // The image row that is left is not chosen in place of the removed one.
    EXPECT_EQ(t.cleared, clearedBefore + 1);
    t.lists.OnImageClicked(t.imageTree->topLevelItem(0), 0);
    // Calling the click handler directly bypasses the tree's own selection handling, so the row is
    // selected by hand for OnRemove to find.
    t.imageTree->topLevelItem(0)->setSelected(true);
    t.lists.OnRemove();
    EXPECT_EQ(t.imageTree->topLevelItemCount(), 0);

    // The settings were not touched: a reload lists the image again.
    EXPECT_EQ(t.lists.LoadLists(settings), ResumeSourceLists::Panels::Images);
    EXPECT_EQ(t.imageTree->topLevelItemCount(), 1);
    EXPECT_EQ(t.lists.SelectedKind(), 6);
    EXPECT_EQ(t.devices.Records().first()->HfsStartSector, 2u);
}

// An image whose range cannot be read when it is chosen (gone since it was
// listed) is not passed over in silence, and leaves no source to continue.
TEST(ResumeSourceListsTest, AnImageWhoseRangeCannotBeReadIsToldAndNotChosen)
{
    QTemporaryDir dir;
    // Declared before the lists so that it outlives the lambda below, which holds it by reference.
    const QString image = ResumeTestImages::SmallImage(dir.path() + "/card.dmg", MediaKindCode::ImageVolume);
    ListsUnderTest t;
    t.lists.AddFile(image);
    ASSERT_EQ(t.imageTree->topLevelItemCount(), 1);
    // Forgets what adding the file recorded, so the checks see only what the click emits.
    t.sources.clear();
    t.canContinue.clear();
    // The file goes while its details are written, after it was opened.
    QObject::connect(t.details, &QTextEdit::textChanged, [&] { QFile::remove(image); });
    // textChanged is delivered inside the call that writes the pane, so the file vanishes partway
    // through this click. If the signal comes again, removing a missing file merely fails.
    t.lists.OnImageClicked(t.imageTree->topLevelItem(0), 0);
    EXPECT_EQ(t.warnings, QStringList({"\nUnable to open Image File"}));
    EXPECT_TRUE(t.sources.isEmpty());
    // The click must still report a choice, one that cannot be continued; last() needs a list that
    // is not empty.
    ASSERT_FALSE(t.canContinue.isEmpty());
    EXPECT_FALSE(t.canContinue.last());
}

// With nothing chosen the pane describes nothing: a file refused as it is
// added, or a listed image refused as it is clicked (gone since it was
// listed), leaves the pane empty, never with the details of the row chosen
// before, and Continue is not offered.
TEST(ResumeSourceListsTest, WithNothingChosenThePaneDescribesNothing)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    using ResumeTestImages::SmallImage;
    const QString gone = SmallImage(d + "gone.dmg", MediaKindCode::ImageVolume);
    const QString card = SmallImage(d + "card.dmg", MediaKindCode::ImageVolume);
    const QString capitals = SmallImage(d + "capitals.DMG", MediaKindCode::ImageFixedDisk);
    ListsUnderTest t;
    t.lists.AddFile(gone);
    t.lists.AddFile(card);
    ASSERT_EQ(t.imageTree->topLevelItemCount(), 2);
    QTreeWidgetItem *goneRow = t.imageTree->topLevelItem(0);
    QTreeWidgetItem *cardRow = t.imageTree->topLevelItem(1);
    // Rows keep the order of adding, and column 4 holds the full path.
    ASSERT_EQ(goneRow->text(4), gone);
    ASSERT_EQ(cardRow->text(4), card);

    // Each case provokes one refusal. The row pointers are reused from case to case, so a refusal
    // must leave both rows in the tree.
    const struct
    {
        const char *what;
        std::function<void()> refuse;
    } cases[] = {
        {"an image of ours the window does not scan", [&] { t.lists.AddFile(capitals); }},
        {"a file of no scan", [&] { t.lists.AddFile(TouchFile(d + "notes.txt")); }},
        {"a listed image gone since", [&] {
             QFile::remove(gone);
             t.lists.OnImageClicked(goneRow, 0);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Fills the pane first; otherwise an empty pane after the refusal would prove nothing.
        t.lists.OnImageClicked(cardRow, 0);
        ASSERT_TRUE(t.details->toPlainText().startsWith("Image Details")) << qPrintable(t.details->toPlainText());
        const int cleared = t.cleared;
        t.canContinue.clear();
        const int warnings = int(t.warnings.size());
        c.refuse();
        EXPECT_EQ(t.warnings.size(), warnings + 1);
        EXPECT_EQ(t.details->toPlainText(), QString());
        // Either signal will do: the choice cleared, or a choice changed to one that cannot
        // continue.
        EXPECT_TRUE(t.cleared > cleared || (!t.canContinue.isEmpty() && !t.canContinue.last()));
    }
}

TEST(ResumeSourceListsTest, SavedScansAreReadByTheScanInformationReader)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    // A saved raw scan of an image: the details name the image file.
    VOLUMEINFO source;
    // Only text stored in the scan; the test never creates an image at this path.
    source.SetDisplayName("/data/images/card.dmg");
    source.SetDevicePath("/data/images/card.dmg");
    source.MediaKind = MediaKindCode::ImageFixedDisk;
    source.SectorSize = 512;
    ResultStore store;
    ASSERT_TRUE(ScanInfoWriter::Write(d + "card.scan", &source, ScanReaderState(), store, nullptr,
                                      "Sun Dec 13 2026 , 23:40:00")
                    .Ok);
    QFile cut(d + "cut.scan");
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    QFile whole(d + "card.scan");
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    // At most the first 1000 bytes of a good scan, to stand for a file that was cut short.
    cut.write(whole.read(1000));
    // Closed by hand because the QFile lives on past LoadLists, and its buffered bytes must be on
    // disk before the lists read them.
    cut.close();

    QSettings settings(d + "settings.ini", QSettings::IniFormat);
    // The cut file comes first, so the row chosen must be the first one accepted, not the first
    // entry in the settings.
    ResumeTestImages::WriteSettingsArray(settings, "SaveScanInformation", {d + "cut.scan", d + "card.scan", TouchFile(d + "notes.txt")});
    QWidget window;
    auto *imageTree = new QTreeWidget(&window);
    auto *scanTree = new QTreeWidget(&window);
    auto *details = new QTextEdit(&window);
    DeviceList devices;
    ResumeSourceLists lists(imageTree, scanTree, details, &window, devices);
    // No images are stored in these settings, so the saved scans panel is the one to show.
    EXPECT_EQ(lists.LoadLists(settings), ResumeSourceLists::Panels::SavedScans);
    ASSERT_EQ(scanTree->topLevelItemCount(), 1);
    EXPECT_EQ(scanTree->topLevelItem(0)->text(4), d + "card.scan");
    EXPECT_TRUE(scanTree->topLevelItem(0)->isSelected());
    EXPECT_EQ(lists.SelectedKind(), 5);
    EXPECT_TRUE(details->toPlainText().contains("Scan Information:" + QString(10, ' ') + "/data/images/card.dmg"));
    // Stored as "Sun Dec 13 2026 , 23:40:00"; shown as a sentence writes it.
    EXPECT_TRUE(details->toPlainText().endsWith("Sun Dec 13 2026, 23:40:00"));
}

// A saved scan's row is tall enough for both lines of its name (the file, then
// its folder in brackets) and tells the whole path in its tooltip.
TEST(ResumeSourceListsTest, SavedScanNamesShowBothLines)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    VOLUMEINFO source;
    source.SetDisplayName("/data/images/ntfs-disk.dmg");
    source.SetDevicePath("/data/images/ntfs-disk.dmg");
    source.MediaKind = MediaKindCode::ImageFixedDisk;
    source.SectorSize = 512;
    ResultStore store;
    // The name does not end in ".scan" and has ".dmg" in the middle, yet it must be listed as a
    // saved scan.
    ASSERT_TRUE(ScanInfoWriter::Write(d + "ntfs-disk.dmg scan", &source, ScanReaderState(), store, nullptr,
                                      "Sun Dec 13 2026 , 23:40:00")
                    .Ok);
    QSettings settings(d + "settings.ini", QSettings::IniFormat);
    ResumeTestImages::WriteSettingsArray(settings, "SaveScanInformation", {d + "ntfs-disk.dmg scan"});
    QWidget window;
    auto *imageTree = new QTreeWidget(&window);
    auto *scanTree = new QTreeWidget(&window);
    auto *details = new QTextEdit(&window);
    ResumeSourceLists::SetUpTrees(imageTree, scanTree);
    DeviceList devices;
    ResumeSourceLists lists(imageTree, scanTree, details, &window, devices);
    lists.LoadLists(settings);
    ASSERT_EQ(scanTree->topLevelItemCount(), 1);
    window.resize(800, 300);
    // The window has no layout, so the tree is sized itself; it must be laid out and shown for
    // visualItemRect to give a real height.
    scanTree->resize(800, 300);
    window.show();
    QTreeWidgetItem *item = scanTree->topLevelItem(0);
    // The bracketed second line holds the full path, file name included.
    EXPECT_EQ(item->text(0), "ntfs-disk.dmg scan\n(" + d + "ntfs-disk.dmg scan)");
    EXPECT_EQ(item->toolTip(0), d + "ntfs-disk.dmg scan");
    const QFontMetrics metrics(item->font(0));
    const QRect row = scanTree->visualItemRect(item);
    // Two lines of text and 4 pixels to spare: with a line spacing of 15 the row must be at least
    // 34 high.
    EXPECT_GE(row.height(), 2 * metrics.lineSpacing() + 4);
}
