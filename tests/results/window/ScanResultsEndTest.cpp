// How a scan ends in the results window and how the window is closed: the
// last texts of the scan pane, the first details view, the scan-complete
// dialog, and closing while a scan or a save runs.

#include "WindowTestSupport.h"
#include "SettingsFolder.h"

#include "results/window/GlobalApp.h"
#include "device/ScopedSectorSource.h"
#include "device/VOLUMEINFO.h"
#include "platform/SectorSource.h"
#include "platform/fake/FakeQuickPreviewPlayer.h"
#include "platform/fake/FakeSectorSource.h"
#include "recover/ScanInfoReader.h"
#include "results/model/EntryIds.h"
#include "results/model/ResultModel.h"
#include "results/window/MsgInfoDlg.h"
#include "results/window/QSavingProgress.h"
#include "results/window/ScanResults.h"
#include "results/window/ViewClasses.h"
#include "scan/HeaderFile.h"
#include "scan/ScanSession.h"
#include "tests/support/Fixtures.h"
#include "widgets/AppServices.h"
#include "widgets/SaveFolder.h"

#include <QDir>
#include <QFileDialog>
#include <QSettings>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

#include <atomic>
#include "PhotoTestPaths.h"

using namespace windowtest;

namespace {

// Serves an image from memory, but holds every read back while it is shut,
// so that a scan stays busy for as long as a test needs.
class GatedSource : public SectorSource
{
public:
    explicit GatedSource(std::shared_ptr<FakeSectorSource> inner)
        : m_inner(std::move(inner))
    {
    }
    qint64 ReadAt(const QString &path, quint64 offset, void *buffer, size_t count) override
    {
        while (Shut)
            QThread::msleep(5);
        return m_inner->ReadAt(path, offset, buffer, count);
    }
    std::atomic<bool> Shut{true};

private:
    std::shared_ptr<FakeSectorSource> m_inner;
};

class ScanEnd : public ::testing::Test
{
protected:
    std::unique_ptr<ScanResults> window;

    void SetUp() override
    {
        GlobalApp &app = GlobalApp::Instance();
        app.ResetRunState();
        // No volume of an earlier test: a window that scanned nothing probes no device.
        app.Session().SetVolume(nullptr);
        ASSERT_TRUE(HeaderFile::LoadLists(
            app.Store(), QDir::cleanPath(QStringLiteral(PHOTO_FIXTURE_DIR "/../share/" PHOTO_APP_NAME "/HeaderFile.cfg")),
            QString()));
    }
    void TearDown() override
    {
        window.reset();
        GlobalApp::Instance().ResetRunState();
    }

    // A results window shown with one photo found on a FAT volume.
    void ShowWithOneFind()
    {
        window = std::make_unique<ScanResults>();
        window->ResetScanView();
        window->show();
        window->Model->CreateRootEntry(ResultModel::FsFat);
        tagNTDIR record;
        record.Id = 10;
        record.ParentId = EntryIds::FatRoot;
        record.Flags = EntryFlags::File;
        record.Size = 1000;
        QString name = QStringLiteral("IMG_0001.JPG");
        window->Model->AddEntryToTree(&record, name, ResultModel::FsFat, ResultModel::KindDirectory);
    }

    static VolumeRef ImageVolume(const QString &path, quint64 bytes)
    {
        auto volume = std::make_shared<VOLUMEINFO>();
        volume->MediaKind = MediaKindCode::ImageFixedDisk;
        volume->SetDevicePath(path);
        volume->SectorSize = 512;
        volume->SizeBytes = bytes;
        volume->SectorCount = (bytes + 511) / 512;
        return volume;
    }

    void StartScan(const VolumeRef &volume) { window = StartWholeScan(volume); }

    bool ScanEnded()
    {
        return WaitFor([&] { return window->ResultsFrame->isVisible() && !GlobalApp::Instance().WorkerBusy; });
    }
};

const QString kExitBlocked = QStringLiteral("Application Running.|Please halt the current process to Exit.");
const QString kKeepQuestion =
    QStringLiteral("Save Scan Information?|Click Yes if you wish to resume recovery at a later stage.");

} // namespace

