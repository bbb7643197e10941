// The resume window: it is the start window's Resume Recovery window, lists
// the saved scans of the settings that still exist, shows a chosen scan's
// details, refuses a damaged one, and switches the file groups.

#include "app/ResumeRecoveryWindow.h"

#include "ModalWatcher.h"
#include "RecordingResultsLink.h"
#include "ResumeTestImages.h"
#include "UserInput.h"
#include "WaitFor.h"

#include "app/DeviceReloadThread.h"
#include "app/ResumeDetailsText.h"
#include "app/ResumeListRows.h"
#include "app/ResumeSourceLists.h"
#include "app/settings/AdvanceSettingsDlg.h"
#include "device/DeviceList.h"
#include "device/DeviceLoadService.h"
#include "formats/USERHEADER.h"
#include "platform/fake/FakeUrlOpener.h"
#include "recover/ScanInfoWriter.h"
#include "results/model/ResultStore.h"
#include "results/model/TREEITEM.h"
#include "results/window/ScanResults.h"
#include "results/window/GlobalApp.h"
#include "widgets/AppServices.h"
#include "widgets/TaskWindow.h"
#include "widgets/WindowRegistry.h"
#include "widgets/ShippedFiles.h"

#include <QCheckBox>
#include <QLabel>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QFontMetricsF>
#include <QTreeWidget>
#include <QApplication>
#include <QScrollBar>
#include <QToolBar>
#include <QWheelEvent>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

using testsupport::ClickRow;
using testsupport::PressKey;

namespace {

class ResumeWindow : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QSettings settings{QStringLiteral("Vantrel"), QStringLiteral("VantrelPelorixPhotoRecoveryInfo")};
    QStringList kept;
    QVariant keptImages;

    void SetUp() override
    {
        kept = ResumeListRows::SettingsPaths(settings, QStringLiteral("SaveScanInformation"));
        settings.remove(QStringLiteral("SaveScanInformation"));
        keptImages = settings.value(QStringLiteral("Imaging/size"));
        settings.beginGroup(QStringLiteral("Imaging"));
        const bool noImages = settings.childKeys().isEmpty() && settings.childGroups().isEmpty();
        settings.endGroup();
        if (!noImages)
            GTEST_SKIP() << "the settings list disk images; the lists would start with them";
    }
    void TearDown() override
    {
        settings.remove(QStringLiteral("Imaging"));
        settings.remove(QStringLiteral("SaveScanInformation"));
        for (const QString &p : kept)
            ScanResults::AddSavedScanToSettings(p);
    }

    // A saved scan of a disk named source, or (image not empty) of that
    // disk image.
    QString Scan(const char *name, const QString &source, const QString &image = QString())
    {
        VOLUMEINFO v;
        v.FsClass = FsClassCode::HfsPlusOrNone;
        v.SetDisplayName(source);
        if (!image.isEmpty()) {
            v.MediaKind = MediaKindCode::ImageFixedDisk;
            v.SetDevicePath(image);
        }
        return ScanOf(name, v);
    }
    // A saved scan of the source v.
    QString ScanOf(const char *name, const VOLUMEINFO &v)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        ResultStore store;
        tagNTDIR r;
        r.Id = 2;
        r.Flags = EntryFlags::Folder;
        QString n = QStringLiteral("root");
        auto *item = new TREEITEM(&r, n);
        store.ItemHash.insert(r.Id, item);
        store.EntryIdList << r.Id;
        EXPECT_TRUE(ScanInfoWriter::Write(path, &v, ScanReaderState(), store).Ok);
        return path;
    }
};

} // namespace

TEST_F(ResumeWindow, IsTheResumeRecoveryWindowOfTheStartWindow)
{
    ASSERT_TRUE(WindowRegistry::Has(WindowSlot::ResumeRecovery));
    std::unique_ptr<QWidget> w(WindowRegistry::Create(WindowSlot::ResumeRecovery, nullptr));
    EXPECT_NE(qobject_cast<ResumeRecoveryWindow *>(w.get()), nullptr);
}

