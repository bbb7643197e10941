#include "../ModalWatcher.h"
#include "../ShellTestEnv.h"

#include "app/EFSPasswordDlg.h"
#include "app/PhotoRecoveryWindow.h"
#include "app/imaging/CreateImageWindow.h"
#include "app/imaging/ImageCreatingWindow.h"
#include "imaging/ImageCopier.h"
#include "device/ReadDeviceSectors.h"
#include "device/ScopedSectorSource.h"
#include "device/IMAGETRAILER.h"
#include "platform/fake/FakeDestinationFs.h"
#include "platform/fake/FakeSectorSource.h"
#include "platform/fake/FakeVolumeUnlocker.h"
#include "results/model/ResultModel.h"
#include "results/model/TREEITEM.h"
#include "scan/HeaderFile.h"
#include "scan/RawFileSys.h"
#include "tests/support/Fixtures.h"
#include "tests/support/UserInput.h"
#include "widgets/QRoundProgressBar.h"
#include "widgets/SaveFolder.h"

#include <QDir>
#include <QHeaderView>
#include <QEnterEvent>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include "PhotoTestPaths.h"

using namespace shelltest;

namespace {

const QString kCard = QStringLiteral("/dev/fake-card");

// The fake answers for one device path; every other path (the image file
// written) is read through the source that was installed before.
class OverlaySource : public SectorSource
{
public:
    explicit OverlaySource(std::shared_ptr<SectorSource> below) : below(std::move(below)) {}
    qint64 ReadAt(const QString &path, quint64 offset, void *buffer, size_t count) override
    {
        return path == kCard ? fake.ReadAt(path, offset, buffer, count) : below->ReadAt(path, offset, buffer, count);
    }
    FakeSectorSource fake;
    std::shared_ptr<SectorSource> below;
};

struct Find
{
    quint64 location, size;
    qint64 type;
    bool operator<(const Find &o) const { return std::tie(location, size, type) < std::tie(o.location, o.size, o.type); }
    bool operator==(const Find &o) const { return location == o.location && size == o.size && type == o.type; }
};

// The raw scan of sectors [0, end) of path: every find with where it starts.
std::vector<Find> RawScanFinds(const QString &path, quint64 end)
{
    GlobalApp &app = GlobalApp::Instance();
    ScanSession &session = app.Session();
    session.Model().ClearResultModel();
    session.Counters().Reset();
    session.Model().ResetForScan();
    ResultModel &model = session.Model();
    RawFileSys scanner(GlobalApp::Instance().Session().Parts());
    scanner.SetShowPreview(false);
    scanner.SetResultModel(&model);
    QObject::connect(&scanner, &RawFileSys::CreateDirTreeRootItem, &model, qOverload<>(&ResultModel::SetDirTreeItem),
                     Qt::DirectConnection);
    QObject::connect(&scanner, &RawFileSys::AddDirToTree, &model, &ResultModel::GetDirRawRecovery,
                     Qt::DirectConnection);
    scanner.StartScan(0, end, path);
    std::vector<Find> finds;
    QMutexLocker lock(&app.ModelMutex);
    for (TREEITEM *item : std::as_const(app.ItemHash))
        if (item->Record->IsFile())
            finds.push_back({item->Record->Location, item->Record->Size, item->Record->TypeId});
    std::sort(finds.begin(), finds.end());
    return finds;
}

class ImagingWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_DeviceList.Clear(true);
        app.ImagePathInProgress.clear();
    }
    void TearDown() override
    {
        delete app.RecoveryWindow;
        app.RecoveryWindow = nullptr;
        g_DeviceList.Clear(true);
        app.ImagePathInProgress.clear();
    }

    VolumeRef AddDisk(const QString &name, const QString &path, quint64 bytes, bool removable = false)
    {
        VOLUMEINFO r;
        r.MediaKind = MediaKindCode::BlockStorage;
        r.Removable = removable;
        r.SetDisplayName(name);
        r.SetDevicePath(path);
        r.SizeBytes = bytes;
        r.SectorSize = 512;
        r.SizeText = QStringLiteral("%1 MB").arg(bytes >> 20);
        return g_DeviceList.Append(r);
    }
    VolumeRef AddVolume(const VolumeRef &disk, const QString &name, quint64 start, quint64 count)
    {
        VOLUMEINFO r;
        r.ParentNumber = disk->DeviceNumber;
        r.SetDisplayName(name);
        r.SetDevicePath(disk->DevicePath);
        r.FsTag = QStringLiteral("FAT32");
        r.FsClass = FsClassCode::Fat;
        r.StartSector = start;
        r.SectorCount = count;
        r.SectorSize = 512;
        return g_DeviceList.Append(r);
    }
    static QTreeWidgetItem *Row(CreateImageWindow &w, const QString &name)
    {
        const QList<QTreeWidgetItem *> found = w.DriveTreeWidget->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }

    ShellTestEnv env;
    GlobalApp &app = GlobalApp::Instance();
};

} // namespace