// The totals shown while a raw scan runs follow every find; the empty text
// that ends the scan only refreshes the folder counts and is never shown.
TEST_F(ScanEnd, TheTotalsShownDuringAScanAreNeverEmptied)
{
    ModalResponder responder;
    const QString image = fixturePath(QStringLiteral("raw_media.img"));
    window = std::make_unique<ScanResults>();
    QStringList shown;
    QObject::connect(window.get(), &ScanResults::SetFolderFound, [&shown](const QString &text) { shown << text; });
    window->ResetScanView();
    window->SetScanVolume(ImageVolume(image, quint64(QFileInfo(image).size())));
    window->show();
    window->StartScanOnVolume(0, qint64(QFileInfo(image).size() / 512));
    ASSERT_TRUE(ScanEnded());
    // The scan's very last signal (the empty text) was sent before the
    // worker cleared its busy flag.
    QApplication::processEvents();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_FALSE(shown.contains(QString()));
    EXPECT_TRUE(shown.last().contains(QStringLiteral(" in 15 File(s) in "))) << qPrintable(shown.last());
    EXPECT_TRUE(window->ItemsFoundLine->text().endsWith(shown.last()));
}

// Finds of one type are named by what they hold (capture date, camera,
// picture size), so their names tend to differ in the middle: the details
// view shows them whole, and each whole in its tool tip.
TEST_F(ScanEnd, FindsShowTheirWholeNamesInTheDetailsView)
{
    ModalResponder responder;
    const QString image = fixturePath(QStringLiteral("raw_media.img"));
    StartScan(ImageVolume(image, quint64(QFileInfo(image).size())));
    window->resize(1280, 800);
    ASSERT_TRUE(ScanEnded());
    // The workers end before the window shows what they found: the
    // completion box comes after the first display, and the views take no
    // click while they fill.
    ASSERT_TRUE(WaitFor([&] {
        return responder.Count(QStringLiteral("MsgInfoDlg")) == 1 && !GlobalApp::Instance().ResultsViewFilling;
    }));
    QTreeWidgetItem *jpeg = nullptr;
    for (QTreeWidgetItemIterator it(window->LeftTree); *it; ++it)
        if ((*it)->text(0).startsWith(QStringLiteral("JPEG")))
            jpeg = *it;
    ASSERT_NE(jpeg, nullptr);
    window->OnRightTreeWidgetItemShow(jpeg, 0);
    QTreeWidget *rows = window->DetailsTree;
    ASSERT_TRUE(WaitFor([&] { return rows->topLevelItemCount() == 3; }));
    QApplication::processEvents();

    // Each name fits its column beside the check box and the icon.
    const int column = rows->header()->sectionSize(0);
    for (int i = 0; i < rows->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = rows->topLevelItem(i);
        EXPECT_GE(column, QFontMetrics(row->font(0)).horizontalAdvance(row->text(0)) + 40) << qPrintable(row->text(0));
        EXPECT_TRUE(row->text(0).endsWith(QStringLiteral(").JPEG"))) << qPrintable(row->text(0));
        EXPECT_EQ(row->toolTip(0), row->text(0));
    }
}

// Closing the window while a scan runs asks the user to stop the scan first;
// the scan goes on. Once nothing runs, closing offers to keep the scan; not
// keeping it ends the program through its orderly clean-up, which releases
// the found files.
TEST_F(ScanEnd, ClosingDuringAScanIsRefusedAndLaterEndsTheProgramInOrder)
{
    const QByteArray media = fixtureBytes(QStringLiteral("raw_media.img"));
    const QString path = QStringLiteral("/media/CARD.img");
    auto fake = std::make_shared<FakeSectorSource>();
    fake->SetImage(path, media);
    auto gated = std::make_shared<GatedSource>(fake);
    ScopedSectorSource scoped(gated);
    GlobalApp &app = GlobalApp::Instance();

    {
        ModalResponder responder;
        StartScan(ImageVolume(path, quint64(media.size())));
        ASSERT_TRUE(WaitFor([&] { return app.WorkerBusy.load(); }));
        EXPECT_FALSE(window->close());
        EXPECT_EQ(responder.Texts, QStringList{kExitBlocked});
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(app.WorkerBusy);
        EXPECT_FALSE(app.ExitQueryOpen);
        EXPECT_FALSE(app.AbortRequested);

        gated->Shut = false;
        ASSERT_TRUE(ScanEnded());
        EXPECT_EQ(app.FoundFileCount.load(), 15u) << "the scan ran to its end";
        EXPECT_TRUE(WaitFor([&] { return responder.Texts.contains(QStringLiteral("MsgInfoDlg")); }));
    }
    {
        QMutexLocker lock(&app.ModelMutex);
        EXPECT_FALSE(app.ItemHash.isEmpty());
    }
    ModalResponder no(QMessageBox::No);
    EXPECT_TRUE(window->close());
    EXPECT_EQ(no.Texts, QStringList{kKeepQuestion}) << "asked once, and no longer told to stop";
    QMutexLocker lock(&app.ModelMutex);
    EXPECT_TRUE(app.ItemHash.isEmpty()) << "the clean-up released the model";
}