TEST_F(ResumeWindow, ListsUsableScansAndContinuesWithTheChosenOne)
{
    const QString good = Scan("good", QStringLiteral("NIKON D750"));
    const QString cut = Scan("cut", QStringLiteral("Old Disk"));
    QFile(cut).resize(200);
    ScanResults::AddSavedScanToSettings(good);
    ScanResults::AddSavedScanToSettings(cut);
    ScanResults::AddSavedScanToSettings(dir.filePath(QStringLiteral("gone")));
    ResumeRecoveryWindow w;
    w.ResetPage();
    // Neither the missing nor the damaged file is offered; the one that is
    // stands chosen, and Continue takes it.
    ASSERT_EQ(w.SavedScanTree->topLevelItemCount(), 1);
    QTreeWidgetItem *row = w.SavedScanTree->topLevelItem(0);
    EXPECT_TRUE(row->isSelected());
    EXPECT_TRUE(w.ContinueButton->isEnabled());
    EXPECT_TRUE(w.ScanButton->isEnabled());

    w.OnSaveScanClicked(row, 0);
    EXPECT_TRUE(w.ContinueButton->isEnabled());
    EXPECT_TRUE(w.InformationTextEdit->toPlainText().contains(QStringLiteral("NIKON D750")))
        << w.InformationTextEdit->toPlainText().toStdString();
    EXPECT_EQ(w.SelectedKind, int(ResumeRecoveryWindow::KindSavedScan));
    EXPECT_EQ(w.SelectedPath, good);
    EXPECT_FALSE(w.CheckScanInfoFile(cut));
    EXPECT_TRUE(w.CheckScanInfoFile(good));

    // Continue: the device list is read again; the scan's disk is not
    // among the machine's disks, so the user is asked to connect it and no
    // results window opens.
    RecordingResultsLink link;
    ModalWatcher watcher;
    DeviceReloadThread::SetSettleDelay(0);
    w.show();
    w.ContinueButton->click();
    ASSERT_TRUE(testsupport::WaitFor([&] { return !watcher.texts.isEmpty(); }));
    EXPECT_TRUE(watcher.texts.first().contains(QStringLiteral("connect the media")))
        << watcher.texts.first().toStdString();
    EXPECT_TRUE(watcher.informative.first().contains(QStringLiteral("NIKON D750")))
        << watcher.informative.first().toStdString();
    EXPECT_EQ(link.windowsMade, 0);
    EXPECT_TRUE(w.isVisible());
    DeviceReloadThread::SetSettleDelay(2000);
}

// Continue with a saved scan of a disk image that is still there: a new
// results window takes the scan up, in place of this window. Without the
// image, the user is asked for it instead.
TEST_F(ResumeWindow, ContinueResumesTheChosenScanInANewResultsWindow)
{
    const QString image = ResumeTestImages::SmallImage(dir.filePath(QStringLiteral("card.dmg")),
                                                       MediaKindCode::ImageFixedDisk);
    const QString saved = Scan("of-image", QStringLiteral("card"), image);
    ScanResults::AddSavedScanToSettings(saved);
    DeviceReloadThread::SetSettleDelay(0);
    for (const bool imageThere : {true, false}) {
        SCOPED_TRACE(imageThere ? "image there" : "image gone");
        if (!imageThere) {
            ASSERT_TRUE(QFile::rename(image, image + QStringLiteral(".moved")));
        }
        RecordingResultsLink link;
        ModalWatcher watcher;
        ResumeRecoveryWindow w;
        w.ResetPage();
        ASSERT_EQ(w.SavedScanTree->topLevelItemCount(), 1);
        QTreeWidgetItem *row = w.SavedScanTree->topLevelItem(0);
        row->setSelected(true);
        w.OnSaveScanClicked(row, 0);
        w.show();
        ASSERT_TRUE(w.ContinueButton->isEnabled());
        w.ContinueButton->click();
        if (imageThere) {
            ASSERT_TRUE(testsupport::WaitFor(
                [&] { return link.calls.contains(QStringLiteral("StartResumeRecovery ") + saved); }, 20000));
            EXPECT_EQ(link.calls, QStringList({QStringLiteral("Recreate"), QStringLiteral("ResetScanView"),
                                               QStringLiteral("StartResumeRecovery ") + saved}));
            EXPECT_EQ(link.windowsMade, 1);
            EXPECT_FALSE(w.isVisible());
            EXPECT_TRUE(watcher.texts.isEmpty());
        } else {
            ASSERT_TRUE(testsupport::WaitFor([&] { return !watcher.texts.isEmpty(); }));
            EXPECT_TRUE(watcher.texts.first().contains(QStringLiteral("connect the media")));
            EXPECT_EQ(link.windowsMade, 0);
        }
    }
    DeviceReloadThread::SetSettleDelay(2000);
}

namespace {

// A device load whose builds wait until the test lets them go (a slow disk
// holds the list up); at most a minute, should a test fail.
class HeldDeviceLoad : public DeviceLoadService
{
public:
    void Build() override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_open; });
    }
    void LetGo()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

} // namespace

namespace {

// Lets a held load go at the end of its scope, before the window (declared
// earlier) is destroyed: a loader that goes away waits for its build.
struct LetGoAtEnd
{
    HeldDeviceLoad &load;
    ~LetGoAtEnd() { load.LetGo(); }
};

QTreeWidgetItem *RowOf(QTreeWidget *tree, const QString &path)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(ResumeRecoveryWindow::ColPath) == path)
            return tree->topLevelItem(i);
    return nullptr;
}

} // namespace

