// Pictures of the results window's views over the finds of a card's file
// system, taken from the real results window (results_views_*.png). The
// finds are filed through the window's own result model, as the file-system
// readers file them.

#include "WindowTestSupport.h"

#include "device/VOLUMEINFO.h"
#include "formats/tagNTDIR.h"
#include "results/model/EntryIds.h"
#include "results/model/ResultModel.h"
#include "results/window/ScanResults.h"
#include "results/window/ViewClasses.h"
#include "results/window/GlobalApp.h"
#include "scan/ScanSession.h"
#include "widgets/Look.h"

#include <QDir>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

using namespace windowtest;

namespace {

// Each test gets its own window over a made-up FAT volume, while the GlobalApp singleton is shared
// between tests and therefore reset both before and after. When SetUp skips, the test body does
// not run but TearDown still does, so TearDown has to cope with a null window.
class ResultsViewsShots : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = qEnvironmentVariable("PHOTO_SCREENSHOT_DIR");
        if (m_dir.isEmpty())
            GTEST_SKIP() << "PHOTO_SCREENSHOT_DIR not set";
        QDir().mkpath(m_dir);
        Look::InstallApplicationLook(*qApp);
        GlobalApp::Instance().ResetRunState();
        window = std::make_unique<ScanResults>();
        auto volume = std::make_shared<VOLUMEINFO>();
        volume->FsClass = FsClassCode::Fat;
        volume->MediaKind = MediaKindCode::None;
        volume->ParentNumber = 1;
        volume->SetDevicePath(QStringLiteral("/dev/null"));
        volume->SetDisplayName(QStringLiteral("CANON_DC"));
        volume->SizeText = QStringLiteral("1.87 GB");
        volume->FsTag = QStringLiteral("FAT32");
        volume->SectorSize = 512;
        window->SetScanVolume(volume);
        window->ResetScanView();
        window->resize(1100, 720);
        window->show();
    }
    void TearDown() override
    {
        // The window goes first, while the session still holds its volume; then the session lets
        // go of the volume and the shared state is reset for the next test.
        window.reset();
        GlobalApp::Instance().Session().SetVolume(nullptr);
        GlobalApp::Instance().ResetRunState();
    }

    // A card as a camera leaves it: DCIM with two folders of pictures and a
    // film, a deleted picture, music and a file without a type.
    void FileCard()
    {
        ResultModel &model = *window->Model;
        model.CreateRootEntry(ResultModel::FsFat);
        quint64 bytes = 0;
        quint32 files = 0;
        // Files one entry under its parent. The size decides the kind: 0 makes a folder, anything
        // else a file, so an empty file cannot be made this way.
        const auto add = [&](qint64 id, qint64 parent, const char *name, quint64 size, bool deleted = false) {
            tagNTDIR r;
            r.Id = id;
            r.ParentId = parent;
            r.Flags = size ? EntryFlags::File : EntryFlags::Folder;
            r.Size = size;
            r.Deleted = deleted ? 1 : 0;
            // Packed FAT date: years since 1980 from bit 9, month from bit 5, day in the low five
            // bits. Id 100 gives 30, 3 and 1 + 19, which is 20 March 2010. The remainder by 27
            // keeps the day within 1 to 27, valid in any month.
            r.CreatedDate = (30u << 9) | (3u << 5) | quint32(1 + id % 27);
            // Packed FAT time: hour from bit 11, minute from bit 5, seconds left at 0. Id 100
            // gives hour 9 + 0 and minute 40, so 09:40; hours stay within 9 to 18.
            r.CreatedTime = (quint32(9 + id % 10) << 11) | (quint32(id % 60) << 5);
            r.ModifiedDate = r.CreatedDate;
            // Five minutes later, added straight to the minute field with no carry into the hour.
            // The ids used here reach minute 50 at most (id 110), so 55 is the highest result; an
            // id whose remainder by 60 is 55 or more would give an invalid minute.
            r.ModifiedTime = r.CreatedTime + (5u << 5);
            QString text = QString::fromLatin1(name);
            model.AddEntryToTree(&r, text, ResultModel::FsFat, ResultModel::KindDirectory);
            // Folders stay out of the totals, the deleted picture counts. The card below comes to
            // 18 files and 191507481 bytes.
            if (size) {
                bytes += size;
                ++files;
            }
        };
        const qint64 root = EntryIds::FatRoot;
        // Folders are filed before their contents, and their ids 10 to 13 are the parent ids given
        // further down. New entries need an unused id.
        add(10, root, "DCIM", 0);
        add(11, 10, "100CANON", 0);
        add(12, 10, "101CANON", 0);
        add(13, root, "MUSIC", 0);
        for (int i = 0; i < 9; ++i) {
            const QByteArray name = "IMG_" + QByteArray::number(4711 + i) + ".JPG";
            add(100 + i, 11, name.constData(), 2400000 + quint64(i) * 173000);
        }
        // Deleting on FAT overwrites the first byte of the name, hence the underscore in place of
        // the I. The number continues the series, which ended at 4719.
        add(109, 11, "_MG_4720.JPG", 2817311, true);
        add(110, 11, "MVI_4721.MOV", 48211003);
        for (int i = 0; i < 4; ++i) {
            const QByteArray name = "IMG_" + QByteArray::number(4801 + i) + ".CR2";
            add(120 + i, 12, name.constData(), 24100000 + quint64(i) * 91000);
        }
        add(130, 13, "holiday.mp3", 5120311);
        add(131, 13, "birdsong.wav", 10584044);
        add(140, root, "README", 812);
        ASSERT_TRUE(WaitFor([&] { return window->LeftTree->topLevelItemCount() == 1; }));
        GlobalApp &app = GlobalApp::Instance();
        // No scan runs here, so the totals a scan would have gathered are set by hand, before
        // ShowRootChild is called.
        app.FoundBytes = bytes;
        app.FoundFileCount = files;
        app.FileSystemEntriesFirst = true;
        window->HideMacFileProgressWidget(QString());
        window->ShowRootChild();
    }

    // Walks the tree depth first, parents before children, and returns the first item whose first
    // column starts with the name, or null. A prefix is enough, so text after the name does no
    // harm, but a shorter name may hit an earlier item.
    QTreeWidgetItem *LeftItem(const QString &name) const
    {
        for (QTreeWidgetItemIterator it(window->LeftTree); *it; ++it)
            if ((*it)->text(0).startsWith(name))
                return *it;
        return nullptr;
    }

    void Save(const char *name)
    {
        // The condition never holds, so the wait runs its full length and gives the view time to
        // settle before it is grabbed.
        WaitFor([] { return false; }, 300);
        const QString path = m_dir + QStringLiteral("/results_views_%1.png").arg(QLatin1String(name));
        EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
    }

    std::unique_ptr<ScanResults> window;
    QString m_dir;
};

} // namespace