TEST_F(ImagingWindows, TheTreeListsDisksAndVolumesAndAClickSetsTheRange)
{
    const VolumeRef disk = AddDisk(QStringLiteral("Fixed"), QStringLiteral("/dev/sda"), 1 << 30);
    AddVolume(disk, QStringLiteral("Data"), 2048, 4096);
    AddVolume(disk, QStringLiteral("vantrelpelorix tools"), 8192, 100);
    AddVolume(disk, QStringLiteral("Hidden"), 9000, 100)->Hidden = true;
    const VolumeRef ipod = AddDisk(QStringLiteral("Player"), QStringLiteral("/dev/sdb"), 1 << 28, true);
    ipod->IpodMedia = true;
    VOLUMEINFO optical;
    optical.MediaKind = MediaKindCode::Optical;
    optical.SetDisplayName(QStringLiteral("Disc"));
    g_DeviceList.Append(optical);
    VOLUMEINFO image;
    image.MediaKind = MediaKindCode::ImageFixedDisk;
    image.SetDisplayName(QStringLiteral("/tmp/old.dmg"));
    g_DeviceList.Append(image);

    CreateImageWindow w(app);
    w.show();
    w.ResetPage();
    ASSERT_EQ(w.DriveTreeWidget->topLevelItemCount(), 1);
    QTreeWidgetItem *top = w.DriveTreeWidget->topLevelItem(0);
    EXPECT_EQ(top->text(0), QStringLiteral("Fixed"));
    ASSERT_EQ(top->childCount(), 1);
    EXPECT_EQ(top->child(0)->text(3), QStringLiteral("  MS-DOS (FAT32)"));
    // Nothing is chosen, and nothing can be continued, before a click.
    EXPECT_FALSE(w.Current());
    EXPECT_FALSE(w.ContinueButton->isEnabled());

    w.GetDriveForRecovery(top, 0);
    EXPECT_EQ(w.Current(), disk);
    EXPECT_EQ(app.ScanRange[0], 0u);
    EXPECT_EQ(app.ScanRange[1], quint64(1 << 30) / 512);
    EXPECT_TRUE(w.ContinueButton->isEnabled());
    EXPECT_TRUE(w.AdvanceSettingsButton->isEnabled());
}