TEST_F(ScanEnd, ClosingDuringASaveShowsTheSavingDialogAgainAndIsRefused)
{
    GlobalApp &app = GlobalApp::Instance();
    window = std::make_unique<ScanResults>();
    window->ResetScanView();
    window->show();
    ModalResponder responder;

    // A right-pane build refuses the close without a question.
    app.ResultsViewFilling = true;
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(responder.Texts.isEmpty());
    app.ResultsViewFilling = false;

    app.WorkerBusy = true;
    app.SavingInProgress = true;
    EXPECT_FALSE(window->close());
    EXPECT_EQ(responder.Texts.join(QLatin1Char('\n')), kExitBlocked);
    EXPECT_TRUE(window->SavingDialog->isVisible());
    EXPECT_TRUE(window->isVisible());
    app.WorkerBusy = false;
    app.SavingInProgress = false;
}

// Closing once nothing runs: the scan is offered to be kept, or, once kept,
// the user is only asked whether to close. The quick-preview player stops
// before the question; ending the program releases the finds, a refusal
// keeps them.
TEST_F(ScanEnd, ClosingAsksToKeepTheScanOrWhetherToCloseAndEndsOnlyWhenAllowed)
{
    const QString closeQuestion = QStringLiteral("Do you want to close Vantrel Pelorix \nDirud Orezidev? |");
    const QString savedBox = QStringLiteral("\nScan information saved successfully!|");
    enum class Path { None, Chosen, Cancelled, Unwritable };
    const struct {
        const char *what;
        bool keptBefore;
        QMessageBox::StandardButton answer;
        Path path;
        bool closes;
        bool fileWritten;
        QStringList texts;
    } cases[] = {
        {"not kept, No", false, QMessageBox::No, Path::None, true, false, {kKeepQuestion}},
        {"not kept, Cancel", false, QMessageBox::Cancel, Path::None, false, false, {kKeepQuestion}},
        {"not kept, Yes and saved", false, QMessageBox::Yes, Path::Chosen, true, true, {kKeepQuestion, savedBox}},
        {"not kept, Yes, save dialog cancelled", false, QMessageBox::Yes, Path::Cancelled, false, false,
         {kKeepQuestion}},
        {"not kept, Yes, write failed", false, QMessageBox::Yes, Path::Unwritable, false, false, {kKeepQuestion}},
        {"kept, Yes", true, QMessageBox::Yes, Path::None, true, false, {closeQuestion}},
        {"kept, No", true, QMessageBox::No, Path::None, false, false, {closeQuestion}},
    };
    GlobalApp &app = GlobalApp::Instance();
    FakeQuickPreviewPlayer player;
    AppServices::SetPlayer(&player);
    // The save dialog starts in the home folder, not in the working folder,
    // and then where the user saved last.
    SaveFolder::Forget();
    QTemporaryDir workingFolder;
    const QString startedIn = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(workingFolder.path()));
    EXPECT_EQ(QFileInfo(ScanResults::ScanInfoProposal()).absolutePath(), QDir::homePath());
    EXPECT_TRUE(QFileInfo(ScanResults::ScanInfoProposal()).fileName().startsWith(
        QStringLiteral("Vantrel Pelorix Dirud Orezidev Scan (")));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        app.ResetRunState();
        QTemporaryDir dir;
        const QString chosen = c.path == Path::Unwritable ? dir.filePath(QStringLiteral("gone/scan"))
                               : c.path == Path::Cancelled ? QString()
                                                           : dir.filePath(QStringLiteral("scan"));
        ScanResults::SetScanInfoPathChooser([chosen](QWidget *) { return chosen; });
        ShowWithOneFind();
        app.ScanInfoSaved = c.keptBefore;
        player.Running = true;
        const int stopsBefore = player.StoppedPlayers;

        ModalResponder responder(c.answer);
        int stopsAtTheQuestion = -1;
        QTimer peek;
        QObject::connect(&peek, &QTimer::timeout, [&] {
            if (stopsAtTheQuestion < 0 && qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                stopsAtTheQuestion = player.StoppedPlayers;
        });
        peek.start(0);
        EXPECT_EQ(window->close(), c.closes);
        peek.stop();
        // The player stopped before the question was put, whatever the answer.
        EXPECT_EQ(stopsAtTheQuestion, stopsBefore + 1);
        const QStringList seen = responder.Texts;
        EXPECT_EQ(seen.mid(0, c.texts.size()), c.texts) << qPrintable(seen.join(QLatin1Char('\n')));
        if (c.path == Path::Unwritable) {
            ASSERT_EQ(seen.size(), 2);
            EXPECT_TRUE(seen[1].contains(QStringLiteral("could not be saved"))) << qPrintable(seen[1]);
        } else {
            EXPECT_EQ(seen.size(), c.texts.size());
        }
        EXPECT_EQ(QFileInfo::exists(chosen), c.fileWritten);
        if (c.fileWritten) {
            EXPECT_TRUE(ScanInfoReader::ReadSummary(chosen).IsOk());
            EXPECT_EQ(QFileInfo(ScanResults::ScanInfoProposal()).absolutePath(), dir.path());
        }
        EXPECT_EQ(app.ScanInfoSaved.load(), c.keptBefore || c.fileWritten);
        EXPECT_EQ(window->isVisible(), !c.closes);
        EXPECT_EQ(player.StoppedPlayers, stopsBefore + 1) << "the player stops before the question";
        EXPECT_FALSE(player.Running);
        QMutexLocker lock(&app.ModelMutex);
        EXPECT_EQ(app.ItemHash.isEmpty(), c.closes) << "the finds go with the program only";
    }
    window.reset(); // it stops the player once more on its way out
    QDir::setCurrent(startedIn);
    SaveFolder::Forget();
    ScanResults::SetScanInfoPathChooser(nullptr);
    AppServices::SetPlayer(nullptr);
}

