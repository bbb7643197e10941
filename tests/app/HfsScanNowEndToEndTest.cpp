// "Scan Now" on an HFS Plus volume row of the drive window, as a user runs it:
// the block scan runs in the results window, and the finds recovered from
// there are the planted photos, byte for byte.

#include "DriveWindowFixture.h"

#include "HfsVolumeBuilder.h"
#include "app/settings/AdvanceSettingsDlg.h"
#include "app/settings/SelectRegionWidget.h"
#include "widgets/LongSpinBox.h"
#include "widgets/WindowRegistry.h"
#include "results/model/TREEITEM.h"
#include "results/window/QSavingProgress.h"
#include "results/window/ScanResults.h"
#include "results/window/ScanResultsLink.h"
#include "results/window/ViewClasses.h"
#include "scan/HeaderFile.h"
#include "tests/results/window/WindowTestSupport.h"
#include "tests/support/Fixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidgetItemIterator>
#include "PhotoTestPaths.h"

#include <algorithm>

using windowtest::FilesBelow;
using windowtest::ModalResponder;
using windowtest::ReadAll;
using windowtest::WaitFor;

namespace {

// The planted photos and the type folder each is filed in.
const QList<QPair<QString, QString>> kPhotos = {
    {"photo_exif.jpg", "JPEG"}, {"photo_plain.jpg", "JPEG"}, {"picture.png", "PNG"},
    {"picture.gif", "GIF"},     {"picture.bmp", "BMP"},      {"picture_be.tif", "TIFF"},
};

class HfsScanNowEndToEnd : public DriveWindowFixture
{
protected:
    static constexpr quint64 VolumeStart = 2048; // sectors: where the partition begins

    void SetUp() override
    {
        DriveWindowFixture::SetUp();
        GlobalApp &app = GlobalApp::Instance();
        const QString share = QDir::cleanPath(QStringLiteral(PHOTO_FIXTURE_DIR "/../share/" PHOTO_APP_NAME));
        ASSERT_TRUE(HeaderFile::LoadLists(app.Store(), share + QStringLiteral("/HeaderFile.cfg"), QString()));
        ResultsWindowLink::Install(&link);
    }

    void TearDown() override
    {
        ScanResults::SetDestinationChooser(nullptr);
        ResultsWindowLink::Install(nullptr);
        delete link.Window();
        DriveWindowFixture::TearDown();
    }

    // A disk image holding, one partition in, an HFS Plus volume of 2 KiB
    // blocks with the photos planted (each listed in the catalog) and one
    // more photo in no catalog record, as a deleted file leaves it.
    void MakeDisk()
    {
        HfsVolumeBuilder::Options o;
        o.blockSize = 2048;
        o.totalBlocks = 2048;
        HfsVolumeBuilder builder(o);
        for (const auto &photo : kPhotos)
            builder.AddFile(photo.first, fixtureBytes(QStringLiteral("media/") + photo.first), 3);
        builder.AddFile(QString(), fixtureBytes(QStringLiteral("media/picture_le.tif")), 3);
        volumeBytes = builder.VolumeBytes();
        image = QByteArray(qsizetype(VolumeStart * 512), '\0') + builder.Build() + QByteArray(1 << 20, '\0');
        imagePath = dir.filePath(QStringLiteral("mac disk.img"));
        QFile f(imagePath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(image), image.size());
    }

    // The finds of the scan, under the program's model lock.
    QList<tagNTDIR> Finds()
    {
        GlobalApp &app = GlobalApp::Instance();
        QMutexLocker lock(&app.ModelMutex);
        QList<tagNTDIR> out;
        for (TREEITEM *item : std::as_const(app.ItemHash))
            if (item->Record->IsFile())
                out << *item->Record;
        return out;
    }

    QTemporaryDir dir;
    QString imagePath;
    QByteArray image;
    quint64 volumeBytes = 0;
    ScanResultsLink link;
};

} // namespace