// While the list reloads it says so, and the list and Continue stay usable:
// the choice made before stays, and a row clicked meanwhile is chosen by the
// record it shows, though the list read anew already numbers another disk as
// that row. The end of the reload keeps the choice while its disk is listed.
// Back and the settings of the choice stay usable too.
TEST_F(ImagingWindows, AReloadKeepsTheListTheChoiceAndContinueUsable)
{
    const VolumeRef fixed = AddDisk(QStringLiteral("Fixed"), QStringLiteral("/dev/sda"), 1 << 30);
    AddVolume(fixed, QStringLiteral("Data"), 2048, 4096);
    AddDisk(QStringLiteral("Card"), QStringLiteral("/dev/sdb"), 1 << 28, true);
    CreateImageWindow w(app);
    w.show();
    w.ResetPage();
    w.GetDriveForRecovery(Row(w, QStringLiteral("Fixed")), 0);
    ASSERT_EQ(w.Current(), fixed);

    w.OnWidgetDisable();
    EXPECT_TRUE(app.DriveListLoading);
    EXPECT_TRUE(w.LoadingLabel->isVisible());
    EXPECT_EQ(w.Current(), fixed);
    EXPECT_TRUE(Row(w, QStringLiteral("Fixed"))->isSelected());
    EXPECT_TRUE(w.ContinueButton->isEnabled());
    EXPECT_TRUE(w.BackButton->isEnabled());
    EXPECT_TRUE(w.AdvanceSettingsButton->isEnabled());

    // The list is read anew meanwhile: the card comes first now, under the
    // number the fixed disk's row shows.
    g_DeviceList.Clear(true);
    const VolumeRef card = AddDisk(QStringLiteral("Card"), QStringLiteral("/dev/sdb"), 1 << 28, true);
    const VolumeRef fixedAgain = AddDisk(QStringLiteral("Fixed"), QStringLiteral("/dev/sda"), 1 << 30);
    AddVolume(fixedAgain, QStringLiteral("Data"), 2048, 4096);
    ASSERT_EQ(QString::number(card->DeviceNumber), Row(w, QStringLiteral("Fixed"))->text(1));

    testsupport::ClickRow(w.DriveTreeWidget, Row(w, QStringLiteral("Data")));
    ASSERT_NE(w.Current(), nullptr);
    EXPECT_EQ(w.Current()->DevicePath, QStringLiteral("/dev/sda"));
    EXPECT_TRUE(w.Current()->IsVolume());
    EXPECT_EQ(app.ScanRange[0], 2048u);
    EXPECT_TRUE(w.ContinueButton->isEnabled());
    EXPECT_TRUE(w.AdvanceSettingsButton->isEnabled());

    w.OnLoadingDrive();
    EXPECT_FALSE(app.DriveListLoading);
    EXPECT_FALSE(w.LoadingLabel->isVisible());
    ASSERT_NE(w.Current(), nullptr);
    EXPECT_EQ(w.Current()->DevicePath, QStringLiteral("/dev/sda"));
    EXPECT_TRUE(w.Current()->IsVolume());
    EXPECT_TRUE(Row(w, QStringLiteral("Data"))->isSelected());
    EXPECT_TRUE(w.ContinueButton->isEnabled());
    EXPECT_TRUE(w.BackButton->isEnabled());
    EXPECT_TRUE(w.AdvanceSettingsButton->isEnabled());
}

// A disk that does not answer, could not be opened or is still being read
// says so on its row, as in the drive window, its note read whole in its
// column; a disk that answers has no note.
TEST_F(ImagingWindows, ADiskThatDoesNotAnswerIsMarkedAsInTheDriveWindow)
{
    AddDisk(QStringLiteral("Fixed"), QStringLiteral("/dev/sda"), 1 << 30);
    AddDisk(QStringLiteral("Dying Card"), QStringLiteral("/dev/sdb"), 1 << 28, true)->NotAnswering = true;
    AddDisk(QStringLiteral("Locked Disk"), QStringLiteral("/dev/sdc"), 1 << 30)->NotOpened = true;
    AddDisk(QStringLiteral("Slow Card"), QStringLiteral("/dev/sdd"), 1 << 28, true)->ListingPending = true;
    CreateImageWindow w(app);
    w.resize(850, 600);
    w.show();
    w.ResetPage();
    const struct
    {
        const char *name;
        const char *note;
    } cases[] = {
        {"Fixed", ""},
        {"Dying Card", "The disk does not answer."},
        {"Locked Disk", "The disk could not be opened."},
        {"Slow Card", "The disk is still being read..."},
    };
    QTreeWidget *tree = w.DriveTreeWidget;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTreeWidgetItem *row = Row(w, QString::fromLatin1(c.name));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->toolTip(3), QLatin1String(c.note));
        EXPECT_EQ(row->text(3).simplified(), QLatin1String(c.note));
        const QRect needed = QFontMetrics(row->font(3)).boundingRect(
            QRect(0, 0, tree->header()->sectionSize(3), 1 << 20), 0, row->text(3));
        EXPECT_LE(needed.height(), tree->visualItemRect(row).height());
    }
}

