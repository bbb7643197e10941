// The previews of the results window after real scans of the raw media
// image: the first picture appears by itself after the scan, a selected
// JPEG, PNG or TIFF find shows its own picture, the thumbnail view fills in
// its pictures, and a running preview appears during a scan only when the
// setting asks for it.

#include "../../results/window/WindowTestSupport.h"
#include "../../fs/FsTestSupport.h"
#include "PictureDifference.h"
#include "SettingsFolder.h"
#include "HeldSectorSource.h"

#include "device/ScopedSectorSource.h"
#include "fs/fat/CDosPartition.h"
#include "fs/fat/QFileSysThread.h"
#include "platform/linux/FileSectorSource.h"
#include "platform/fake/FakeQuickPreviewPlayer.h"
#include "platform/fake/FakeSectorSource.h"
#include "preview/PhotoTypes.h"
#include "preview/QConvertImageThread.h"
#include "preview/PreviewRules.h"
#include "preview/QPreviewThread.h"
#include "results/model/TREEITEM.h"
#include "results/views/ImageItem.h"
#include "results/views/MyListWidget.h"
#include "results/views/MyRightTreeWidget.h"
#include "results/window/PreviewPaneController.h"
#include "results/window/ScanResults.h"
#include "results/window/ViewClasses.h"
#include "results/window/GlobalApp.h"
#include "scan/HeaderFile.h"
#include "widgets/AppServices.h"
#include "UserInput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

#include <algorithm>

using namespace windowtest;

namespace {

class PreviewPane : public ::testing::Test
{
protected:
    QTemporaryDir settingsDir;
    std::unique_ptr<ScanResults> window;
    VolumeRef volume;
    FsClassCode fileSystem = FsClassCode::HfsPlusOrNone; // of the next scan's volume

    void SetUp() override
    {
        // The preview settings of this program only.
        SettingsFolder::Use(settingsDir.path());
        SetSetting("ShowThumbPreview", true);
        SetSetting("CovertThumbPreview", false);
        SetSetting("ShowPreviewDuringScanning", false);
        GlobalApp &app = GlobalApp::Instance();
        app.ResetRunState();
        ASSERT_TRUE(HeaderFile::LoadLists(app.Store(), fstest::ShareDir() + QStringLiteral("/HeaderFile.cfg"), QString()));
    }

    void TearDown() override
    {
        window.reset();
        SettingsFolder::UseProgramFolder();
        GlobalApp::Instance().ResetRunState();
    }

    static void SetSetting(const char *key, bool value)
    {
        QSettings(QStringLiteral("Vantrel"), QStringLiteral("VantrelPelorixPhotoRecoveryInfo"))
            .setValue(QLatin1String(key), value);
    }

    // before: runs on the new window before its scan starts.
    void Scan(const QString &path, const std::function<void()> &before = {})
    {
        const qint64 bytes = QFileInfo(path).size();
        volume = std::make_shared<VOLUMEINFO>();
        volume->MediaKind = MediaKindCode::ImageFixedDisk;
        volume->FsClass = fileSystem;
        volume->SetDevicePath(path);
        volume->SectorSize = 512;
        volume->SizeBytes = quint64(bytes);
        volume->SectorCount = quint64(bytes + 511) / 512;
        window = std::make_unique<ScanResults>();
        ASSERT_NE(window->Previews, nullptr);
        window->ResetScanView();
        window->SetScanVolume(volume);
        window->resize(1100, 720);
        window->show();
        if (before)
            before();
        window->StartScanOnVolume(0, qint64(volume->SectorCount));
        ASSERT_TRUE(WaitFor([&] { return window->ResultsFrame->isVisible() && !GlobalApp::Instance().WorkerBusy; },
                            120000));
    }

    std::optional<tagNTDIR> Find(qint64 id) const
    {
        GlobalApp &app = GlobalApp::Instance();
        QMutexLocker lock(&app.ModelMutex);
        const TREEITEM *item = app.ItemHash.value(id, nullptr);
        return item ? std::optional<tagNTDIR>(*item->Record) : std::nullopt;
    }

    // The placed file of the raw media image that a find is.
    static QString SourceOf(const tagNTDIR &find)
    {
        for (const FixturePlacement &p : fixturePlacements(QStringLiteral("raw_media.tsv")))
            if (quint64(p.offset) == find.Location * 512)
                return p.source;
        return QString();
    }

