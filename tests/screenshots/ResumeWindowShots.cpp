#include "app/ResumeRecoveryWindow.h"

#include "recover/ScanInfoReader.h"
#include "recover/ScanInfoWriter.h"
#include "results/model/ResultStore.h"
#include "results/model/TREEITEM.h"
#include "widgets/Look.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

// Renders the resume window with saved scans in its list: one chosen whole,
//, and the window while it reads the devices again. The user's list of saved scans is put
// back afterwards. With PHOTO_SCREENSHOT_DIR set the pictures are written there.
namespace {

void Settle(int milliseconds = 150)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void Save(const QPixmap &picture, const QString &name)
{
    ASSERT_FALSE(picture.isNull());
    const QString dir = qEnvironmentVariable("PHOTO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    EXPECT_TRUE(picture.save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

QString WriteScan(const QString &path, const QString &source, int files)
{
    VOLUMEINFO v;
    v.FsClass = FsClassCode::Fat;
    v.MediaKind = MediaKindCode::BlockStorage;
    v.ParentNumber = 1;
    v.SectorSize = 512;
    v.SetDisplayName(source);
    ResultStore store;
    for (int i = 0; i < files; ++i) {
        tagNTDIR r;
        r.Id = i + 1;
        r.ParentId = i == 0 ? 0 : 1;
        r.Flags = i == 0 ? EntryFlags::Folder : EntryFlags::File;
        QString name = QStringLiteral("IMG_%1.JPG").arg(i);
        auto *item = new TREEITEM(&r, name);
        store.ItemHash.insert(r.Id, item);
        store.EntryIdList << r.Id;
    }
    ScanReaderState state;
    state.Fat.SectorsPerCluster = 8;
    ScanInfoWriter::Write(path, &v, state, store, nullptr,
                          QStringLiteral("Sun Dec 13 2026 , 21:14:07"));
    return path;
}

} // namespace

TEST(ResumeWindowScreenshot, SavedScansChosenAndDamaged)
{
    Look::InstallApplicationLook(*qApp);
    QSettings settings(QStringLiteral("Vantrel"), QStringLiteral("VantrelPelorixPhotoRecoveryInfo"));
    const QStringList kept = ScanInfoWriter::SavedScansFromSettings();
    const QVariant keptCount = settings.value(QStringLiteral("SaveScanInformationCount"));
    settings.remove(QStringLiteral("SaveScanInformation"));

    QTemporaryDir dir;
    const QString card = WriteScan(dir.filePath(QStringLiteral("NIKON D750 card (Dec 13)")),
                                   QStringLiteral("NIKON D750"), 1200);
    const QString disk = WriteScan(dir.filePath(QStringLiteral("Photos 2019-2024 scan")),
                                   QStringLiteral("Photos 2019-2024"), 50);
    for (const QString &p : {card, disk})
        ScanInfoWriter::AddSavedScanToSettings(p);

    ResumeRecoveryWindow w;
    w.ResetPage();
    w.show();
    ASSERT_GE(w.SavedScanTree->topLevelItemCount(), 2);
    QTreeWidgetItem *first = w.SavedScanTree->topLevelItem(0);
    first->setSelected(true);
    w.OnSaveScanClicked(first, 0);
    Settle();
    EXPECT_TRUE(w.ContinueButton->isEnabled());
    Save(w.grab(), QStringLiteral("resume_window"));

    // The devices are read again (after Back, or before a resume).
    w.OnRefreshingList();
    Settle();
    Save(w.grab(), QStringLiteral("resume_window_refreshing"));

    settings.remove(QStringLiteral("SaveScanInformation"));
    for (const QString &p : kept)
        ScanInfoWriter::AddSavedScanToSettings(p);
    settings.setValue(QStringLiteral("SaveScanInformationCount"), keptCount);
}