// Back from a results window the disks are listed again, and a slow disk
// holds that load up: the lists are read at once, every control stays in
// use, and a row chosen meanwhile stays chosen when the load ends.
TEST_F(ResumeWindow, ALoadOfTheDisksHoldsNeitherTheControlsNorTheChoice)
{
    const QString image = ResumeTestImages::SmallImage(dir.filePath(QStringLiteral("volume.dmg")),
                                                       MediaKindCode::ImageVolume);
    ResumeTestImages::WriteSettingsArray(settings, QStringLiteral("Imaging"), {image});
    const QString first = Scan("first", QStringLiteral("NIKON D750"));
    const QString second = Scan("second", QStringLiteral("EOS 80D"));
    ScanResults::AddSavedScanToSettings(first);
    ScanResults::AddSavedScanToSettings(second);
    DeviceReloadThread::SetSettleDelay(0);
    HeldDeviceLoad devices;
    AppServices::SetDevices(&devices);
    {
        ModalWatcher watcher;
        ResumeRecoveryWindow w;
        LetGoAtEnd release{devices};
        w.OnThisPage();
        ASSERT_TRUE(testsupport::WaitFor([&] { return w.ProgressLabel->isVisible(); }));
        EXPECT_EQ(w.SelectedKind, int(ResumeRecoveryWindow::KindVolumeImage));
        for (QPushButton *b : {w.BackButton, w.ScanButton, w.ContinueButton, w.PreferencesButton, w.AddButton,
                               w.DefaultButton, w.AdvanceSettingsButton})
            EXPECT_TRUE(b->isEnabled()) << qPrintable(b->toolTip() + b->text());

        w.SavedScanGroupButton->click();
        QTreeWidgetItem *row = RowOf(w.SavedScanTree, second);
        ASSERT_NE(row, nullptr);
        ClickRow(w.SavedScanTree, row);
        EXPECT_EQ(w.SelectedPath, second);
        EXPECT_TRUE(w.ContinueButton->isEnabled());

        devices.LetGo();
        ASSERT_TRUE(testsupport::WaitFor([&] { return !w.ProgressLabel->isVisible(); }));
        EXPECT_EQ(w.SelectedKind, int(ResumeRecoveryWindow::KindSavedScan));
        EXPECT_EQ(w.SelectedPath, second);
        EXPECT_TRUE(row->isSelected());
        EXPECT_TRUE(w.InformationTextEdit->toPlainText().contains(QStringLiteral("EOS 80D")))
            << qPrintable(w.InformationTextEdit->toPlainText());
        EXPECT_TRUE(w.ContinueButton->isEnabled());
        EXPECT_TRUE(watcher.texts.isEmpty()) << qPrintable(watcher.texts.join('|'));
    }
    AppServices::SetDevices(nullptr);
    DeviceReloadThread::SetSettleDelay(2000);
}

// While that load is held up, Scan scans a chosen image at once; Continue
// on a saved scan waits for the fresh list alone (Back stays in use), and
// resumes once it is in.
TEST_F(ResumeWindow, DuringALoadOfTheDisksOnlyAResumeWaitsForIt)
{
    const QString volume = ResumeTestImages::SmallImage(dir.filePath(QStringLiteral("volume.dmg")),
                                                        MediaKindCode::ImageVolume);
    const QString card = ResumeTestImages::SmallImage(dir.filePath(QStringLiteral("card.dmg")),
                                                      MediaKindCode::ImageFixedDisk);
    ResumeTestImages::WriteSettingsArray(settings, QStringLiteral("Imaging"), {volume});
    const QString saved = Scan("of-card", QStringLiteral("card"), card);
    ScanResults::AddSavedScanToSettings(saved);
    GlobalApp &app = GlobalApp::Instance();
    const auto keptHeaders = app.CheckedHeaderList;
    auto photo = std::make_shared<USERHEADER>();
    photo->TypeId = 1;
    photo->Group = HeaderGroup::Photo;
    photo->Enabled = 1;
    app.CheckedHeaderList = {photo};
    DeviceReloadThread::SetSettleDelay(0);
    for (const bool image : {true, false}) {
        SCOPED_TRACE(image ? "a scan of an image" : "a resume");
        HeldDeviceLoad devices;
        AppServices::SetDevices(&devices);
        {
            RecordingResultsLink link;
            ModalWatcher watcher;
            ResumeRecoveryWindow w;
            LetGoAtEnd release{devices};
            w.OnThisPage();
            ASSERT_TRUE(testsupport::WaitFor([&] { return w.ProgressLabel->isVisible(); }));
            if (image) {
                ASSERT_EQ(w.SelectedPath, volume);
                ASSERT_TRUE(w.ScanButton->isEnabled());
                w.ScanButton->click();
                EXPECT_TRUE(!link.calls.isEmpty() && link.calls.last().startsWith(QStringLiteral("StartScanOnVolume")))
                    << qPrintable(link.calls.join('|'));
                EXPECT_FALSE(w.isVisible());
            } else {
                w.SavedScanGroupButton->click();
                ASSERT_EQ(w.SelectedPath, saved);
                ASSERT_TRUE(w.ContinueButton->isEnabled());
                w.ContinueButton->click();
                testsupport::WaitFor([] { return false; }, 300);
                EXPECT_EQ(link.windowsMade, 0) << qPrintable(link.calls.join('|'));
                EXPECT_TRUE(w.isVisible());
                EXPECT_TRUE(w.BackButton->isEnabled());
                EXPECT_TRUE(w.PreferencesButton->isEnabled());
                devices.LetGo();
                EXPECT_TRUE(testsupport::WaitFor(
                    [&] { return link.calls.contains(QStringLiteral("StartResumeRecovery ") + saved); }))
                    << qPrintable(link.calls.join('|'));
                EXPECT_FALSE(w.isVisible());
            }
            EXPECT_TRUE(watcher.texts.isEmpty()) << qPrintable(watcher.texts.join('|'));
        }
        AppServices::SetDevices(nullptr);
    }
    app.CheckedHeaderList = keptHeaders;
    DeviceReloadThread::SetSettleDelay(2000);
}