    // The shown picture against the original file decoded and fitted.
    void ExpectShowsItsPicture(qint64 id)
    {
        const std::optional<tagNTDIR> find = Find(id);
        ASSERT_TRUE(find.has_value());
        const QString source = SourceOf(*find);
        ASSERT_FALSE(source.isEmpty());
        const QImage want = PreviewRules::Fit(QImage::fromData(fstest::MediaBytes(source)));
        const QImage shown = window->PreviewPicture->pixmap().toImage();
        EXPECT_TRUE(!shown.isNull() && !want.isNull() && shown.size() == want.size())
            << source.toStdString() << ": shown " << shown.width() << "x" << shown.height() << ", wanted "
            << want.width() << "x" << want.height();
        EXPECT_LT(testsupport::MeanDifference(shown, want), 6.0) << source.toStdString();
    }

    QTreeWidgetItem *LeftItemOf(qint64 folderId) const
    {
        for (QTreeWidgetItemIterator it(window->LeftTree); *it; ++it)
            if ((*it)->text(1).toLongLong() == folderId)
                return *it;
        return nullptr;
    }

    // The live find of a name (not the root's own), or an empty record.
    tagNTDIR LiveFindNamed(const QString &name) const
    {
        for (const tagNTDIR &find : PhotoFinds())
            if (find.Name == name && find.ParentId != 0 && !find.Deleted)
                return find;
        return tagNTDIR();
    }

    // The find's folder shown, and the find's row in it (null where either
    // is missing).
    QTreeWidgetItem *ShowRowOf(const tagNTDIR &find)
    {
        QTreeWidgetItem *folder = LeftItemOf(find.ParentId);
        if (!folder)
            return nullptr;
        window->ShowRightTreeWidgetItem(folder);
        QTreeWidgetItem *row = nullptr;
        for (QTreeWidgetItemIterator it(window->DetailsTree); *it; ++it)
            if ((*it)->text(2).toLongLong() == find.Id)
                row = *it;
        return row;
    }

    // The find's folder shown and its row chosen, as a click does.
    void ChooseRow(const tagNTDIR &find)
    {
        QTreeWidgetItem *row = ShowRowOf(find);
        ASSERT_NE(row, nullptr) << find.Name.toStdString();
        window->DetailsTree->clearSelection();
        row->setSelected(true);
    }

    bool PreviewsIdle() const
    {
        return WaitFor([&] { return !window->PreviewThread->IsBusy(); }, 120000);
    }

    // The items of the list view whose icon is their own photo (as the
    // manifest of the card names it, fitted to the icon's size), not the
    // icon of their kind.
    int ThumbnailPictures(const QString &manifest) const
    {
        const QSize size = window->ListView->iconSize();
        int pictures = 0;
        for (int row = 0; row < window->ListView->count(); ++row) {
            const ImageItem *item = ImageItem::From(window->ListView->item(row));
            QString source;
            for (const FixtureVolumeEntry &e : fixtureVolumeEntries(manifest))
                if (item && !e.isFolder && !e.deleted && e.path.section(QLatin1Char('/'), -1) == item->FileName)
                    source = e.source;
            if (source.isEmpty())
                continue;
            QImage want(size, QImage::Format_ARGB32_Premultiplied);
            want.fill(Qt::transparent);
            const QImage photo = QImage::fromData(fstest::MediaBytes(source))
                                     .scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            QPainter painter(&want);
            painter.drawImage((size.width() - photo.width()) / 2, (size.height() - photo.height()) / 2, photo);
            painter.end();
            pictures += testsupport::MeanDifference(item->icon().pixmap(size).toImage(), want) < 24 ? 1 : 0;
        }
        return pictures;
    }

    QList<tagNTDIR> PhotoFinds() const
    {
        GlobalApp &app = GlobalApp::Instance();
        QMutexLocker lock(&app.ModelMutex);
        QList<tagNTDIR> out;
        for (TREEITEM *item : std::as_const(app.ItemHash))
            if (item->Record->IsFile())
                out << *item->Record;
        return out;
    }
};

} // namespace

TEST_F(PreviewPane, FirstPictureAppearsAfterARawScan)
{
    Scan(fixturePath(QStringLiteral("raw_media.img")));
    ASSERT_TRUE(WaitFor([&] { return window->Previews->ShownId() != 0; }, 30000));
    ExpectShowsItsPicture(window->Previews->ShownId());
}