// While the pointer is over the list a reload moves no row under it: the row
// of a disk that went stays in its place, greyed and no choice, until the
// pointer leaves the list; the row aimed at is the row it was.
TEST_F(ImagingWindows, AReloadMovesNoRowUnderThePointer)
{
    AddDisk(QStringLiteral("Card A"), QStringLiteral("/dev/sdb"), 1 << 28, true);
    const VolumeRef fixed = AddDisk(QStringLiteral("Fixed"), QStringLiteral("/dev/sda"), 1 << 30);
    AddVolume(fixed, QStringLiteral("Data"), 2048, 4096);
    CreateImageWindow w(app);
    w.show();
    w.ResetPage();
    QTreeWidget *tree = w.DriveTreeWidget;
    QTreeWidgetItem *aimed = Row(w, QStringLiteral("Data"));
    QTreeWidgetItem *pulled = Row(w, QStringLiteral("Card A"));
    ASSERT_TRUE(aimed && pulled);
    const QPoint at = tree->visualItemRect(aimed).center();
    QWidget *viewport = tree->viewport();
    const QPointF local(at);
    QEnterEvent enter(local, local, viewport->mapToGlobal(local));
    QApplication::sendEvent(viewport, &enter);

    w.OnWidgetDisable();
    g_DeviceList.Clear(true);
    const VolumeRef fixedAgain = AddDisk(QStringLiteral("Fixed"), QStringLiteral("/dev/sda"), 1 << 30);
    AddVolume(fixedAgain, QStringLiteral("Data"), 2048, 4096);
    w.OnLoadingDrive();
    EXPECT_EQ(tree->itemAt(at), aimed);
    EXPECT_EQ(tree->topLevelItem(0), pulled);
    EXPECT_FALSE(pulled->flags() & Qt::ItemIsEnabled);
    testsupport::ClickAt(viewport, tree->visualItemRect(pulled).center());
    EXPECT_FALSE(w.Current());
    testsupport::ClickAt(viewport, at);
    ASSERT_TRUE(w.Current());
    EXPECT_EQ(w.Current()->StartSector, 2048u);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(viewport, &leave);
    QCoreApplication::processEvents();
    EXPECT_EQ(Row(w, QStringLiteral("Card A")), nullptr);
    EXPECT_TRUE(aimed->isSelected());
    EXPECT_EQ(w.Current()->StartSector, 2048u);
}

// At the windows' usual 850 x 600 the description under "Create Image" shows
// whole: its label is as high as its wrapped text (two lines in the
// program's look, three in a wider font), in the source window and in the
// progress window alike.
TEST_F(ImagingWindows, TheDescriptionFitsItsLabelAt850By600)
{
    AddDisk(QStringLiteral("Fixed"), QStringLiteral("/dev/sda"), 1 << 30);
    CreateImageWindow w(app);
    w.resize(850, 600);
    w.show();
    w.ResetPage();
    for (QMainWindow *window : std::initializer_list<QMainWindow *>{&w, w.ProgressWindow()}) {
        SCOPED_TRACE(window->metaObject()->className());
        window->resize(850, 600);
        window->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(window->size(), QSize(850, 600));
        auto *label = window->findChild<QLabel *>(QStringLiteral("TopDescLabel"));
        ASSERT_NE(label, nullptr);
        const int needed = label->heightForWidth(label->width());
        EXPECT_LE(needed, label->height());
        window->hide();
    }
}

TEST_F(ImagingWindows, AVolumeOfA4KDiskIsCopiedIn512ByteSectors)
{
    // The partition walk counts a 4096-byte-sector disk's volume in its own
    // sectors; the copy counts 512-byte units.
    const VolumeRef disk = AddDisk(QStringLiteral("Big"), QStringLiteral("/dev/sdc"), quint64(1) << 30);
    disk->SectorSize = 4096;
    const VolumeRef volume = AddVolume(disk, QStringLiteral("Photos"), 256, 1024);
    volume->SectorSize = 4096;
    CreateImageWindow w(app);
    w.show();
    w.ResetPage();
    ASSERT_EQ(w.DriveTreeWidget->topLevelItemCount(), 1);
    QTreeWidgetItem *top = w.DriveTreeWidget->topLevelItem(0);
    w.GetDriveForRecovery(top->child(0), 0);
    EXPECT_EQ(w.Current(), volume);
    EXPECT_EQ(app.ScanRange[0], 256u * 8);
    EXPECT_EQ(app.ScanRange[1], (256u + 1024) * 8);
    w.GetDriveForRecovery(top, 0);
    EXPECT_EQ(app.ScanRange[1], (quint64(1) << 30) / 512);
}