// Back leaves at once, also while a load of the disks is held up by a slow
// disk and a resume waits for it: the resume is given up, and the disks are
// listed afresh behind the start window. A visit begun before those loads
// end is neither cut short nor greyed by them.
TEST_F(ResumeWindow, BackLeavesAtOnceWhileTheDisksAreRead)
{
    const QString image = ResumeTestImages::SmallImage(dir.filePath(QStringLiteral("volume.dmg")),
                                                       MediaKindCode::ImageVolume);
    ResumeTestImages::WriteSettingsArray(settings, QStringLiteral("Imaging"), {image});
    const QString saved = Scan("of-card", QStringLiteral("EOS 80D"));
    ScanResults::AddSavedScanToSettings(saved);
    DeviceReloadThread::SetSettleDelay(0);
    HeldDeviceLoad devices;
    AppServices::SetDevices(&devices);
    {
        RecordingResultsLink link;
        ModalWatcher watcher;
        ResumeRecoveryWindow w;
        LetGoAtEnd release{devices};
        int wentBack = 0;
        QObject::connect(&w, &TaskWindow::OnGoBack, &w, [&] { ++wentBack; });
        w.OnThisPage();
        ASSERT_TRUE(testsupport::WaitFor([&] { return w.ProgressLabel->isVisible(); }));
        w.SavedScanGroupButton->click();
        ASSERT_EQ(w.SelectedPath, saved);
        w.ContinueButton->click();
        ASSERT_TRUE(w.BackButton->isEnabled());
        w.BackButton->click();
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(wentBack, 1);

        // In again while both loads are still held, then the loads end.
        w.ResetPage();
        w.show();
        devices.LetGo();
        testsupport::WaitFor([] { return false; }, 500);
        EXPECT_TRUE(testsupport::WaitFor([&] { return !w.ProgressLabel->isVisible(); }));
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(wentBack, 1);
        for (QPushButton *b : {w.BackButton, w.PreferencesButton, w.AddButton, w.DefaultButton})
            EXPECT_TRUE(b->isEnabled()) << qPrintable(b->toolTip() + b->text());
        EXPECT_EQ(w.SavedScanTree->selectionMode(), QAbstractItemView::SingleSelection);
        EXPECT_EQ(link.windowsMade, 0) << "the resume given up went ahead";
        EXPECT_TRUE(watcher.texts.isEmpty()) << qPrintable(watcher.texts.join('|'));
    }
    AppServices::SetDevices(nullptr);
    DeviceReloadThread::SetSettleDelay(2000);
}

// The details' labels are lined up for the language of the user interface.
TEST_F(ResumeWindow, DetailsLineUpForTheLanguageOfTheInterface)
{
    const QString good = Scan("good", QStringLiteral("NIKON D750"));
    ScanResults::AddSavedScanToSettings(good);
    using D = ResumeDetailsText;
    bool *flags = GlobalApp::Instance().LanguageFlags;
    for (const auto language : {D::Language::Other, D::Language::French}) {
        flags[1] = language == D::Language::French;
        ResumeRecoveryWindow w;
        w.ResetPage();
        ASSERT_EQ(w.SavedScanTree->topLevelItemCount(), 1);
        QTreeWidgetItem *row = w.SavedScanTree->topLevelItem(0);
        row->setSelected(true);
        w.OnSaveScanClicked(row, 0);
        const QString label = D::LabelText(D::Label::ScanDate);
        const QString text = w.InformationTextEdit->toPlainText();
        const qsizetype at = text.indexOf(label);
        ASSERT_GE(at, 0) << text.toStdString();
        const QString after = text.mid(at + label.size());
        const QString spacing = D::Spacing(D::Label::ScanDate, language);
        EXPECT_TRUE(after.startsWith(spacing)) << text.toStdString();
        EXPECT_FALSE(after.mid(spacing.size(), 1).trimmed().isEmpty()) << text.toStdString();
    }
    flags[1] = false;
}

TEST_F(ResumeWindow, FileGroupBoxesSwitchTheirHeaderRecords)
{
    GlobalApp &app = GlobalApp::Instance();
    app.HeaderList.clear();
    app.CheckedHeaderList.clear();
    // A type may have more than one signature row (the last row here).
    for (auto [type, group] :
         {std::pair{1, HeaderGroup::Photo}, std::pair{2, HeaderGroup::Audio}, std::pair{1, HeaderGroup::Photo}}) {
        auto h = std::make_shared<USERHEADER>();
        h->TypeId = quint8(type);
        h->Group = group;
        h->Enabled = 1;
        app.HeaderList << h;
        app.CheckedHeaderList << std::make_shared<USERHEADER>(*h);
    }
    ResumeRecoveryWindow w;
    w.PhotoCheckBox->click();
    EXPECT_FALSE(w.PhotoCheckBox->isChecked());
    EXPECT_EQ(app.HeaderList[0]->Enabled, 0);
    EXPECT_EQ(app.CheckedHeaderList[0]->Enabled, 0);
    EXPECT_EQ(app.CheckedHeaderList[1]->Enabled, 1);
    EXPECT_EQ(app.CheckedHeaderList[2]->Enabled, 0);
    w.PhotoCheckBox->click();
    EXPECT_EQ(app.CheckedHeaderList[0]->Enabled, 1);
    EXPECT_EQ(app.CheckedHeaderList[2]->Enabled, 1);
    app.HeaderList.clear();
    app.CheckedHeaderList.clear();
}