// After a FAT scan the first candidate photo was overwritten on the card:
// the pane shows the next one that loads, never "No Preview".
TEST_F(PreviewPane, FirstPictureOfAVolumeScanSkipsAnOverwrittenPhoto)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fat32.img"));
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("fat32.img")), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    fileSystem = FsClassCode::Fat;
    Scan(path);
    QList<qint64> candidates = GlobalApp::Instance().Store().FirstJpegIdList;
    ASSERT_GE(candidates.size(), 2);
    const std::optional<tagNTDIR> first = Find(candidates.first());
    ASSERT_TRUE(first.has_value());
    // The original of the first candidate, by the manifest.
    QString original;
    for (const FixtureVolumeEntry &e : fixtureVolumeEntries(QStringLiteral("fat32.tsv")))
        if (!e.isFolder && e.path.endsWith(QLatin1Char('/') + first->Name))
            original = e.source;
    ASSERT_FALSE(original.isEmpty()) << first->Name.toStdString();
    window.reset();
    ASSERT_TRUE(FreshRun());

    // Overwrite its start (and any other file of the same bytes) with zeros,
    // in the test's own copy of the card.
    {
        QFile card(path);
        ASSERT_TRUE(card.open(QIODevice::ReadWrite));
        QByteArray bytes = card.readAll();
        const QByteArray start = fstest::MediaBytes(original).left(4096);
        int overwritten = 0;
        for (qsizetype at = bytes.indexOf(start); at >= 0; at = bytes.indexOf(start, at + 1)) {
            card.seek(at);
            card.write(QByteArray(start.size(), '\0'));
            ++overwritten;
        }
        ASSERT_GE(overwritten, 1);
    }
    Scan(path);
    ASSERT_EQ(GlobalApp::Instance().Store().FirstJpegIdList.first(), first->Id);
    ASSERT_TRUE(WaitFor([&] { return window->Previews->ShownId() != 0; }, 30000))
        << "the pane gave up after the overwritten photo";
    const qint64 shownId = window->Previews->ShownId();
    EXPECT_NE(shownId, first->Id);
    EXPECT_TRUE(GlobalApp::Instance().Store().FirstJpegIdList.contains(shownId));
    // Its folder and row are chosen.
    ASSERT_EQ(window->DetailsTree->selectedItems().size(), 1);
    EXPECT_EQ(window->DetailsTree->selectedItems().first()->text(2).toLongLong(), shownId);
}

TEST_F(PreviewPane, SelectedFindsShowTheirOwnPictures)
{
    Scan(fixturePath(QStringLiteral("raw_media.img")));
    int shown = 0;
    for (const tagNTDIR &find : PhotoFinds()) {
        const QString source = SourceOf(find);
        if (!source.endsWith(QLatin1String(".jpg")) && !source.endsWith(QLatin1String(".png"))
            && !source.endsWith(QLatin1String(".tif")))
            continue;
        SCOPED_TRACE(source.toStdString());
        QTreeWidgetItem *folder = LeftItemOf(find.ParentId);
        ASSERT_NE(folder, nullptr);
        window->ShowRightTreeWidgetItem(folder);
        QTreeWidgetItem *row = nullptr;
        for (QTreeWidgetItemIterator it(window->DetailsTree); *it; ++it)
            if ((*it)->text(2).toLongLong() == find.Id)
                row = *it;
        ASSERT_NE(row, nullptr);
        window->DetailsTree->clearSelection();
        row->setSelected(true);
        ASSERT_TRUE(WaitFor([&] { return window->Previews->ShownId() == find.Id; }, 30000));
        ExpectShowsItsPicture(find.Id);
        ++shown;
    }
    EXPECT_GE(shown, 6); // three JPEGs, two PNGs and two TIFFs
}

// A chosen row whose name is no photo name is decoded by its bytes, and a
// row of a type without a preview shows the "No Preview" picture, not a text.
TEST_F(PreviewPane, ARowIsDecodedByItsBytesAndATypeWithoutPreviewShowsItsPicture)
{
    Scan(fixturePath(QStringLiteral("raw_media.img")));
    std::optional<tagNTDIR> jpeg;
    for (const tagNTDIR &find : PhotoFinds())
        if (SourceOf(find).endsWith(QLatin1String(".jpg")))
            jpeg = find;
    ASSERT_TRUE(jpeg.has_value());
    const auto showAs = [&](const QString &name) {
        {
            GlobalApp &app = GlobalApp::Instance();
            QMutexLocker lock(&app.ModelMutex);
            app.ItemHash.value(jpeg->Id)->Record->Name = name;
        }
        QTreeWidgetItem *folder = LeftItemOf(jpeg->ParentId);
        ASSERT_NE(folder, nullptr);
        window->ShowRightTreeWidgetItem(folder);
        QTreeWidgetItem *row = nullptr;
        for (QTreeWidgetItemIterator it(window->DetailsTree); *it; ++it)
            if ((*it)->text(2).toLongLong() == jpeg->Id)
                row = *it;
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(row->text(0), name);
        window->DetailsTree->clearSelection();
        row->setSelected(true);
    };
    showAs(QStringLiteral("Holiday.DAT"));
    ASSERT_TRUE(WaitFor([&] { return window->Previews->ShownId() == jpeg->Id; }, 30000));
    ExpectShowsItsPicture(jpeg->Id);

    showAs(QStringLiteral("Holiday.PGM"));
    ASSERT_TRUE(WaitFor([&] { return window->Previews->ShownId() == 0; }, 30000));
    EXPECT_TRUE(window->PreviewPicture->text().isEmpty());
    const QImage shown = window->PreviewPicture->pixmap().toImage();
    const QImage want(QStringLiteral(":/images/NoPreview.png"));
    ASSERT_FALSE(want.isNull());
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32), want.convertToFormat(QImage::Format_ARGB32));
}

