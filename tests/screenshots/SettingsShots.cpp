/*
 * Renders the advanced settings dialog and the preferences window in several states, each driven
 * through its own buttons and handlers. The fixture points the settings at a temporary folder and
 * adds two user file types to the shared lists, which both windows then work from. The run state
 * in GlobalApp carries the sector ranges from one step to the next, so the order of the steps
 * within a test matters.
 */
#include "results/window/GlobalApp.h"
#include "SettingsFolder.h"
#include "scan/HeaderFile.h"
#include "scan/UserHeaderStore.h"
#include "app/settings/AddHeaderAdvancedWdgt.h"
#include "app/settings/AdvancePreference.h"
#include "app/settings/AdvanceSettingsDlg.h"
#include "app/settings/FileListWidget.h"
#include "app/settings/QPreferencesMainWindow.h"
#include "app/settings/SelectRegionWidget.h"
#include "widgets/LongSpinBox.h"
#include "widgets/Look.h"
#include "widgets/SpanSlider.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "PhotoTestPaths.h"

// Renders the advanced settings and every page of the preferences as the
// program shows them. With PHOTO_SCREENSHOT_DIR set the pictures are written
// there (docs/screenshots holds the ones in the repository).
namespace {

// The temporary folder belongs to one test and holds its settings and user header file, so types
// added in one test do not reach the next through the disk. GlobalApp is shared and is reset on
// both sides of a test.
class SettingsScreenshot : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Look::InstallApplicationLook(*qApp); }

    QTemporaryDir dir;
    GlobalApp &app = GlobalApp::Instance();
    QString builtIn = QDir::cleanPath(QStringLiteral(PHOTO_FIXTURE_DIR "/../share/" PHOTO_APP_NAME "/HeaderFile.cfg"));
    QString user;

    void SetUp() override
    {
        // The settings are redirected before anything else is touched, so that later steps cannot
        // reach the program's own folder.
        SettingsFolder::Use(dir.filePath(QStringLiteral("config")));
        app.ResetRunState();
        // Set after the reset, so that the reset cannot undo it.
        app.HeaderFilePath = builtIn;
        user = dir.filePath(QStringLiteral("UserHeaderFile.cfg"));
        UserHeaderStore store(app.Store(), builtIn, user);
        HeaderFile::LoadLists(app.Store(), builtIn, user);
        USERHEADER h;
        h.Name = QStringLiteral("Lomo Camera Raw");
        h.TypeName = QStringLiteral("lcr");
        h.SetSignature("LCRW");
        h.MaxSizeKb = 20480;
        store.Add(h);
        // The same record is filled again for the second type. A field not assigned here keeps its
        // value from the first, so each one that differs must be set; Group stays at its default
        // for the first type and becomes Audio for the second.
        h.Name = QStringLiteral("xyz Files");
        h.TypeName = QStringLiteral("xyz");
        h.SetSignature("XYZ1");
        h.MaxSizeKb = 5120;
        h.Group = HeaderGroup::Audio;
        store.Add(h);
    }
    void TearDown() override
    {
        SettingsFolder::UseProgramFolder();
        app.ResetRunState();
    }

    static void Settle(int milliseconds = 150)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < milliseconds)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    // Settles first, so callers can grab right after a click. Without PHOTO_SCREENSHOT_DIR the
    // windows are still rendered and checked for a non-empty picture, but nothing is written.
    static void Save(QWidget &window, const QString &name)
    {
        Settle();
        const QPixmap picture = window.grab();
        ASSERT_FALSE(picture.isNull());
        const QString out = qEnvironmentVariable("PHOTO_SCREENSHOT_DIR");
        if (out.isEmpty())
            return;
        QDir().mkpath(out);
        EXPECT_TRUE(picture.save(out + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
};

TEST_F(SettingsScreenshot, AdvancedSettings)
{
    app.DeviceRange[0] = 2048;
    // At 512 bytes a sector this end lies at about 2 TB. The value does not fit in 32 bits, hence
    // the ULL.
    app.DeviceRange[1] = 3907029168ULL;
    AdvanceSettingsDlg dialog(app);
    dialog.OpenWithBothPages(FsClassCode::HfsPlusOrNone, nullptr);
    FileListWidget *page = dialog.FileListPageWidget;
    QTableWidget *photos = page->GroupAt(FileListWidget::PhotoGroup).Table;
    // The third row is touched only if the table has at least four, so item(2, 0) is within the
    // table. One cleared box shows a group that is partly chosen.
    if (photos->rowCount() > 3)
        photos->item(2, 0)->setCheckState(Qt::Unchecked);
    Save(dialog, QStringLiteral("advanced-settings-file-types"));
    dialog.SelectRegionButton->click();
    // Both bounds lie inside the device range of 2048 to 3907029168. The start goes in through the
    // spin box and the end through the slider; the end is above the largest signed 32-bit value,
    // 2147483647.
    dialog.RegionPageWidget->StartingSectorSpinBox->SetValue(800000000);
    dialog.RegionPageWidget->Slider->SetUpperValue(3200000000);
    Save(dialog, QStringLiteral("advanced-settings-sector-range"));
    // OK, and the page opened again: the range in force, within the disk's.
    dialog.OkButton->click();
    dialog.OpenWithBothPages(FsClassCode::HfsPlusOrNone, nullptr);
    dialog.SelectRegionButton->click();
    Save(dialog, QStringLiteral("advanced-settings-sector-range-again"));
    dialog.OkButton->click();
    // A source chosen anew (the imaging window's): its whole range.
    app.ScanRange[0] = app.DeviceRange[0];
    // Overwrites the range accepted with OK above, so the imaging page opens on the full device
    // range instead of the narrowed one.
    app.ScanRange[1] = app.DeviceRange[1];
    dialog.OpenRegionPageOnly(FsClassCode::HfsPlusOrNone, nullptr);
    Save(dialog, QStringLiteral("advanced-settings-imaging-range"));
}

TEST_F(SettingsScreenshot, PreferencesPages)
{
    // The window takes ownership of this store, which works on the same lists and user file that
    // SetUp filled with the two extra types.
    QPreferencesMainWindow window(std::make_unique<UserHeaderStore>(app.Store(), builtIn, user), app);
    window.ShowGeneralPage();
    window.show();
    Save(window, QStringLiteral("preferences-preview"));
    window.ShowAddHeaderPage();
    AddHeaderAdvancedWdgt *samples = window.AdvancePage->SampleWidget;
    // Names alone, DSC_1040.lcr to DSC_1043.lcr, put straight into the list; no such files exist
    // on disk.
    for (int i = 0; i < 4; ++i)
        samples->listWidget->addItem(QStringLiteral("DSC_%1.lcr").arg(1040 + i));
    Save(window, QStringLiteral("preferences-add-header-samples"));
    window.AdvancePage->KnowRadioButton->click();
    Save(window, QStringLiteral("preferences-add-header-manual"));
    window.AdvancePage->tabWidget->setCurrentIndex(1);
    // Called by hand with the first cell, so the edit page has a header to show.
    window.AdvancePage->OnItemSelectionChanged(window.AdvancePage->tableWidget->item(0, 0));
    Save(window, QStringLiteral("preferences-edit-header"));
    // The update page can be absent, and then this picture is left out without failing the test.
    if (window.UpdatePage) {
        window.OnUpdateOptions();
        Save(window, QStringLiteral("preferences-update"));
    }
}

} // namespace