namespace {

QPushButton *ToolButton(ResumeRecoveryWindow &w, const QString &tip)
{
    for (QPushButton *b : w.findChild<QToolBar *>()->findChildren<QPushButton *>())
        if (b->toolTip() == tip)
            return b;
    return nullptr;
}

} // namespace

// The toolbar offers Back, Scan, Preferences and Help; Help opens the page
// of this window. Saved scans alone: their panel is open, the image panel
// closed, and the scan options (file groups, advanced settings) hidden,
// since a saved scan keeps what it was scanned for. The panel buttons open
// one list at a time.
TEST_F(ResumeWindow, ToolbarPanelsAndTheOptionsOfASavedScan)
{
    ScanResults::AddSavedScanToSettings(Scan("card", QStringLiteral("CARD")));
    FakeUrlOpener urls;
    AppServices::SetUrls(&urls);
    ShippedFiles::SetOuterResourcesPath(QStringLiteral("/opt/share"));
    {
        ResumeRecoveryWindow w;
        w.ResetPage();
        w.show();
        for (const char *tip : {"Back", "Scan", "Preferences", "Help"})
            EXPECT_NE(ToolButton(w, QString::fromLatin1(tip)), nullptr) << tip;
        ToolButton(w, QStringLiteral("Help"))->click();
        ASSERT_EQ(urls.Opened.size(), 1);
        EXPECT_EQ(urls.Opened[0].toLocalFile(), QStringLiteral("/opt/share/help/Resume_Recovery.htm"));

        EXPECT_TRUE(w.SavedScanTree->isVisible());
        EXPECT_FALSE(w.ImageTree->isVisible());
        EXPECT_TRUE(w.SavedScanGroupButton->isChecked());
        for (QWidget *option : QList<QWidget *>{w.ScanForLabel, w.PhotoCheckBox, w.AudioCheckBox,
                                                                w.VideoCheckBox, w.AdvanceSettingsButton})
            EXPECT_FALSE(option->isVisible()) << qPrintable(option->objectName());

        w.ImageGroupButton->click();
        EXPECT_TRUE(w.ImageTree->isVisible());
        EXPECT_FALSE(w.SavedScanTree->isVisible());
        w.ImageGroupButton->click();
        EXPECT_FALSE(w.ImageTree->isVisible());
        EXPECT_FALSE(w.SavedScanTree->isVisible());
        w.SavedScanGroupButton->click();
        EXPECT_TRUE(w.SavedScanTree->isVisible());
    }
    AppServices::SetUrls(nullptr);
}

// A list's header strip opens and closes it wherever it is clicked, on its
// title and its picture as on its arrow.
TEST_F(ResumeWindow, AClickOnAListsTitleOpensAndClosesIt)
{
    ScanResults::AddSavedScanToSettings(Scan("card", QStringLiteral("CARD")));
    ResumeRecoveryWindow w;
    w.ResetPage();
    w.show();
    const auto labelSaying = [&w](const QString &text) -> QLabel * {
        for (QLabel *label : w.findChildren<QLabel *>())
            if (label->text() == text && label->isVisible())
                return label;
        return nullptr;
    };
    QLabel *scans = labelSaying(QStringLiteral("Saved Scan Information"));
    QLabel *images = labelSaying(QStringLiteral("Images"));
    ASSERT_NE(scans, nullptr);
    ASSERT_NE(images, nullptr);
    ASSERT_TRUE(w.SavedScanTree->isVisible());

    testsupport::ClickAt(scans, scans->rect().center());
    EXPECT_FALSE(w.SavedScanTree->isVisible());
    EXPECT_FALSE(w.SavedScanGroupButton->isChecked());
    testsupport::ClickAt(scans, scans->rect().center());
    EXPECT_TRUE(w.SavedScanTree->isVisible());
    EXPECT_TRUE(w.SavedScanGroupButton->isChecked());
    // The picture beside the title, and the other list's title.
    QWidget *picture = scans->parentWidget()->childAt(w.SavedScanGroupButton->geometry().right() + 8,
                                                      scans->geometry().center().y());
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(picture, scans);
    testsupport::ClickAt(picture, picture->rect().center());
    EXPECT_FALSE(w.SavedScanTree->isVisible());
    testsupport::ClickAt(images, images->rect().center());
    EXPECT_TRUE(w.ImageTree->isVisible());
    EXPECT_FALSE(w.SavedScanTree->isVisible());
}