TEST_F(PreviewPane, ThumbnailsOfAFolderFillIn)
{
    Scan(fixturePath(QStringLiteral("raw_media.img")));
    // The folder of the JPEG finds, in the thumbnail view.
    qint64 jpegFolder = 0;
    for (const tagNTDIR &find : PhotoFinds())
        if (SourceOf(find) == QLatin1String("photo_exif.jpg"))
            jpegFolder = find.ParentId;
    QTreeWidgetItem *folder = LeftItemOf(jpegFolder);
    ASSERT_NE(folder, nullptr);
    folder->setSelected(true);
    window->LeftTree->setCurrentItem(folder);
    window->ShowRightTreeWidgetItem(folder);
    int done = 0;
    QObject::connect(window->Previews, &PreviewPaneController::ThumbnailsDone, [&] { ++done; });
    window->ThumbViewButton->click();
    ASSERT_TRUE(WaitFor([&] { return window->ListView->count() >= 3 && done > 0; }, 30000));
    int pictures = 0;
    for (int row = 0; row < window->ListView->count(); ++row) {
        ImageItem *item = ImageItem::From(window->ListView->item(row));
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->HasThumbnail) << item->FileName.toStdString();
        pictures += item->icon().isNull() ? 0 : 1;
        EXPECT_EQ(item->ThumbWidth, 62);
    }
    EXPECT_GE(pictures, 3);

    // A larger size from the slider makes them again at that size.
    done = 0;
    window->ZoomSlider->setValue(40);
    ASSERT_TRUE(WaitFor([&] { return done > 0; }, 30000));
    for (int row = 0; row < window->ListView->count(); ++row) {
        const ImageItem *item = ImageItem::From(window->ListView->item(row));
        EXPECT_EQ(item->ThumbWidth, 102);
        EXPECT_EQ(item->icon().availableSizes().value(0), QSize(102, 102));
    }
}

TEST_F(PreviewPane, RunningPreviewOnlyWhenTheSettingIsOn)
{
    // A card of 150 small GIF pictures: the scan asks for a running preview
    // at every hundredth find.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gifs.img"));
    const QByteArray gif = fstest::MediaBytes(QStringLiteral("picture.gif"));
    QByteArray card;
    for (int i = 0; i < 150; ++i) {
        card.append(gif);
        card.append(QByteArray((512 - card.size() % 512) % 512 + 512, '\0'));
    }
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(card);
    }
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "on" : "off");
        SetSetting("ShowPreviewDuringScanning", on);
        window.reset();
        GlobalApp::Instance().ResetRunState();
        ASSERT_TRUE(HeaderFile::LoadLists(GlobalApp::Instance().Store(),
                                          fstest::ShareDir() + QStringLiteral("/HeaderFile.cfg"), QString()));
        // Counted on the worker's thread, as the pictures leave it.
        std::atomic<int> sent{0};
        Scan(path, [&] {
            QObject::connect(window->PreviewThread, &QPreviewThread::SetPixmap, window->PreviewThread,
                             [&](const QImage &) { ++sent; }, Qt::DirectConnection);
        });
        // Requests come queued; the worker answers them after the scan too.
        WaitFor([&] { return !window->PreviewThread->IsBusy(); }, 30000);
        WaitFor([] { return false; }, 200);
        if (on) {
            EXPECT_GT(sent.load(), 0);
        } else {
            EXPECT_EQ(sent.load(), 0);
        }
        window.reset(); // before the counter goes
    }
}