TEST_F(ResultsViewsShots, FolderTreeInEveryView)
{
    FileCard();
    QTreeWidgetItem *folder = LeftItem(QStringLiteral("100CANON"));
    ASSERT_NE(folder, nullptr);
    window->LeftTree->setCurrentItem(folder);
    // setCurrentItem does not emit itemClicked, so the handler is called directly. The folder
    // chosen here stays the subject of the later views, as just the view buttons are clicked
    // between pictures.
    window->OnRightTreeWidgetItemShow(folder, 0);
    Save("details");
    window->ThumbViewButton->click();
    Save("thumbnails");
    window->ColumnViewButton->click();
    Save("column");
    window->CoverFlowViewButton->click();
    Save("coverflow");
    window->DetailsViewButton->click();
}

TEST_F(ResultsViewsShots, FileListByTypeAndFiltered)
{
    FileCard();
    window->OnFileList();
    for (QTreeWidgetItemIterator it(window->LeftTree); *it; ++it)
        (*it)->setExpanded(true);
    // Without a JPEG item the picture is still taken, with no type chosen.
    if (QTreeWidgetItem *jpeg = LeftItem(QStringLiteral("JPEG"))) {
        window->LeftTree->setCurrentItem(jpeg);
        window->OnRightTreeWidgetItemShow(jpeg, 0);
    }
    Save("filelist");
    window->OnFilteredList();
    for (QTreeWidgetItemIterator it(window->LeftTree); *it; ++it)
        (*it)->setExpanded(true);
    Save("filtered");
}