TEST_F(ImagingWindows, EncryptedVolumesAreUnlockedThroughThePrompt)
{
    const VolumeRef disk = AddDisk(QStringLiteral("Laptop"), QStringLiteral("/dev/sdc"), 1 << 30);
    const VolumeRef locked = AddVolume(disk, QStringLiteral("Secret"), 2048, 4096);
    locked->CoreStorage = true;
    locked->CoreStorageUuid = QStringLiteral("0b7e5f0e-2d8c-4c55-9d55-3a0e3c2f9a11");
    FakeVolumeUnlocker unlocker;
    unlocker.answer = VolumeUnlocker::Result::WrongPassword;
    CreateImageWindow w(app);
    w.SetVolumeUnlocker(&unlocker);
    w.show();
    w.ResetPage();

    // The disk that carries it cannot be imaged as a whole.
    w.GetDriveForRecovery(Row(w, QStringLiteral("Laptop")), 0);
    EXPECT_FALSE(w.ContinueButton->isEnabled());

    ModalWatcher watcher;
    watcher.onDialog = [](QDialog *d) {
        auto *dialog = qobject_cast<EFSPasswordDlg *>(d);
        ASSERT_NE(dialog, nullptr);
        dialog->PasswordLineEdit->setText(QStringLiteral("it's \"mine\""));
        dialog->UnlockButton->click();
    };
    w.GetDriveForRecovery(Row(w, QStringLiteral("Secret")), 0);
    ASSERT_EQ(unlocker.calls.size(), 1);
    EXPECT_EQ(unlocker.calls[0].uuid, locked->CoreStorageUuid);
    EXPECT_EQ(unlocker.calls[0].passphrase, QByteArray("it's \"mine\""));
    EXPECT_TRUE(WaitFor([&] { return !watcher.texts.isEmpty(); }));
    EXPECT_EQ(watcher.texts.value(0),
              QStringLiteral("\nThe password entered might be wrong. Logical Volume failed to unlock."));
    EXPECT_EQ(w.Current(), nullptr);
    EXPECT_FALSE(w.ContinueButton->isEnabled());
}