// A photo of a card that stopped answering while its picture was read: the
// pane says that it could not be read, never shows what came of the read
// (the top of the photo over zeros). A photo of a card that still answers,
// with a few sectors that could not be read, is shown with a line that says
// part of it could not be read.
TEST_F(PreviewPane, APhotoThatCouldNotBeReadIsSaidSo)
{
    const QString path = fixturePath(QStringLiteral("fat32.img"));
    const QByteArray card = fixtureBytes(QStringLiteral("fat32.img"));
    ASSERT_FALSE(card.isEmpty());
    auto source = std::make_shared<FakeSectorSource>();
    source->SetImage(path, card);
    ScopedSectorSource scoped(source);
    fileSystem = FsClassCode::Fat;
    Scan(path);

    // The two largest JPEGs that lie whole in one run, and where.
    struct Photo
    {
        qint64 id = 0;
        qint64 at = 0;
        qint64 size = 0;
    };
    QList<Photo> photos;
    for (const FixtureVolumeEntry &e : fixtureVolumeEntries(QStringLiteral("fat32.tsv"))) {
        if (e.isFolder || e.deleted || !e.path.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive)
            || e.size < 4096)
            continue;
        const QByteArray bytes = fstest::MediaBytes(e.source);
        const qint64 at = card.indexOf(bytes.left(4096));
        if (at < 0 || card.mid(at, bytes.size()) != bytes)
            continue;
        const QString name = e.path.section(QLatin1Char('/'), -1);
        for (const tagNTDIR &find : PhotoFinds())
            if (find.Name == name && qint64(find.Size) == bytes.size() && find.ParentId != 0)
                photos << Photo{find.Id, at, bytes.size()};
    }
    std::sort(photos.begin(), photos.end(), [](const Photo &a, const Photo &b) { return a.size > b.size; });
    ASSERT_GE(photos.size(), 2) << "the card holds whole JPEGs";

    int placed = 0; // pictures or placeholders put in the pane
    QObject::connect(window->Previews, &PreviewPaneController::PicturePlaced, window.get(), [&] { ++placed; });
    const auto choose = [&](qint64 id) {
        const std::optional<tagNTDIR> find = Find(id);
        ASSERT_TRUE(find.has_value());
        QTreeWidgetItem *folder = LeftItemOf(find->ParentId);
        ASSERT_NE(folder, nullptr);
        window->ShowRightTreeWidgetItem(folder);
        QTreeWidgetItem *row = nullptr;
        for (QTreeWidgetItemIterator it(window->DetailsTree); *it; ++it)
            if ((*it)->text(2).toLongLong() == id)
                row = *it;
        ASSERT_NE(row, nullptr);
        window->DetailsTree->clearSelection();
        window->PreviewPicture->clear();
        placed = 0;
        row->setSelected(true);
    };

    // The card stops answering halfway through the first photo.
    const Photo lost = photos[0];
    source->AddUnreadable(path, quint64(lost.at + lost.size / 2), quint64(lost.size - lost.size / 2));
    source->SetCachedOnly(path, true);
    choose(lost.id);
    ASSERT_TRUE(WaitFor([&] { return placed > 0; }));
    EXPECT_NE(window->Previews->ShownId(), lost.id) << "a picture of what could be read was shown";
    EXPECT_TRUE(window->PreviewPicture->pixmap().isNull());
    EXPECT_TRUE(window->PreviewPicture->text().contains(QStringLiteral("could not be read")))
        << qPrintable(window->PreviewPicture->text());
    EXPECT_TRUE(window->PreviewPicture->text().contains(QStringLiteral("stopped responding")))
        << qPrintable(window->PreviewPicture->text());

    // Put back: the next photo the user chooses asks the card afresh (no scan
    // or save begins in between), and it answers, but one sector of that
    // photo fails.
    source->SetCachedOnly(path, false);
    const Photo damaged = photos[1];
    source->AddUnreadable(path, quint64(damaged.at + damaged.size / 2) / 512 * 512, 512);
    choose(damaged.id);
    ASSERT_TRUE(WaitFor([&] { return placed > 0; }));
    EXPECT_EQ(window->Previews->ShownId(), damaged.id) << qPrintable(window->PreviewPicture->text());
    EXPECT_FALSE(window->PreviewPicture->pixmap().isNull());
    EXPECT_EQ(window->PreviewPicture->toolTip(), QStringLiteral("Part of this file could not be read."));
}