// The toolbar's picture buttons show whole, at the window's least size and
// at the size the other task windows share: a group that is too narrow for
// its buttons clips them to a sliver that takes no click.
TEST_F(ResumeWindow, TheToolbarButtonsShowWhole)
{
    ResumeRecoveryWindow w;
    w.ResetPage();
    w.show();
    for (const QSize size : {w.minimumSize(), QSize(850, 600)}) {
        w.resize(size);
        testsupport::WaitFor([] { return false; }, 100); // the layout settles
        for (const char *tip : {"Back", "Scan", "Preferences", "Help"}) {
            QPushButton *b = ToolButton(w, QString::fromLatin1(tip));
            ASSERT_NE(b, nullptr) << tip;
            EXPECT_EQ(b->visibleRegion().boundingRect(), b->rect()) << tip << " at " << w.width() << "x" << w.height();
        }
    }
}

// At the least window size a long list of saved scans scrolls, by its bar
// and by the wheel. A right click chooses nothing; the arrow keys choose as
// clicks do, and Return continues with the chosen scan.
TEST_F(ResumeWindow, TheListScrollsAndTakesTheKeyboardButNotTheRightButton)
{
    QStringList paths;
    for (int i = 0; i < 8; ++i) {
        paths << Scan(QStringLiteral("scan %1").arg(i).toLatin1().constData(), QStringLiteral("Disk %1").arg(i));
        ScanResults::AddSavedScanToSettings(paths.last());
    }
    ResumeRecoveryWindow w;
    w.ResetPage();
    w.resize(850, 600);
    w.show();
    QApplication::processEvents();
    QTreeWidget *list = w.SavedScanTree;
    ASSERT_EQ(list->topLevelItemCount(), 8);
    QScrollBar *bar = list->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_GE(list->height(), 100);
    QWheelEvent wheel(QPointF(20, 20), list->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list->viewport(), &wheel);
    EXPECT_GT(bar->value(), 0);
    bar->setValue(0);

    QTreeWidgetItem *first = list->topLevelItem(0);
    QTreeWidgetItem *second = list->topLevelItem(1);
    ASSERT_TRUE(first->isSelected());
    ClickRow(list, second, Qt::RightButton);
    EXPECT_TRUE(first->isSelected());
    EXPECT_FALSE(second->isSelected());
    EXPECT_EQ(w.SelectedPath, paths[0]);

    int continues = 0;
    QObject::connect(w.Lists(), &ResumeSourceLists::ContinueRequested, [&continues] { ++continues; });
    list->setFocus();
    PressKey(list, Qt::Key_Space);
    EXPECT_EQ(w.SelectedPath, paths[0]);
    PressKey(list, Qt::Key_Down);
    EXPECT_TRUE(second->isSelected());
    EXPECT_EQ(w.SelectedPath, paths[1]);
    EXPECT_TRUE(w.ContinueButton->isEnabled());
    EXPECT_TRUE(w.InformationTextEdit->toPlainText().contains(QStringLiteral("Disk 1")));
    PressKey(list, Qt::Key_Return);
    EXPECT_EQ(continues, 1);
}

// Tab reaches every control, Return and Space press the focused one.
TEST_F(ResumeWindow, EveryControlTakesTheKeyboard)
{
    ScanResults::AddSavedScanToSettings(Scan("card", QStringLiteral("CARD")));
    ResumeRecoveryWindow w;
    w.ResetPage();
    w.show();
    for (QWidget *control : QList<QWidget *>{
             w.BackButton, w.ScanButton, w.PreferencesButton, w.HelpButton, w.ImageGroupButton,
             w.SavedScanGroupButton, w.SavedScanTree, w.AddButton, w.RemoveButton, w.DefaultButton,
             w.ContinueButton})
        EXPECT_NE(control->focusPolicy() & Qt::TabFocus, 0) << qPrintable(control->objectName());
    int opened = 0;
    QObject::connect(w.ImageGroupButton, &QPushButton::clicked, [&opened] { ++opened; });
    w.ImageGroupButton->setFocus();
    PressKey(w.ImageGroupButton, Qt::Key_Return);
    PressKey(w.ImageGroupButton, Qt::Key_Space);
    EXPECT_EQ(opened, 2);
}

// A chosen image: the file groups and the advanced settings are offered, the
// scan takes the image whole, and Advanced Settings opens with both pages.
TEST_F(ResumeWindow, AnImageOffersTheScanOptionsAndTheAdvancedSettings)
{
    QTemporaryDir images;
    const QString image = ResumeTestImages::SmallImage(images.filePath(QStringLiteral("card.dmg")),
                                                       MediaKindCode::ImageVolume);
    ResumeTestImages::WriteSettingsArray(settings, QStringLiteral("Imaging"), {image});
    GlobalApp &app = GlobalApp::Instance();
    app.CompleteRangeSelected = false;
    ResumeRecoveryWindow w;
    w.ResetPage();
    w.show();
    ASSERT_EQ(w.ImageTree->topLevelItemCount(), 1);
    EXPECT_TRUE(w.ImageTree->isVisible());
    EXPECT_EQ(w.SelectedKind, int(ResumeRecoveryWindow::KindVolumeImage));
    ASSERT_TRUE(w.SelectedVolume);
    EXPECT_TRUE(app.CompleteRangeSelected);
    for (QWidget *option : QList<QWidget *>{w.ScanForLabel, w.PhotoCheckBox, w.AudioCheckBox,
                                                            w.VideoCheckBox, w.AdvanceSettingsButton})
        EXPECT_TRUE(option->isVisible()) << qPrintable(option->objectName());
    ASSERT_TRUE(w.AdvanceSettingsButton->isEnabled());
    w.AdvanceSettingsButton->click();
    auto *dialog = qobject_cast<AdvanceSettingsDlg *>(WindowRegistry::Window(WindowSlot::AdvancedSettings));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->FileListButton->isVisible());
    EXPECT_TRUE(dialog->SelectRegionButton->isVisible());
    EXPECT_TRUE(dialog->FileListButton->isChecked());
    dialog->hide();
    g_DeviceList.Clear(true);
}

