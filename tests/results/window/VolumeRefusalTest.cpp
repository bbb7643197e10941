// A volume whose file system cannot be read, even from its own backups, in
// the results window: the scan says so and offers the raw scan of the same
// sectors, never a bare "No Data Found !". The volume is hformat's classic
// HFS volume (tests/fixtures/build_70_hfs.sh) with both of its master
// directory blocks damaged.

#include "WindowTestSupport.h"

#include "../../fs/FsTestSupport.h"

#include "results/model/TREEITEM.h"
#include "results/window/ScanResults.h"
#include "results/window/GlobalApp.h"
#include "scan/HeaderFile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace windowtest;

namespace {

class VolumeRefusal : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FreshRun());
        ASSERT_TRUE(dir.isValid());
        image = fixtureBytes(QStringLiteral("hfs_classic.img"));
        ASSERT_EQ(image.mid(1024, 2), QByteArray("BD"));
        QByteArray damaged = image;
        damaged.replace(1024 + 20, 4, QByteArray(4, '\0'));          // block size 0
        damaged.replace(damaged.size() - 1024, 2, QByteArray(2, '\0')); // the copy's signature
        volume = WrittenImageVolume(dir.filePath(QStringLiteral("card.img")), damaged,
                                    MediaKindCode::ImageRemovableDisk);
        ASSERT_TRUE(volume);
        volume->FsClass = FsClassCode::Hfs;
        volume->ParentNumber = 1;
    }

    void TearDown() override
    {
        window.reset();
        GlobalApp::Instance().ResetRunState();
    }

    // The drive window's road for an HFS volume: blocks of 8 sectors, since
    // no block size can be read.
    void StartScan()
    {
        window = std::make_unique<ScanResults>();
        window->ResetScanView();
        window->SetScanVolume(volume);
        window->show();
        QObject::connect(window.get(), &ScanResults::OnGoBack, window.get(), [this] { wentBack = true; });
        window->StartMacFileSysScan(0, qint64(volume->SectorCount / 8));
    }

    // Every photo hcopy wrote is among the finds, whole.
    void ExpectEveryPhotoFound() const
    {
        const FixtureManifest manifest = readFixtureManifest(QStringLiteral("hfs_classic.tsv"));
        QHash<quint64, quint64> sizeAt;
        GlobalApp &app = GlobalApp::Instance();
        {
            QMutexLocker lock(&app.ModelMutex);
            for (TREEITEM *item : std::as_const(app.ItemHash))
                if (item->Record->IsFile())
                    sizeAt.insert(item->Record->Location, item->Record->Size);
        }
        ASSERT_FALSE(manifest.rows.isEmpty());
        for (const auto &row : manifest.rows) {
            const QByteArray data = fstest::MediaBytes(row.value(QStringLiteral("source")));
            const qsizetype at = image.indexOf(data);
            ASSERT_GE(at, 0);
            EXPECT_EQ(sizeAt.value(quint64(at / 512)), quint64(data.size()))
                << qPrintable(row.value(QStringLiteral("name")));
        }
    }

    QTemporaryDir dir;
    QByteArray image;
    VolumeRef volume;
    std::unique_ptr<ScanResults> window;
    bool wentBack = false;
};

const QString kRefusal = QStringLiteral(
    "This volume cannot be read.|Neither its master directory block nor the copy at its end can be read. Its "
    "files can still be searched for by their content, without their names and folders. Do you want to scan its "
    "sectors?");

} // namespace

TEST_F(VolumeRefusal, TheRefusedVolumeIsScannedByItsSectorsWhenTheUserAgrees)
{
    ModalResponder responder(QMessageBox::Ok, QStringLiteral("Scan Sectors"));
    StartScan();
    GlobalApp &app = GlobalApp::Instance();
    ASSERT_TRUE(WaitFor([&] { return !responder.Texts.isEmpty(); }));
    EXPECT_EQ(responder.Texts.first(), kRefusal);
    // The raw scan runs over the same sectors and files what they hold.
    ASSERT_TRUE(WaitFor([&] {
        return app.FoundFileCount.load() >= 9 && !app.WorkerBusy && window->ResultsFrame->isVisible();
    }));
    QApplication::processEvents();
    for (const QString &text : responder.Texts)
        EXPECT_FALSE(text.contains(QStringLiteral("No Data Found"))) << qPrintable(text);
    EXPECT_FALSE(wentBack);
    ExpectEveryPhotoFound();
}

TEST_F(VolumeRefusal, GoingBackFromTheOfferSaysNothingElse)
{
    ModalResponder responder(QMessageBox::Ok, QStringLiteral("Go Back"));
    StartScan();
    ASSERT_TRUE(WaitFor([&] { return wentBack; }));
    QApplication::processEvents();
    ASSERT_EQ(responder.Texts.size(), 1);
    EXPECT_EQ(responder.Texts.first(), kRefusal);
    EXPECT_EQ(GlobalApp::Instance().FoundFileCount.load(), 0u);
}