// A card that stops answering and is put back, as a user meets it in the
// window (a movie whose sectors fail says so first): a sound, then a movie, asked for while it is gone say that the card
// stopped responding, where a photo says it too, and play nothing; while it
// stays gone each preview asks it once past the cache and reads nothing
// else. Put back, the next preview the user asks for reads it: the movie
// plays and a photo shows, with no scan or save begun in between.
TEST_F(PreviewPane, PreviewsOfACardThatStoppedAnsweringSaySoAndReadItOncePutBack)
{
    FakeQuickPreviewPlayer player;
    AppServices::SetPlayer(&player);
    // The window, which holds the player, goes before it.
    struct PlayerBack
    {
        std::unique_ptr<ScanResults> &window;
        ~PlayerBack()
        {
            window.reset();
            AppServices::SetPlayer(nullptr);
        }
    } playerBack{window};
    const QString path = fixturePath(QStringLiteral("fat32.img"));
    const QByteArray card = fixtureBytes(QStringLiteral("fat32.img"));
    ASSERT_FALSE(card.isEmpty());
    auto source = std::make_shared<FakeSectorSource>();
    source->SetImage(path, card);
    ScopedSectorSource scoped(source);
    fileSystem = FsClassCode::Fat;
    GlobalApp &app = GlobalApp::Instance();
    app.FileUtilPath = QStringLiteral("/opt/share/FileUtil");
    Scan(path);
    app.ShowPreviewNotice = false; // the notice before the first preview is another test's

    // A live find of each kind, by its name, and where its bytes lie.
    const auto findNamed = [&](const QString &name) {
        for (const tagNTDIR &find : PhotoFinds())
            if (find.Name == name && find.ParentId != 0)
                return find;
        return tagNTDIR();
    };
    const tagNTDIR sound = findNamed(QStringLiteral("tune.mp3"));
    const tagNTDIR movie = findNamed(QStringLiteral("clip.mp4"));
    tagNTDIR photo;
    for (const FixtureVolumeEntry &e : fixtureVolumeEntries(QStringLiteral("fat32.tsv")))
        if (photo.Id == 0 && !e.isFolder && !e.deleted && e.path.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive))
            photo = findNamed(e.path.section(QLatin1Char('/'), -1));
    for (const tagNTDIR *find : std::initializer_list<const tagNTDIR *>{&sound, &movie, &photo})
        ASSERT_NE(find->Id, 0) << "the card holds a sound, a movie and a photo";
    const QByteArray soundBytes = fstest::MediaBytes(QStringLiteral("tune.mp3"));
    const qint64 soundAt = card.indexOf(soundBytes.left(2048));
    ASSERT_GE(soundAt, 0);

    const auto choose = [&](const tagNTDIR &find) {
        QTreeWidgetItem *row = ShowRowOf(find);
        ASSERT_NE(row, nullptr) << find.Name.toStdString();
        window->DetailsTree->clearSelection();
        window->PreviewPicture->clear();
        testsupport::ClickRow(window->DetailsTree, row);
    };
    const auto paneSays = [&](const QString &words) {
        return WaitFor([&] { return window->PreviewPicture->text().contains(words); }, 30000);
    };
    const auto idle = [&] { return WaitFor([&] { return !window->PreviewThread->IsBusy(); }, 30000); };
    const QString lost = QStringLiteral("This file could not be read: the disk or card stopped responding. "
                                        "Please check that it is connected.");

    // While the card answers, a movie whose sectors all fail says so, and
    // plays nothing.
    const tagNTDIR damaged = findNamed(QStringLiteral("clip.mov"));
    ASSERT_NE(damaged.Id, 0);
    const QByteArray damagedBytes = fstest::MediaBytes(QStringLiteral("clip.mov"));
    const qint64 damagedAt = card.indexOf(damagedBytes.left(2048));
    ASSERT_GE(damagedAt, 0);
    ASSERT_TRUE(idle());
    source->AddUnreadable(path, quint64(damagedAt) / 512 * 512, quint64(damagedBytes.size()) / 512 * 512 + 1024);
    choose(damaged);
    EXPECT_TRUE(paneSays(QStringLiteral("This file could not be read: its sectors could not be read.")))
        << qPrintable(window->PreviewPicture->text());
    EXPECT_TRUE(player.Starts.isEmpty());

    // The card stops answering while the sound is read.
    ASSERT_TRUE(idle());
    source->AddUnreadable(path, quint64(soundAt), quint64(soundBytes.size()));
    source->SetCachedOnly(path, true);
    choose(sound);
    EXPECT_TRUE(paneSays(lost)) << qPrintable(window->PreviewPicture->text());
    EXPECT_TRUE(player.Starts.isEmpty());
    // The words stand clear of the pane's edges, also in a pane no wider
    // than they are long (where they ran from edge to edge).
    {
        QLabel *pane = window->PreviewPicture;
        const int wide = pane->fontMetrics().horizontalAdvance(lost) + 4;
        pane->setFixedWidth(wide);
        const QImage shot = pane->grab().toImage();
        pane->setMinimumWidth(0);
        pane->setMaximumWidth(QWIDGETSIZE_MAX);
        int inkLeft = shot.width();
        int inkRight = -1;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (qGray(shot.pixel(x, y)) < 160) {
                    inkLeft = qMin(inkLeft, x);
                    inkRight = qMax(inkRight, x);
                }
        ASSERT_GE(inkRight, 0) << "no words drawn";
        EXPECT_GE(inkLeft, PreviewPaneController::TextMargin - 2);
        EXPECT_LE(inkRight, shot.width() - PreviewPaneController::TextMargin + 1);
    }

    // Still gone: the movie costs one probe and no read, and says so too.
    ASSERT_TRUE(idle());
    const int probes = source->UncachedReadCount();
    const int reads = source->ReadCount();
    choose(movie);
    EXPECT_TRUE(paneSays(lost)) << qPrintable(window->PreviewPicture->text());
    ASSERT_TRUE(idle());
    EXPECT_EQ(source->UncachedReadCount() - probes, 1);
    EXPECT_EQ(source->ReadCount(), reads);
    EXPECT_TRUE(player.Starts.isEmpty());

    // Put back: the movie plays, and a photo shows.
    source->SetCachedOnly(path, false);
    choose(movie);
    ASSERT_TRUE(WaitFor([&] { return !player.Starts.isEmpty(); }, 30000))
        << qPrintable(window->PreviewPicture->text());
    EXPECT_EQ(player.Starts.first().Arguments.value(2), movie.Name);
    int placed = 0;
    QObject::connect(window->Previews, &PreviewPaneController::PicturePlaced, window.get(), [&] { ++placed; });
    choose(photo);
    ASSERT_TRUE(WaitFor([&] { return placed > 0; }, 30000));
    EXPECT_EQ(window->Previews->ShownId(), photo.Id) << qPrintable(window->PreviewPicture->text());
    EXPECT_FALSE(window->PreviewPicture->pixmap().isNull());
}

