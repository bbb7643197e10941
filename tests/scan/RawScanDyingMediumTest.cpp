// A medium that dies during the raw scan, through its thread as the results
// window runs it: reads past the cache fail from then on, pages read before
// still answer. The scan ends within a few reads, the thread says so before
// its completion group, and the photos it filed stay. Before, each chunk that
// failed was read again sector by sector and taken for the device's end, in
// silence.
#include "ScanTestSupport.h"

#include "device/ScopedSectorSource.h"
#include "platform/fake/FakeSectorSource.h"
#include "results/model/ResultModel.h"
#include "scan/QRawRecoveryThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace scantest;

namespace {

const QString kDying = QStringLiteral("/fake/dying-raw.img");

// 8 MiB holding a photo every 256 KiB.
QByteArray PhotoEvery256KiB(QByteArray *photo)
{
    *photo = fixtureBytes(QStringLiteral("media/photo_exif.jpg"));
    QByteArray image(8 << 20, '\0');
    for (qsizetype at = 0; at + photo->size() <= image.size(); at += 256 * 1024)
        image.replace(at, photo->size(), *photo);
    return image;
}

// One raw scan of the whole image through the thread; the end signals as
// they reach this thread.
QStringList ScanThroughTheThread(const QByteArray &image)
{
    ResultModel model{testsession::Store()};
    QRawRecoveryThread thread{testsession::Session().Parts()};
    thread.SetResultModel(&model);
    QObject::connect(&thread, &QRawRecoveryThread::CreateDirTree, &model, qOverload<>(&ResultModel::SetDirTreeItem),
                     Qt::DirectConnection);
    QObject::connect(&thread, &QRawRecoveryThread::SetDirToTree, &model, &ResultModel::GetDirRawRecovery,
                     Qt::DirectConnection);
    QObject gui;
    QStringList ends;
    bool finished = false;
    auto note = [&ends](const char *name) { return [&ends, name] { ends.append(QLatin1String(name)); }; };
    QObject::connect(&thread, &WorkerThread::SourceStoppedResponding, &gui, note("SourceStoppedResponding"));
    QObject::connect(&thread, &WorkerThread::AbortProcess, &gui, note("AbortProcess"));
    QObject::connect(&thread, &WorkerThread::HideRawFilesWidget, &gui, note("HideRawFilesWidget"));
    QObject::connect(&thread, &WorkerThread::ShowRootDirChild, &gui, note("ShowRootDirChild"));
    QObject::connect(&thread, &WorkerThread::CheckIfNoDataFound, &gui, note("CheckIfNoDataFound"));
    QObject::connect(&thread, &WorkerThread::CompleteProcess, &gui, note("CompleteProcess"));
    QObject::connect(&thread, &QThread::finished, &gui, [&finished] { finished = true; });
    model.ResetForScan();
    thread.SetSectorRange(0, quint64(image.size()) / 512);
    thread.StartScan(nullptr, kDying);
    QElapsedTimer t;
    t.start();
    while (!(finished && ends.contains(QLatin1String("ShowRootDirChild"))) && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    thread.wait();
    QCoreApplication::processEvents();
    return ends;
}

} // namespace

TEST(RawScanDying, AMediumDyingDuringTheScanEndsItWithinAFewReadsAndKeepsItsFinds)
{
    QByteArray photo;
    const QByteArray image = PhotoEvery256KiB(&photo);
    int reads = 0;
    int all = 0;
    {
        LoadShippedLists();
        auto source = std::make_shared<FakeSectorSource>();
        source->SetImage(kDying, image);
        ScopedSectorSource scoped(source);
        EXPECT_EQ(ScanThroughTheThread(image), QStringList({"HideRawFilesWidget", "ShowRootDirChild",
                                                            "CheckIfNoDataFound", "CompleteProcess"}));
        reads = source->ReadCount();
        all = CollectFinds().size();
        ASSERT_EQ(all, 32);
    }

    LoadShippedLists();
    auto source = std::make_shared<FakeSectorSource>();
    source->SetImage(kDying, image);
    source->DieAfterReads(kDying, reads / 2);
    ScopedSectorSource scoped(source);
    EXPECT_EQ(ScanThroughTheThread(image), QStringList({"SourceStoppedResponding", "HideRawFilesWidget",
                                                        "ShowRootDirChild", "CheckIfNoDataFound", "CompleteProcess"}));
    ASSERT_TRUE(source->Died(kDying));
    EXPECT_LE(source->ReadsSinceDeath(kDying), 24);
    const QHash<qint64, Find> kept = CollectFinds();
    EXPECT_GT(kept.size(), 0);
    EXPECT_LT(kept.size(), all);
    for (const Find &f : kept) {
        EXPECT_EQ(f.Id % (256 * 2), 0) << "a photo where one was put";
        EXPECT_EQ(image.mid(qsizetype(f.Id) * 512, qsizetype(f.Size)), photo) << qPrintable(f.Name);
    }
}

// A bad region whose neighbours still read is no dead medium, however long
// and also where nothing was read well before it: the scan goes on past it
// to its end, says nothing of a lost source, and files every photo outside
// the region.
TEST(RawScanDying, ABadRegionIsScannedPast)
{
    QByteArray photo;
    const QByteArray image = PhotoEvery256KiB(&photo);
    const struct
    {
        const char *name;
        quint64 offset;
        quint64 length;
    } cases[] = {{"3 MiB in the middle", 3 << 20, 3 << 20}, {"the first MiB", 0, 1 << 20}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LoadShippedLists();
        auto source = std::make_shared<FakeSectorSource>();
        source->SetImage(kDying, image);
        source->AddUnreadable(kDying, c.offset, c.length);
        ScopedSectorSource scoped(source);
        EXPECT_EQ(ScanThroughTheThread(image), QStringList({"HideRawFilesWidget", "ShowRootDirChild",
                                                            "CheckIfNoDataFound", "CompleteProcess"}));
        const QHash<qint64, Find> finds = CollectFinds();
        EXPECT_EQ(finds.size(), 32 - int(c.length / (256 * 1024)));
        for (const Find &f : finds) {
            EXPECT_TRUE(quint64(f.Id) * 512 >= c.offset + c.length || quint64(f.Id) * 512 < c.offset);
            EXPECT_EQ(image.mid(qsizetype(f.Id) * 512, qsizetype(f.Size)), photo) << qPrintable(f.Name);
        }
    }
}