TEST_F(HfsScanNowEndToEnd, ScanNowOnAnHfsPlusVolumeRowFindsAndRecoversEveryPhoto)
{
    ASSERT_TRUE(dir.isValid());
    MakeDisk();
    const VolumeRef disk = AddDisk(QStringLiteral("Test Disk"), imagePath, quint64(image.size()));
    const VolumeRef volume = AddVolume(disk, QStringLiteral("Mac Photos"), QStringLiteral("HFS+"),
                                       FsClassCode::HfsPlusOrNone, VolumeStart, volumeBytes / 512);
    ModalResponder responder;
    PhotoRecoveryWindow w;
    w.show();
    w.LoadDrivePage();
    QTreeWidgetItem *row = Row(w.DriveTreeWidget, QStringLiteral("Mac Photos"));
    ASSERT_NE(row, nullptr);
    w.DriveTreeWidget->setCurrentItem(row);
    row->setSelected(true);
    w.GetDriveForRecovery(row, 0);
    // The range counts the volume's 2 KiB allocation blocks, read from its header.
    const GlobalApp &app = GlobalApp::Instance();
    EXPECT_EQ(app.ScanRange[0], 0u);
    EXPECT_EQ(app.ScanRange[1], volumeBytes / 2048);

    w.ScanNowButton->click();
    ScanResults *results = link.Window();
    ASSERT_NE(results, nullptr);
    EXPECT_FALSE(w.isVisible());
    ASSERT_TRUE(WaitFor([&] { return results->ResultsFrame->isVisible() && !app.WorkerBusy; }));
    EXPECT_TRUE(WaitFor([&] { return responder.Texts.contains(QStringLiteral("MsgInfoDlg")); }));

    // Every photo, the deleted one too, in its type folder under the photo group.
    const QList<tagNTDIR> finds = Finds();
    EXPECT_EQ(finds.size(), kPhotos.size() + 1);
    EXPECT_EQ(app.FoundFileCount.load(), quint32(kPhotos.size() + 1));
    EXPECT_TRUE(results->DriveTextLabel->text().contains(QStringLiteral(" in 7 File(s) in ")))
        << qPrintable(results->DriveTextLabel->text());
    ASSERT_EQ(results->LeftTree->topLevelItemCount(), 1);
    QTreeWidgetItem *root = results->LeftTree->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 1);
    QStringList typeFolders;
    for (int i = 0; i < root->child(0)->childCount(); ++i)
        typeFolders << root->child(0)->child(i)->text(0);
    typeFolders.sort();
    EXPECT_EQ(typeFolders, QStringList({"BMP (1)", "GIF (1)", "JPEG (2)", "PNG (1)", "TIFF (2)"}));
    for (const tagNTDIR &f : finds) {
        // Each find begins at an allocation block of the volume.
        EXPECT_GE(f.Location, VolumeStart) << qPrintable(f.Name);
        EXPECT_EQ((f.Location - VolumeStart) % 4, 0u) << qPrintable(f.Name);
    }

    // Everything checked through the root's box (a click on it), then recovered.
    int count = 0;
    EXPECT_TRUE(windowtest::CheckEverything(results, root, int(finds.size()), &count, 5000)) << count;
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString outPath = out.path();
    ASSERT_TRUE(windowtest::RecoverInto(results, outPath));

    // Each find is saved in its type folder with the bytes the disk holds at
    // its place (two finds of one name are both kept, the second renamed);
    // together they are the planted photos.
    const QStringList written = FilesBelow(outPath);
    const QStringList previews = written.filter(QRegularExpression(QStringLiteral("/T[12]-[^/]*$")));
    EXPECT_EQ(written.size() - previews.size(), finds.size()) << qPrintable(written.join(QLatin1Char('\n')));
    for (const tagNTDIR &f : finds) {
        const QString folder = QStringLiteral("Root/Photos/") + f.Name.section(QLatin1Char('.'), -1)
                               + QLatin1Char('/');
        const QByteArray expected = image.mid(qsizetype(f.Location * 512), qsizetype(f.Size));
        bool saved = false;
        for (const QString &w : written)
            saved = saved || (w.startsWith(folder) && ReadAll(outPath + QLatin1Char('/') + w) == expected);
        EXPECT_TRUE(saved) << qPrintable(f.Name) << "\n" << qPrintable(written.join(QLatin1Char('\n')));
    }
    QStringList planted;
    for (const auto &photo : kPhotos)
        planted << photo.first;
    planted << QStringLiteral("picture_le.tif");
    for (const QString &name : planted) {
        const QByteArray original = fixtureBytes(QStringLiteral("media/") + name);
        bool found = false;
        for (const QString &w : written)
            found = found || ReadAll(outPath + QLatin1Char('/') + w) == original;
        EXPECT_TRUE(found) << qPrintable(name);
    }
}