// Back from a results window puts the window where the shared record says,
// with the image panel open; a move is written to the record.
TEST_F(ResumeWindow, TheSharedGeometryIsKeptAndRestored)
{
    {
        QSettings geometry(QStringLiteral("Vantrel"), QStringLiteral("VantrelPelorixPhotoRecoveryGeometrySettings"));
        geometry.remove(QStringLiteral("mainwindow"));
        geometry.setValue(QStringLiteral("mainwindow/size"), QSize(900, 640));
        geometry.setValue(QStringLiteral("mainwindow/pos"), QPoint(40, 30));
    }
    // An image and a saved scan are listed: the image panel opens.
    const QString image = ResumeTestImages::SmallImage(dir.filePath(QStringLiteral("volume.dmg")),
                                                       MediaKindCode::ImageVolume);
    ResumeTestImages::WriteSettingsArray(settings, QStringLiteral("Imaging"), {image});
    ScanResults::AddSavedScanToSettings(Scan("good", QStringLiteral("NIKON D750")));
    ResumeRecoveryWindow w;
    w.OnThisPage();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.size(), QSize(900, 640));
    EXPECT_TRUE(w.ImageGroupButton->isChecked());
    ASSERT_TRUE(testsupport::WaitFor([&] { return w.BackButton->isEnabled(); }));
    w.move(70, 50);
    QApplication::processEvents();
    QSettings geometry(QStringLiteral("Vantrel"), QStringLiteral("VantrelPelorixPhotoRecoveryGeometrySettings"));
    EXPECT_EQ(geometry.value(QStringLiteral("mainwindow/pos")).toPoint(), w.pos());
}

// The values of a volume's details start one under another, as the user
// reads them: "File System:" is no further in than its neighbours.
TEST_F(ResumeWindow, VolumeDetailsValuesLineUp)
{
    QTemporaryDir images;
    const QString image = images.filePath(QStringLiteral("Camera_Card.dmg"));
    ASSERT_TRUE(ResumeTestImages::FixtureAsImage("gpt_disk.img", image, MediaKindCode::ImageRemovableDisk));
    ResumeTestImages::WriteSettingsArray(settings, QStringLiteral("Imaging"), {image});
    ResumeRecoveryWindow w;
    w.resize(850, 600);
    w.ResetPage();
    w.show();
    ASSERT_EQ(w.ImageTree->topLevelItemCount(), 1);
    QTreeWidgetItem *card = w.ImageTree->topLevelItem(0);
    ASSERT_GE(card->childCount(), 1);
    w.ImageTree->setCurrentItem(card->child(0));
    w.OnImageClicked(card->child(0), 0);
    QCoreApplication::processEvents();

    using D = ResumeDetailsText;
    QTextDocument *doc = w.InformationTextEdit->document();
    QList<qreal> starts;
    QStringList seen;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        for (const auto label : {D::Label::LocalDiskSize, D::Label::FileSystem, D::Label::LocalDiskType}) {
            if (!text.startsWith(D::LabelText(label)))
                continue;
            qsizetype at = D::LabelText(label).size();
            while (at < text.size() && text.at(at).isSpace())
                ++at;
            ASSERT_LT(at, text.size()) << text.toStdString();
            ASSERT_NE(block.layout(), nullptr);
            ASSERT_GT(block.layout()->lineCount(), 0);
            starts << block.layout()->lineAt(0).cursorToX(int(at));
            seen << text;
        }
    }
    ASSERT_EQ(starts.size(), 3) << seen.join(QLatin1Char('|')).toStdString();
    const qreal blank = QFontMetricsF(doc->begin().next().charFormat().font()).horizontalAdvance(QLatin1Char(' '));
    const auto [low, high] = std::minmax_element(starts.begin(), starts.end());
    EXPECT_LE(*high - *low, blank + 0.5) << seen.join(QLatin1Char('|')).toStdString() << " at " << starts[0] << ", "
                                         << starts[1] << ", " << starts[2];
    g_DeviceList.Clear(true);
}