// A card with unreadable sectors between its files is imaged through the
// windows; the drive window then opens the image, and the image scans to
// the same finds as the card.
TEST_F(ImagingWindows, ACardImagedThroughTheWindowsOpensInTheDriveWindowAndScansAlike)
{
    ASSERT_TRUE(HeaderFile::LoadLists(app.Store(), QStringLiteral(PHOTO_BUILD_SHARE_DIR "/HeaderFile.cfg"), QString()));
    const QByteArray card = fixtureBytes(QStringLiteral("raw_media.img"));
    ASSERT_FALSE(card.isEmpty());
    const quint64 sectors = quint64(card.size()) / 512;
    auto overlay = std::make_shared<OverlaySource>(CurrentSectorSource());
    overlay->fake.SetImage(kCard, card);
    // Unreadable sectors where no file lies: every wholly zero sector but the first few.
    QList<quint64> bad;
    for (quint64 s = 1; s < sectors && bad.size() < 5; s += 7)
        if (card.mid(qsizetype(s * 512), 512) == QByteArray(512, '\0')) {
            bad << s;
            overlay->fake.AddUnreadable(kCard, s * 512, 512);
        }
    ASSERT_FALSE(bad.isEmpty());
    ScopedSectorSource scoped(overlay);

    QTemporaryDir dir;
    const QString imagePath = dir.filePath(QStringLiteral("card"));
    const VolumeRef disk = AddDisk(QStringLiteral("CARD"), kCard, quint64(card.size()), true);
    app.RecoveryWindow = new PhotoRecoveryWindow(nullptr);
    CreateImageWindow w(app);
    w.SaveDialog = [&](QWidget *, const QString &caption, const QString &proposed) {
        EXPECT_EQ(caption, QStringLiteral("Creating Media Image to Save"));
        EXPECT_TRUE(QFileInfo(proposed).fileName().startsWith(QStringLiteral("CARD, ")));
        return imagePath; // ".dmg" is added
    };
    w.show();
    w.ResetPage();
    w.GetDriveForRecovery(Row(w, QStringLiteral("CARD")), 0);
    ModalWatcher watcher;
    w.OnContinue();
    ASSERT_TRUE(WaitFor([&] { return !watcher.texts.isEmpty(); }, 60000));
    // The unreadable sectors are told, not passed over as a clean copy.
    EXPECT_EQ(watcher.texts.value(0), QStringLiteral("Image created, with unreadable sectors, and saved at"));
    EXPECT_EQ(watcher.informative.value(0),
              imagePath + QStringLiteral(".dmg\n")
                  + (bad.size() == 1 ? QStringLiteral("1 sector could not be read and is stored as zeros.")
                                     : QStringLiteral("%1 sectors could not be read and are stored as zeros.")
                                           .arg(bad.size())));
    EXPECT_FALSE(app.ImagingInProgress);
    EXPECT_FALSE(w.ProgressWindow()->isVisible());

    // The image: the card with zeros where it failed, then the trailer.
    QFile file(imagePath + QStringLiteral(".dmg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_EQ(bytes.size(), card.size() + 516);
    EXPECT_TRUE(bytes.left(card.size()) == card); // the failed sectors were zeros already
    IMAGETRAILER t;
    ASSERT_TRUE(IMAGETRAILER::Decode(bytes.right(516), &t));
    EXPECT_EQ(t.UnitCount, sectors);
    EXPECT_EQ(t.ImageType, quint32(MediaKindCode::ImageRemovableDisk));
    EXPECT_EQ(w.ProgressWindow()->ImagingThread().LastResult().BadSectors, bad);
    EXPECT_EQ(w.ProgressWindow()->RoundProgress->Value(), 6694.0);

    // The drive window took over with the image opened and selected.
    ASSERT_TRUE(app.RecoveryWindow->isVisible());
    ASSERT_NE(app.RecoveryWindow->SelectedDrive, nullptr);
    EXPECT_EQ(app.RecoveryWindow->SelectedDrive->DevicePath, imagePath + QStringLiteral(".dmg"));
    EXPECT_TRUE(app.RecoveryWindow->SelectedDrive->IsImage());

    const std::vector<Find> fromCard = RawScanFinds(kCard, sectors);
    const std::vector<Find> fromImage = RawScanFinds(imagePath + QStringLiteral(".dmg"), sectors);
    EXPECT_FALSE(fromCard.empty());
    EXPECT_TRUE(fromCard == fromImage);
}

// Stop asks first: No lets the copy go on, Yes ends it, and what was
// copied stays as an image with its trailer, which the box names.
TEST_F(ImagingWindows, StopAsksFirstAndAYesLeavesThePartialImage)
{
    // Reads past the first block wait while held, so the run is mid-copy
    // while the question is answered.
    class HeldSource : public SectorSource
    {
    public:
        qint64 ReadAt(const QString &path, quint64 offset, void *buffer, size_t count) override
        {
            if (path == kCard && offset >= ImageCopier::BlockBytes) {
                waiting = true;
                while (hold)
                    QThread::msleep(2);
            }
            return fake.ReadAt(path, offset, buffer, count);
        }
        FakeSectorSource fake;
        std::atomic<bool> hold{true};
        std::atomic<bool> waiting{false};
    };
    auto held = std::make_shared<HeldSource>();
    const quint64 bytes = 4 * ImageCopier::BlockBytes;
    held->fake.SetImage(kCard, QByteArray(qsizetype(bytes), 'x'));
    ScopedSectorSource scoped(held);
    AddDisk(QStringLiteral("CARD"), kCard, bytes, true);
    app.RecoveryWindow = new PhotoRecoveryWindow(nullptr);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("part.dmg"));
    CreateImageWindow w(app);
    w.SaveDialog = [&](QWidget *, const QString &, const QString &) { return path; };
    w.show();
    w.ResetPage();
    w.GetDriveForRecovery(Row(w, QStringLiteral("CARD")), 0);

    // Every box recorded; the stop question answered from `answers`, any
    // other box with its first button.
    QStringList texts, informative;
    QList<QMessageBox::StandardButton> answers;
    QTimer poll;
    QPointer<QWidget> last;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box == last)
            return;
        last = box;
        texts << box->text();
        informative << box->informativeText();
        if (box->text().contains(QStringLiteral("cannot be resumed")) && !answers.isEmpty())
            box->button(answers.takeFirst())->click();
        else
            box->buttons().value(0)->click();
    });
    poll.start(5);
    w.OnContinue();
    ASSERT_TRUE(WaitFor([&] { return held->waiting.load(); }));
    ImageCreatingWindow *progress = w.ProgressWindow();
    ASSERT_TRUE(progress->StopButton->isEnabled());
    answers = {QMessageBox::No};
    progress->StopButton->click();
    EXPECT_FALSE(app.AbortRequested.load());
    EXPECT_TRUE(app.ImagingInProgress.load());
    answers = {QMessageBox::Yes};
    progress->StopButton->click();
    EXPECT_TRUE(app.AbortRequested.load());
    held->hold = false;
    ASSERT_TRUE(WaitFor([&] { return texts.size() >= 3; })) << qPrintable(texts.join(QLatin1Char('|')));
    poll.stop();
    EXPECT_EQ(texts.mid(0, 2), QStringList({QStringLiteral("Imaging cannot be resumed from the current stage."),
                                            QStringLiteral("Imaging cannot be resumed from the current stage.")}));
    EXPECT_EQ(informative.value(0), QStringLiteral("Do you want to abort the Imaging?"));
    EXPECT_EQ(texts.value(2), QStringLiteral("\nImaging aborted. Partial image saved at"));
    EXPECT_EQ(informative.value(2), path);
    EXPECT_FALSE(app.ImagingInProgress.load());

    // The partial image: whole blocks copied before the stop, then a trailer
    // that counts them.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray image = file.readAll();
    ASSERT_GT(image.size(), 516);
    IMAGETRAILER t;
    ASSERT_TRUE(IMAGETRAILER::Decode(image.right(516), &t));
    EXPECT_GT(t.UnitCount, 0u);
    EXPECT_LT(t.UnitCount, bytes / 512);
    EXPECT_EQ(quint64(image.size()), t.UnitCount * 512 + 516);
    EXPECT_TRUE(image.left(image.size() - 516) == QByteArray(image.size() - 516, 'x'));
}