// A scan that ends without finds while the box is open closes the box and
// goes back to the window that started it; the close then goes ahead
// without ending the program.
TEST_F(ScanEnd, AScanEndingWithoutFindsClosesTheBoxAndTheCloseGoesAhead)
{
    GlobalApp &app = GlobalApp::Instance();
    window = std::make_unique<ScanResults>();
    window->ResetScanView();
    window->show();
    int wentBack = 0;
    QObject::connect(window.get(), &ScanResults::OnGoBack, [&] { ++wentBack; });
    app.WorkerBusy = true;
    QStringList seen;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || seen.contains(box->text()))
            return;
        seen << box->text();
        if (box == window->ExitBlockedBox) // the scan's end, inside the box's loop
            QTimer::singleShot(0, window.get(), [&] { window->SetIfNothingFound(); });
        else
            box->button(QMessageBox::Ok)->click();
    });
    answer.start(20);
    EXPECT_TRUE(window->close());
    EXPECT_EQ(seen.join(QLatin1Char('|')), QStringLiteral("Application Running.|\nNo Data Found !"));
    EXPECT_EQ(wentBack, 1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(app.AbortRequested) << "no clean-up ran";
    app.WorkerBusy = false;
}

// A scan that ends with finds while the box is open closes the box as well,
// and the close goes on as it does once nothing runs, without the
// scan-complete dialog: after the note of a source that stopped responding
// where the scan ended so, the user is asked whether to keep the scan. Not
// keeping it ends the program; Cancel keeps the window and its finds.
TEST_F(ScanEnd, AScanEndingWithFindsClosesTheBoxAndTheCloseGoesOn)
{
    const QString exitBlocked = QStringLiteral("Application Running.");
    const QString stopped = QStringLiteral("The source stopped responding.");
    const QString keep = QStringLiteral("Save Scan Information?");
    const struct {
        const char *what;
        bool sourceStopped;
        QMessageBox::StandardButton answer;
        bool closes;
        QStringList texts;
    } cases[] = {
        {"ended, not kept", false, QMessageBox::No, true, {exitBlocked, keep}},
        {"ended, Cancel", false, QMessageBox::Cancel, false, {exitBlocked, keep}},
        {"source stopped, not kept", true, QMessageBox::No, true, {exitBlocked, stopped, keep}},
    };
    GlobalApp &app = GlobalApp::Instance();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        app.ResetRunState();
        ShowWithOneFind();
        app.WorkerBusy = true;
        QStringList seen;
        bool ended = false;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *dialog = qobject_cast<MsgInfoDlg *>(modal)) {
                seen << QStringLiteral("MsgInfoDlg");
                dialog->accept();
                return;
            }
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box || (!seen.isEmpty() && seen.last() == box->text()))
                return;
            seen << box->text();
            if (box == window->ExitBlockedBox && !ended) {
                ended = true; // the scan's end, inside the box's loop
                QTimer::singleShot(0, window.get(), [&] {
                    app.WorkerBusy = false;
                    if (c.sourceStopped)
                        window->OnSourceStoppedResponding();
                    window->OnCompleteProcess();
                });
            } else if (QAbstractButton *button = box->button(c.answer)) {
                button->click();
            } else {
                box->button(QMessageBox::Ok)->click();
            }
        });
        answer.start(20);
        EXPECT_EQ(window->close(), c.closes);
        answer.stop();
        EXPECT_EQ(seen.join(QLatin1Char('|')).toStdString(), c.texts.join(QLatin1Char('|')).toStdString());
        EXPECT_FALSE(window->ExitBlockedBox->isVisible());
        EXPECT_FALSE(app.ExitQueryOpen);
        EXPECT_EQ(window->isVisible(), !c.closes);
        QMutexLocker lock(&app.ModelMutex);
        EXPECT_EQ(app.ItemHash.isEmpty(), c.closes) << "the finds go with the program only";
    }
}