// The choice goes with the list that is open: opening the saved scans (which
// closes the images) chooses a saved scan, so the details never describe an
// image out of sight and Continue never takes one; with both lists closed
// nothing is chosen; the images opened again choose their image again.
TEST_F(ResumeWindow, TheChoiceFollowsTheOpenList)
{
    QTemporaryDir images;
    const QString image = ResumeTestImages::SmallImage(images.filePath(QStringLiteral("card.dmg")),
                                                       MediaKindCode::ImageVolume);
    ResumeTestImages::WriteSettingsArray(settings, QStringLiteral("Imaging"), {image});
    const QString saved = Scan("nikon", QStringLiteral("NIKON D750"));
    ScanResults::AddSavedScanToSettings(saved);
    ResumeRecoveryWindow w;
    w.ResetPage();
    w.show();
    const auto details = [&] { return w.InformationTextEdit->toPlainText(); };
    ASSERT_EQ(w.SelectedKind, int(ResumeRecoveryWindow::KindVolumeImage));
    ASSERT_TRUE(details().startsWith(QStringLiteral("Image Details"))) << qPrintable(details());

    w.SavedScanGroupButton->click();
    ASSERT_TRUE(w.SavedScanTree->isVisible());
    EXPECT_FALSE(w.ImageTree->isVisible());
    EXPECT_EQ(w.SelectedKind, int(ResumeRecoveryWindow::KindSavedScan));
    EXPECT_EQ(w.SelectedPath, saved);
    EXPECT_FALSE(w.SelectedVolume);
    EXPECT_TRUE(details().startsWith(QStringLiteral("File Details"))) << qPrintable(details());
    EXPECT_TRUE(details().contains(QStringLiteral("NIKON D750"))) << qPrintable(details());
    EXPECT_FALSE(details().contains(QStringLiteral("Image"))) << qPrintable(details());
    EXPECT_TRUE(w.ImageTree->selectedItems().isEmpty());
    ASSERT_EQ(w.SavedScanTree->selectedItems().size(), 1);
    EXPECT_EQ(w.SavedScanTree->currentItem(), w.SavedScanTree->topLevelItem(0));
    EXPECT_TRUE(w.ContinueButton->isEnabled());

    w.SavedScanGroupButton->click();
    EXPECT_FALSE(w.SavedScanTree->isVisible());
    EXPECT_EQ(w.SelectedKind, 0);
    EXPECT_TRUE(details().isEmpty()) << qPrintable(details());
    EXPECT_FALSE(w.ContinueButton->isEnabled());
    EXPECT_FALSE(w.ScanButton->isEnabled());
    EXPECT_TRUE(w.SavedScanTree->selectedItems().isEmpty());

    w.ImageGroupButton->click();
    EXPECT_EQ(w.SelectedKind, int(ResumeRecoveryWindow::KindVolumeImage));
    EXPECT_EQ(w.SelectedPath, image);
    EXPECT_TRUE(w.SelectedVolume);
    EXPECT_TRUE(details().startsWith(QStringLiteral("Image Details"))) << qPrintable(details());
    EXPECT_TRUE(w.ContinueButton->isEnabled());
    g_DeviceList.Clear(true);
}

// Every size of the lists is written in the one form of the program, as
// the drive window writes them: an image by the data it holds (its trailer
// is no part of the disk), a volume as its details say it.
TEST_F(ResumeWindow, SizesOfImagesAndVolumesShareOneForm)
{
    QTemporaryDir images;
    const QString disk = images.filePath(QStringLiteral("Office_PC.dmg"));
    if (!ResumeTestImages::FixtureAsImage("mbr_disk.img", disk, MediaKindCode::ImageFixedDisk))
        GTEST_SKIP() << "no fixture disks here";
    ResumeTestImages::WriteSettingsArray(settings, QStringLiteral("Imaging"), {disk});
    ResumeRecoveryWindow w;
    w.ResetPage();
    w.show();
    ASSERT_EQ(w.ImageTree->topLevelItemCount(), 1);
    QTreeWidgetItem *row = w.ImageTree->topLevelItem(0);
    const qint64 data = QFileInfo(fixturePath(QStringLiteral("mbr_disk.img"))).size();
    ASSERT_EQ(data % (1 << 20), 0) << "a disk of whole megabytes";
    EXPECT_EQ(row->text(2), QStringLiteral("%1 MB").arg(data >> 20));
    ASSERT_GE(row->childCount(), 2);
    for (int i = 0; i < row->childCount(); ++i) {
        QTreeWidgetItem *volume = row->child(i);
        SCOPED_TRACE(volume->text(0).toStdString());
        EXPECT_FALSE(volume->text(2).contains(QStringLiteral(".00"))) << qPrintable(volume->text(2));
        w.ImageTree->setCurrentItem(volume);
        w.OnImageClicked(volume, 0);
        const QString details = w.InformationTextEdit->toPlainText();
        EXPECT_TRUE(details.contains(QStringLiteral("Local Disk Size:")));
        EXPECT_TRUE(details.contains(QRegularExpression(QStringLiteral("Local Disk Size:\\s+")
                                                        + QRegularExpression::escape(volume->text(2)) + "\n")))
            << qPrintable(details) << " / row: " << qPrintable(volume->text(2));
    }
    g_DeviceList.Clear(true);
}