// Back while the preview of a photo is being read: the window goes back at
// once, and the FAT reader's tables (which the read follows the photo's
// chain through) stay until that read has ended, then go.
TEST_F(PreviewPane, BackWhileAPreviewIsReadKeepsTheReadersTablesUntilTheReadEnds)
{
    const QString path = fixturePath(QStringLiteral("fat32.img"));
    auto held = std::make_shared<testsupport::HeldSectorSource>(CurrentSectorSource());
    ScopedSectorSource scoped(held);
    fileSystem = FsClassCode::Fat;
    Scan(path);
    GlobalApp::Instance().ShowPreviewNotice = false;
    ASSERT_TRUE(PreviewsIdle());
    const tagNTDIR photo = LiveFindNamed(QStringLiteral("picture.png")); // in two fragments
    ASSERT_NE(photo.Id, 0);
    auto *fat = qobject_cast<QFileSysThread *>(GlobalApp::Instance().Session().VolumeScannerFor(FsClassCode::Fat));
    ASSERT_NE(fat, nullptr);
    const auto tablesHold = [&] { return fat->Reader()->FilePlan(photo).Bytes() == photo.Size; };
    ASSERT_TRUE(tablesHold());
    quint64 first = 0;
    ASSERT_TRUE(fat->Files()->FirstDeviceSector(photo, &first));

    held->Hold(path, first * 512, 512);
    ChooseRow(photo);
    ASSERT_TRUE(held->WaitUntilWaiting(path, 1, 120000));
    ModalResponder responder;
    responder.Rule(QStringLiteral("Save Scan Information?"), QStringLiteral("No"));
    window->BackButton->click();
    EXPECT_FALSE(window->isVisible()) << "Back waited for the card";
    EXPECT_TRUE(tablesHold()) << "the tables went while the preview read through them";

    held->LetGoAll();
    ASSERT_TRUE(PreviewsIdle());
    EXPECT_FALSE(tablesHold()) << "the tables stayed after the preview ended";
}