// The question whether to stop the scan is settled by the scan's end: with
// finds listed it closes before the scan-complete dialog, and nothing is
// stopped.
TEST_F(ScanEnd, TheStopQuestionClosesWhenTheScanEndsWithFinds)
{
    GlobalApp &app = GlobalApp::Instance();
    ShowWithOneFind();
    app.WorkerBusy = true;
    QStringList seen;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *dialog = qobject_cast<MsgInfoDlg *>(modal)) {
            seen << QStringLiteral("MsgInfoDlg");
            dialog->accept();
        } else if (modal == window->StopQueryBox && !seen.contains(window->StopQueryBox->text())) {
            seen << window->StopQueryBox->text();
            QTimer::singleShot(0, window.get(), [&] { // the scan's end, inside the question's loop
                app.WorkerBusy = false;
                window->OnCompleteProcess();
            });
        } else if (modal == window->StopQueryBox) {
            window->StopQueryNoButton->click(); // still asked after the end
            seen << QStringLiteral("asked again");
        }
    });
    answer.start(20);
    window->OnStop();
    EXPECT_TRUE(WaitFor([&] { return seen.contains(QStringLiteral("MsgInfoDlg")); }));
    answer.stop();
    EXPECT_EQ(seen.join(QLatin1Char('|')).toStdString(), "Scan cannot be resumed from the current stage.|MsgInfoDlg");
    EXPECT_FALSE(window->StopQueryBox->isVisible());
    EXPECT_FALSE(app.StopQueryOpen);
    EXPECT_FALSE(app.AbortRequested);
}

