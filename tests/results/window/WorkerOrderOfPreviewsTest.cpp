// The preview pane's worker answers a row the user chose before the first
// picture of a folder: the picture of the chosen row stays in the pane when
// the first picture, asked for before the choice, comes after it.

#include "WindowTestSupport.h"

#include "device/ScopedSectorSource.h"
#include "platform/fake/FakeSectorSource.h"
#include "preview/QPreviewThread.h"
#include "results/views/DetailsColumn.h"
#include "results/window/GlobalApp.h"
#include "results/window/PreviewPaneController.h"
#include "results/window/ScanResults.h"
#include "scan/HeaderFile.h"
#include "tests/support/Fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QTreeWidgetItemIterator>

#include <atomic>
#include <gtest/gtest.h>

#include "PhotoTestPaths.h"

using namespace windowtest;

namespace previewchoice {

// The fake sector source, its reads off the GUI thread held while `hold` is
// set.
class HeldSource : public SectorSource
{
public:
    qint64 ReadAt(const QString &path, quint64 offset, void *buffer, size_t count) override
    {
        if (hold && QThread::currentThread() != QCoreApplication::instance()->thread()) {
            waiting = true;
            while (hold)
                QThread::msleep(2);
        }
        return fake.ReadAt(path, offset, buffer, count);
    }
    FakeSectorSource fake;
    std::atomic<bool> hold{false};
    std::atomic<bool> waiting{false};
};

TEST(PreviewPaneChoice, ARowChosenBeforeTheFirstPictureComesKeepsItsPicture)
{
    GlobalApp &app = GlobalApp::Instance();
    app.ResetRunState();
    const QString share = QDir::cleanPath(QStringLiteral(PHOTO_FIXTURE_DIR "/../share/" PHOTO_APP_NAME));
    ASSERT_TRUE(HeaderFile::LoadLists(app.Store(), share + QStringLiteral("/HeaderFile.cfg"), QString()));
    const QString path = fixturePath(QStringLiteral("raw_media.img"));
    const QByteArray image = ReadAll(path);
    ASSERT_FALSE(image.isEmpty());
    auto held = std::make_shared<HeldSource>();
    held->fake.SetImage(path, image);
    ScopedSectorSource scoped(held);

    ModalResponder responder;
    std::unique_ptr<ScanResults> window = StartWholeScan(ImageVolume(path, image.size(), MediaKindCode::ImageFixedDisk));
    ASSERT_TRUE(WaitFor([&] { return window->ResultsFrame->isVisible() && !app.WorkerBusy; }));
    // The scan shows the JPEG folder and its first picture.
    ASSERT_TRUE(WaitFor([&] { return window->Previews->ShownId() != 0 && !window->PreviewThread->IsBusy(); }));
    const qint64 first = window->Previews->ShownId();
    QTreeWidgetItem *other = nullptr;
    for (QTreeWidgetItemIterator it(window->DetailsTree); *it && !other; ++it)
        if ((*it)->text(DetailsColumn::Id).toLongLong() != first && (*it)->text(0).endsWith(QLatin1String(".JPEG")))
            other = *it;
    ASSERT_NE(other, nullptr) << "a second JPEG in the folder";
    const qint64 chosen = other->text(DetailsColumn::Id).toLongLong();

    // The worker held in a first picture; another asked for, then the row
    // chosen; the worker let go.
    held->hold = true;
    window->Previews->PreviewFirstItem();
    ASSERT_TRUE(WaitFor([&] { return held->waiting.load(); }));
    window->Previews->PreviewFirstItem();
    window->DetailsTree->clearSelection();
    other->setSelected(true);
    held->hold = false;

    ASSERT_TRUE(WaitFor([&] { return window->Previews->ShownId() == chosen; }));
    ASSERT_TRUE(WaitFor([&] { return !window->PreviewThread->IsBusy(); }));
    WaitFor([] { return false; }, 300); // what the worker said last is placed
    EXPECT_EQ(window->Previews->ShownId(), chosen) << "the first picture took the pane from the chosen row";
    EXPECT_TRUE(other->isSelected());
    window.reset();
    app.ResetRunState();
}

} // namespace previewchoice