// The range fields of the advanced settings show and take sectors of the
// disk for an HFS Plus volume too, though its scan counts allocation blocks:
// the sectors typed, neither of them on a block's edge, scan every block
// they touch and no other.
TEST_F(HfsScanNowEndToEnd, TheRangeFieldsOfAnHfsPlusVolumeCountSectors)
{
    ASSERT_TRUE(dir.isValid());
    MakeDisk();
    const VolumeRef disk = AddDisk(QStringLiteral("Test Disk"), imagePath, quint64(image.size()));
    AddVolume(disk, QStringLiteral("Mac Photos"), QStringLiteral("HFS+"), FsClassCode::HfsPlusOrNone, VolumeStart,
              volumeBytes / 512);
    const quint64 perBlock = 2048 / 512;
    const quint64 blocks = volumeBytes / 2048;
    GlobalApp &app = GlobalApp::Instance();
    ModalResponder responder;
    PhotoRecoveryWindow w;
    const auto scan = [&] {
        w.show();
        w.LoadDrivePage();
        QTreeWidgetItem *row = Row(w.DriveTreeWidget, QStringLiteral("Mac Photos"));
        EXPECT_NE(row, nullptr);
        w.DriveTreeWidget->setCurrentItem(row);
        row->setSelected(true);
        w.GetDriveForRecovery(row, 0);
    };
    const auto run = [&] {
        w.ScanNowButton->click();
        ScanResults *results = link.Window();
        EXPECT_TRUE(results && WaitFor([&] { return results->ResultsFrame->isVisible() && !app.WorkerBusy; }));
        QList<quint64> at;
        for (const tagNTDIR &f : Finds())
            at << f.Location;
        std::sort(at.begin(), at.end());
        return at;
    };
    scan();
    const QList<quint64> all = run();
    ASSERT_GE(all.size(), 5);
    responder.Texts.clear();

    scan();
    w.AdvanceSettingsButton->click();
    auto *dialog = qobject_cast<AdvanceSettingsDlg *>(WindowRegistry::Window(WindowSlot::AdvancedSettings));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    dialog->SelectRegionButton->click();
    SelectRegionWidget *page = dialog->RegionPageWidget;
    EXPECT_EQ(page->StartingSectorSpinBox->Value(), qint64(VolumeStart));
    EXPECT_EQ(page->EndingSectorSpinBox->Value(), qint64(VolumeStart + blocks * perBlock) - 1);
    // From inside the second find's first block to inside the fourth's.
    page->StartingSectorSpinBox->SetValue(qint64(all[1] + 1));
    page->EndingSectorSpinBox->SetValue(qint64(all[3] + 1));
    dialog->OkButton->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(responder.Texts.isEmpty()) << qPrintable(responder.Texts.join(QLatin1Char('|')));
    EXPECT_EQ(app.ScanRange[0], (all[1] - VolumeStart) / perBlock);
    EXPECT_EQ(app.ScanRange[1], (all[3] - VolumeStart) / perBlock + 1);
    EXPECT_FALSE(app.CompleteRangeSelected);

    QList<quint64> expected;
    for (quint64 at : all)
        if (at >= all[1] && at <= all[3])
            expected << at;
    EXPECT_EQ(run(), expected);
}