// A save that ends while the box is open closes the box too, and the close
// goes on as it does once nothing runs: what the save came to is told first
// (here: a file not read whole), then the user is asked whether to keep the
// scan. A box still open after the save's end is answered OK and reported.
TEST_F(ScanEnd, ASaveEndingClosesTheBoxAndTheCloseGoesOn)
{
    const QString exitBlocked = QStringLiteral("Application Running.");
    const QString keep = QStringLiteral("Save Scan Information?");
    const QString damage = QStringLiteral("0 of 0 file(s) saved in .");
    const struct {
        const char *what;
        bool damaged;
        QMessageBox::StandardButton answer;
        bool closes;
        QStringList texts;
    } cases[] = {
        {"saved, not kept", false, QMessageBox::No, true, {exitBlocked, keep}},
        {"saved, Cancel", false, QMessageBox::Cancel, false, {exitBlocked, keep}},
        {"a file not whole, not kept", true, QMessageBox::No, true, {exitBlocked, damage, keep}},
    };
    GlobalApp &app = GlobalApp::Instance();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        app.ResetRunState();
        ShowWithOneFind();
        app.WorkerBusy = true;
        app.SavingInProgress = true;
        QStringList seen;
        bool ended = false;  // the save's end is on its way
        bool endDone = false; // and has been handled
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            if (box == window->ExitBlockedBox && ended) {
                if (!endDone)
                    return;
                seen << QStringLiteral("still open after the save");
                box->button(QMessageBox::Ok)->click();
                return;
            }
            if (!seen.isEmpty() && seen.last() == box->text())
                return;
            seen << box->text();
            if (box == window->ExitBlockedBox) {
                ended = true; // the save's end, inside the box's loop, as the saving thread signals it
                QTimer::singleShot(0, window.get(), [&] {
                    app.WorkerBusy = false;
                    app.SavingInProgress = false;
                    if (c.damaged)
                        window->OnFilesDamaged({QStringLiteral("/out/Root/IMG_0001.JPG: 2 unreadable sector(s)")});
                    window->OnSavingWidgetHide();
                    window->SetToolBarOptionsForSavings();
                    endDone = true;
                });
            } else if (QAbstractButton *button = box->button(c.answer)) {
                button->click();
            } else {
                box->button(QMessageBox::Ok)->click();
            }
        });
        answer.start(20);
        EXPECT_EQ(window->close(), c.closes);
        answer.stop();
        EXPECT_EQ(seen.join(QLatin1Char('|')).toStdString(), c.texts.join(QLatin1Char('|')).toStdString());
        EXPECT_FALSE(window->ExitBlockedBox->isVisible());
        EXPECT_FALSE(window->SavingDialog->isVisible());
        EXPECT_FALSE(app.ExitQueryOpen);
        EXPECT_EQ(window->isVisible(), !c.closes);
        QMutexLocker lock(&app.ModelMutex);
        EXPECT_EQ(app.ItemHash.isEmpty(), c.closes) << "the finds go with the program only";
    }
}

// The scan-complete dialog keeps a title bar, but offers no window buttons:
// it is ended by its OK button.
TEST(ScanCompleteDialog, TitledWithoutWindowButtons)
{
    MsgInfoDlg dialog(nullptr);
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Vantrel Pelorix Dirud Orezidev"));
}

// Escape closes the scan-complete dialog as every other dialog: the window
// learns it was closed (and then names the folders not read whole).
TEST(ScanCompleteDialog, EscapeClosesIt)
{
    MsgInfoDlg dialog(nullptr);
    int finished = -1;
    QObject::connect(&dialog, &QDialog::finished, &dialog, [&](int result) { finished = result; });
    dialog.show();
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog.OkButton, &other);
    EXPECT_TRUE(dialog.isVisible()) << "other keys do nothing";
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog.OkButton, &escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(finished, int(QDialog::Rejected));
}

// The dialog that asks where the scan information goes is titled in words,
// as the question before it names it; cancelled, nothing is written.
TEST(SaveScanDialog, IsTitledInWords)
{
    QTemporaryDir settings;
    const SettingsFolder settingsFolder(settings.path());
    GlobalApp::Instance().ResetRunState();
    ScanResults::SetScanInfoPathChooser(nullptr);
    ScanResults window;
    QString title;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            title = dialog->windowTitle();
            dialog->reject();
        }
    });
    answer.start(20);
    EXPECT_FALSE(window.WriteScanInfoFile());
    EXPECT_EQ(title, QStringLiteral("Save Scan Information"));
}