// Leaving the results closes the source: no descriptor of the card stays
// open (a pulled card would stay held by it), whether a preview was still
// being read when Back was pressed or not.
TEST_F(PreviewPane, LeavingTheResultsClosesTheSource)
{
    const QString path = fixturePath(QStringLiteral("fat32.img"));
    fileSystem = FsClassCode::Fat;
    for (const bool readUnderWay : {false, true}) {
        SCOPED_TRACE(readUnderWay ? "a preview being read" : "nothing being read");
        auto files = std::make_shared<FileSectorSource>();
        auto held = std::make_shared<testsupport::HeldSectorSource>(files);
        ScopedSectorSource scoped(held);
        Scan(path);
        GlobalApp::Instance().ShowPreviewNotice = false;
        ASSERT_TRUE(PreviewsIdle());
        const tagNTDIR shown = LiveFindNamed(QStringLiteral("IMG_0001.JPG"));
        ASSERT_NE(shown.Id, 0);
        ChooseRow(shown);
        ASSERT_TRUE(WaitFor([&] { return window->Previews->ShownId() == shown.Id; }, 120000));
        ASSERT_TRUE(PreviewsIdle());
        EXPECT_EQ(files->OpenCount(), 1);
        if (readUnderWay) {
            const tagNTDIR next = LiveFindNamed(QStringLiteral("IMG_0002.JPG"));
            quint64 first = 0;
            ASSERT_TRUE(window->FatThread->Files()->FirstDeviceSector(next, &first));
            held->Hold(path, first * 512, 512);
            ChooseRow(next);
            ASSERT_TRUE(held->WaitUntilWaiting(path, 1, 120000));
        }
        ModalResponder responder;
        responder.Rule(QStringLiteral("Save Scan Information?"), QStringLiteral("No"));
        window->BackButton->click();
        held->LetGoAll();
        EXPECT_TRUE(WaitFor([&] { return files->OpenCount() == 0; }, 120000));
        window.reset();
        GlobalApp::Instance().ResetRunState();
    }
}

// Thumbnails asked for while the card was out stay generic; once it is back,
// showing the folder again reads them.
TEST_F(PreviewPane, ThumbnailsThatFailedWhileTheCardWasOutAreReadWhenTheFolderIsShownAgain)
{
    const QString path = fixturePath(QStringLiteral("fat32.img"));
    auto source = std::make_shared<FakeSectorSource>();
    source->SetImage(path, fixtureBytes(QStringLiteral("fat32.img")));
    ScopedSectorSource scoped(source);
    fileSystem = FsClassCode::Fat;
    Scan(path);
    ASSERT_TRUE(PreviewsIdle());
    const tagNTDIR photo = LiveFindNamed(QStringLiteral("IMG_0001.JPG"));
    ASSERT_NE(photo.Id, 0);
    QTreeWidgetItem *camera = LeftItemOf(photo.ParentId);
    QTreeWidgetItem *music = LeftItemOf(LiveFindNamed(QStringLiteral("tune.mp3")).ParentId);
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(music, nullptr);
    // The finds the preview worker answered a thumbnail for.
    QSet<qint64> answered;
    QObject::connect(window->PreviewThread, &QPreviewThread::ThumbnailReady, window.get(),
                     [&](quint64, qint64 id) { answered.insert(id); });
    // The list shows the folder, every photo of it was answered, and no
    // thumbnail pass is asked for or under way.
    const auto shownAndAnswered = [&](qint64 folderId) {
        if (window->ListView->count() == 0 || window->PreviewThread->IsBusy()
            || window->ConvertImageThread->IsPending())
            return false;
        for (int row = 0; row < window->ListView->count(); ++row) {
            const ImageItem *item = ImageItem::From(window->ListView->item(row));
            if (!item || item->GetParentId() != folderId)
                return false;
            if (PhotoTypes::IsPhotoFileName(item->FileName) && !answered.contains(item->GetId()))
                return false;
        }
        return true;
    };
    // The folder clicked in the left tree of the thumbnail view.
    const auto showThumbnails = [&](QTreeWidgetItem *folder) {
        answered.clear();
        window->LeftTree->setCurrentItem(folder);
        folder->setSelected(true);
        emit window->LeftTree->itemClicked(folder, 0);
        return WaitFor([&] { return shownAndAnswered(folder->text(1).toLongLong()); }, 120000);
    };
    window->ThumbViewButton->click();
    // As long as the thumbnail passes below: the worker runs at the lowest
    // priority, and a busy machine may leave it waiting that long.
    ASSERT_TRUE(WaitFor([&] { return window->ViewState().ThumbViewActive && !window->PreviewThread->IsBusy(); },
                        120000));

    // The card is pulled: nothing reads, the thumbnails stay generic.
    source->DieAfterReads(path, 0, FakeSectorSource::AfterDeath::NothingAnswers);
    ASSERT_TRUE(showThumbnails(camera));
    ASSERT_GE(window->ListView->count(), 3);
    EXPECT_EQ(ThumbnailPictures(QStringLiteral("fat32.tsv")), 0);

    // Put back: another folder, then this one again.
    source->DieAfterReads(path, -1);
    ASSERT_TRUE(showThumbnails(music));
    ASSERT_TRUE(showThumbnails(camera));
    EXPECT_TRUE(WaitFor([&] { return ThumbnailPictures(QStringLiteral("fat32.tsv")) == 3; }, 120000))
        << ThumbnailPictures(QStringLiteral("fat32.tsv")) << " of the 3 photos shown";
}