// The save dialog proposes its name in the home folder, not in the working
// folder, and then in the folder the user chose last.
TEST_F(ImagingWindows, TheSaveDialogStartsAtHomeThenWhereTheUserChoseLast)
{
    auto fake = std::make_shared<FakeSectorSource>();
    fake->SetImage(kCard, QByteArray(64 * 512, 'x'));
    ScopedSectorSource scoped(fake);
    AddDisk(QStringLiteral("CARD"), kCard, 64 * 512, true);
    SaveFolder::Forget();
    QTemporaryDir workingFolder;
    const QString startedIn = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(workingFolder.path()));
    QTemporaryDir chosen;
    ASSERT_TRUE(QDir(chosen.path()).mkdir(QStringLiteral("taken.dmg"))); // a folder: refused
    CreateImageWindow w(app);
    QStringList proposals;
    QString answer;
    w.SaveDialog = [&](QWidget *, const QString &, const QString &proposed) {
        proposals << proposed;
        return answer;
    };
    w.show();
    w.ResetPage();
    w.GetDriveForRecovery(Row(w, QStringLiteral("CARD")), 0);
    ModalWatcher watcher;
    w.OnContinue(); // cancelled
    answer = chosen.filePath(QStringLiteral("taken.dmg"));
    w.OnContinue();
    answer.clear();
    w.OnContinue();
    QDir::setCurrent(startedIn);
    SaveFolder::Forget();
    ASSERT_EQ(proposals.size(), 3);
    EXPECT_EQ(QFileInfo(proposals[0]).absolutePath(), QDir::homePath());
    EXPECT_TRUE(QFileInfo(proposals[0]).fileName().startsWith(QStringLiteral("CARD, ")));
    EXPECT_EQ(QFileInfo(proposals[2]).absolutePath(), chosen.path());
    EXPECT_EQ(watcher.texts, QStringList({QStringLiteral("The destination cannot be used.")}));
}

