// The resume window: it is the start window's Resume Recovery window, lists
// the saved scans of the settings that still exist, shows a chosen scan's
// details, refuses a damaged one, and switches the file groups.

#include "app/ResumeRecoveryWindow.h"

#include "ModalWatcher.h"
#include "RecordingResultsLink.h"
#include "ResumeTestImages.h"
#include "app/DeviceReloadThread.h"

#include "formats/USERHEADER.h"
#include "recover/ScanInfoWriter.h"
#include "results/model/ResultStore.h"
#include "results/model/TREEITEM.h"
#include "scan/GlobalApp.h"
#include "widgets/TaskWindow.h"
#include "widgets/WindowRegistry.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

bool WaitUntil(const std::function<bool()> &done, int timeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class ResumeWindow : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QSettings settings{QStringLiteral("Vantrel"), QStringLiteral("VantrelPelorixPhotoRecoveryInfo")};
    QStringList kept;
    QVariant keptImages;

    void SetUp() override
    {
        kept = ScanInfoWriter::SavedScansFromSettings();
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
        settings.remove(QStringLiteral("SaveScanInformation"));
        for (const QString &p : kept)
            ScanInfoWriter::AddSavedScanToSettings(p);
    }

    // A saved scan of a disk named source, or (image not empty) of that
    // disk image.
    QString Scan(const char *name, const QString &source, const QString &image = QString())
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        VOLUMEINFO v;
        v.FsClass = FsClassCode::HfsPlusOrNone;
        v.SetDisplayName(source);
        if (!image.isEmpty()) {
            v.MediaKind = MediaKindCode::ImageFixedDisk;
            v.SetDevicePath(image);
        }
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
    ScanInfoWriter::AddSavedScanToSettings(good);
    ScanInfoWriter::AddSavedScanToSettings(cut);
    ScanInfoWriter::AddSavedScanToSettings(dir.filePath(QStringLiteral("gone")));
    ResumeRecoveryWindow w;
    w.ResetPage();
    // Neither the missing nor the damaged file is offered.
    ASSERT_EQ(w.SavedScanTree->topLevelItemCount(), 1);
    EXPECT_FALSE(w.ContinueButton->isEnabled());

    QTreeWidgetItem *row = w.SavedScanTree->topLevelItem(0);
    row->setSelected(true);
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
    ASSERT_TRUE(WaitUntil([&] { return !watcher.texts.isEmpty(); }));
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
    ScanInfoWriter::AddSavedScanToSettings(saved);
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
            ASSERT_TRUE(WaitUntil([&] { return link.calls.contains(QStringLiteral("StartResumeRecovery ") + saved); }));
            EXPECT_EQ(link.calls, QStringList({QStringLiteral("Recreate"), QStringLiteral("ResetScanView"),
                                               QStringLiteral("StartResumeRecovery ") + saved}));
            EXPECT_EQ(link.windowsMade, 1);
            EXPECT_FALSE(w.isVisible());
            EXPECT_TRUE(watcher.texts.isEmpty());
        } else {
            ASSERT_TRUE(WaitUntil([&] { return !watcher.texts.isEmpty(); }));
            EXPECT_TRUE(watcher.texts.first().contains(QStringLiteral("connect the media")));
            EXPECT_EQ(link.windowsMade, 0);
        }
    }
    DeviceReloadThread::SetSettleDelay(2000);
}

TEST_F(ResumeWindow, FileGroupBoxesSwitchTheirHeaderRecords)
{
    GlobalApp &app = GlobalApp::Instance();
    app.HeaderList.clear();
    app.CheckedHeaderList.clear();
    for (auto [type, group] : {std::pair{1, HeaderGroup::Photo}, std::pair{2, HeaderGroup::Audio}}) {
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
    w.PhotoCheckBox->click();
    EXPECT_EQ(app.CheckedHeaderList[0]->Enabled, 1);
    app.HeaderList.clear();
    app.CheckedHeaderList.clear();
}