// A source that is an image file whose file system is mounted from a loop
// device over it: Continue into that file system is refused with the same
// words as a recovery into it, and nothing is written. (The platform tells
// where the file and the folder lie; the box is drawn as the user sees it,
// into PHOTO_SCREENSHOT_DIR when that is set.)
TEST_F(ImagingWindows, AnImageFileIsNotImagedIntoAFileSystemInsideIt)
{
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("disk.dmg"));
    const QString mounted = dir.filePath(QStringLiteral("in"));
    ASSERT_TRUE(QDir().mkpath(mounted));
    auto fake = std::make_shared<FakeSectorSource>();
    fake->SetImage(image, QByteArray(64 * 512, 'x'));
    ScopedSectorSource scoped(fake);
    AddDisk(QStringLiteral("disk.dmg"), image, 64 * 512);
    auto fs = std::make_shared<FakeDestinationFs>();
    fs->SetFreeBytes(quint64(1) << 30);
    DestinationFs::Location file = FakeDestinationFs::Place(40, 40, 0, 0, false);
    file.File = {40, 1234};
    fs->SetLocation(image, file);
    DestinationFs::Location inside = FakeDestinationFs::Place(41, 41, 0, 0, false); // from /dev/loop0
    inside.Stacked = true;
    inside.BackingFiles << file.File;
    fs->SetLocation(mounted, inside);
    const std::shared_ptr<DestinationFs> before = CurrentDestinationFs();
    SetDestinationFs(fs);

    CreateImageWindow w(app);
    w.SaveDialog = [&](QWidget *, const QString &, const QString &) { return mounted + QStringLiteral("/copy"); };
    w.show();
    w.ResetPage();
    w.GetDriveForRecovery(Row(w, QStringLiteral("disk.dmg")), 0);
    QStringList texts, informative;
    bool drawn = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        texts << box->text();
        informative << box->informativeText();
        const QPixmap picture = box->grab();
        drawn = !picture.isNull();
        const QString shots = qEnvironmentVariable("PHOTO_SCREENSHOT_DIR");
        if (!shots.isEmpty() && QDir().mkpath(shots))
            picture.save(shots + QStringLiteral("/imaging_refused_inside_image.png"));
        box->done(QMessageBox::Ok);
    });
    poll.start();
    w.OnContinue();
    poll.stop();
    SetDestinationFs(before);

    EXPECT_EQ(texts, QStringList{QStringLiteral("Source and destination volume are same.")});
    EXPECT_EQ(informative,
              QStringList{QStringLiteral("This will lead to data loss. Please select another location as destination.")});
    EXPECT_TRUE(drawn);
    EXPECT_FALSE(QFileInfo::exists(mounted + QStringLiteral("/copy.dmg")));
    EXPECT_FALSE(w.ProgressWindow()->isVisible());
    EXPECT_FALSE(app.ImagingInProgress);
}

TEST_F(ImagingWindows, TheProgressWindowShowsTheRunAndAFailureTakesTheUserBack)
{
    auto fake = std::make_shared<FakeSectorSource>();
    fake->SetImage(kCard, QByteArray(64 * 512, 'x'));
    ScopedSectorSource scoped(fake);
    AddDisk(QStringLiteral("CARD"), kCard, 64 * 512, true);
    CreateImageWindow w(app);
    QTemporaryDir dir;
    // A folder that does not exist: the file cannot be created.
    w.SaveDialog = [&](QWidget *, const QString &, const QString &) { return dir.filePath("gone/x.dmg"); };
    w.show();
    w.ResetPage();
    w.GetDriveForRecovery(Row(w, QStringLiteral("CARD")), 0);
    ModalWatcher watcher;
    w.OnContinue();
    ASSERT_TRUE(WaitFor([&] { return !watcher.texts.isEmpty(); }));
    EXPECT_EQ(watcher.texts.value(0), QStringLiteral("\nThe image could not be created."));
    EXPECT_FALSE(app.ImagingInProgress);
    EXPECT_TRUE(WaitFor([&] { return w.isVisible(); }));
    EXPECT_TRUE(g_DeviceList.Records().size() == 1); // no image record
    EXPECT_EQ(w.ProgressWindow()->DriveTypeLabel1->text(), QStringLiteral("Removable Disk"));
}
