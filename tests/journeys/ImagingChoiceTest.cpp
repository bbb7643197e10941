// Create Image copies exactly what the user chose: the chosen volume, also
// when the drive list is reloaded while the save dialog is open, and only
// the range the advanced settings narrowed it to, also after the drive
// window opened the same dialog with both pages.

#include "JourneySteps.h"

#include "app/settings/SelectRegionWidget.h"
#include "tests/support/Fixtures.h"
#include "tests/support/UserInput.h"
#include "widgets/LongSpinBox.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QInputMethodEvent>
#include <QThread>

#include <gtest/gtest.h>

using namespace journey;

namespace {

class ImagingChoice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        disk = fixturePath(QStringLiteral("mbr_disk.img"));
        ntfs = MbrPartition(QStringLiteral("ntfs"));
        ASSERT_GT(ntfs.sectors, 0);
        rig.AttachLoopDisk(QStringLiteral("loop7"), disk, QStringLiteral("Loop Disk"));
        ASSERT_TRUE(rig.StartProgram());
    }

    // The rows selected in the imaging window's list.
    static QStringList Selected(CreateImageWindow *imaging)
    {
        QStringList rows;
        for (QTreeWidgetItem *row : imaging->DriveTreeWidget->selectedItems())
            rows << row->text(0).trimmed();
        return rows;
    }

    // A letter typed into the list (its type-ahead), after the pause that
    // makes it the start of a new search.
    static void TypeLetter(QTreeWidget *tree, int key, const QString &letter)
    {
        QThread::msleep(QApplication::keyboardInputInterval() + 50);
        testsupport::PressKey(tree, key, Qt::NoModifier, letter);
    }

    static void PressSelectAll(QTreeWidget *tree)
    {
        testsupport::PressKey(tree, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
    }

    QTemporaryDir dir;
    QString disk;
    FixturePartition ntfs;
    Rig rig;
};

} // namespace

TEST_F(ImagingChoice, AReloadDuringTheSaveDialogKeepsTheChosenVolume)
{
    // The drive window chose the volume before (and filled in its size).
    PhotoRecoveryWindow *drive = OpenDriveWindow(rig);
    ASSERT_NE(drive, nullptr);
    ASSERT_TRUE(Rig::Click(drive->DriveTreeWidget, QStringLiteral("Drive 2")));
    drive->OnBack();
    ASSERT_TRUE(WaitFor([&] { return rig.Start()->isVisible(); }));

    CreateImageWindow *imaging = OpenImagingWindow(rig);
    ASSERT_NE(imaging, nullptr);
    ASSERT_TRUE(Rig::Click(imaging->DriveTreeWidget, QStringLiteral("Drive 2")));
    const QString path = dir.filePath(QStringLiteral("ntfs.dmg"));
    int reloads = 0;
    const quint32 numberBefore = imaging->Current()->DeviceNumber;
    imaging->SaveDialog = [&](QWidget *, const QString &, const QString &) {
        // A card arrives while the dialog is open: the list is read again
        // (every volume numbered anew) and the tree rebuilt under the dialog.
        rig.AttachLoopDisk(QStringLiteral("loop8"), fixturePath(QStringLiteral("gpt_disk.img")),
                           QStringLiteral("Card Reader"));
        reloads += rig.Refresh() ? 1 : 0;
        return path;
    };
    imaging->ContinueButton->click();
    ASSERT_EQ(reloads, 1);
    ASSERT_NE(imaging->Current(), nullptr);
    EXPECT_NE(imaging->Current()->DeviceNumber, numberBefore);
    ASSERT_TRUE(WaitForImage(rig));
    EXPECT_EQ(rig.ImagingWindow()->ProgressWindow()->DriveTypeLabel2->text(), QStringLiteral(" : Drive 2"));
    EXPECT_TRUE(SameBytes(ImageData(path), FileSlice(disk, ntfs.start, ntfs.sectors)));
    EXPECT_EQ(rig.Modal.Count(QStringLiteral("Image created and saved successfully")), 1);
}

TEST_F(ImagingChoice, AVolumeGoneDuringTheSaveDialogIsNotImaged)
{
    CreateImageWindow *imaging = OpenImagingWindow(rig);
    ASSERT_NE(imaging, nullptr);
    ASSERT_TRUE(Rig::Click(imaging->DriveTreeWidget, QStringLiteral("Drive 2")));
    const QString path = dir.filePath(QStringLiteral("gone.dmg"));
    imaging->SaveDialog = [&](QWidget *, const QString &, const QString &) {
        rig.DetachLoopDisk(QStringLiteral("loop7"));
        rig.Refresh();
        return path;
    };
    imaging->ContinueButton->click();
    EXPECT_EQ(rig.Modal.Count(QStringLiteral("The selected drive is no longer available.")), 1)
        << qPrintable(rig.Modal.Texts.join(QLatin1Char('\n')));
    EXPECT_TRUE(imaging->isVisible());
    EXPECT_FALSE(GlobalApp::Instance().ImagingInProgress);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(imaging->Current(), nullptr);
    EXPECT_FALSE(imaging->ContinueButton->isEnabled());
}

TEST_F(ImagingChoice, AdvancedSettingsOfTheImagingWindowNarrowTheImage)
{
    // The drive window opens the dialog first, with both pages, over another
    // volume, and stores its range.
    rig.Start()->RecoverPhotoButton->click();
    PhotoRecoveryWindow *drive = rig.DriveWindow();
    ASSERT_TRUE(WaitFor([&] { return drive->isVisible(); }));
    ASSERT_TRUE(Rig::Click(drive->DriveTreeWidget, QStringLiteral("Drive 1")));
    drive->AdvanceSettingsButton->click();
    AdvanceSettingsDlg *settings = rig.Settings();
    ASSERT_TRUE(settings->isVisible());
    EXPECT_TRUE(settings->FileListButton->isVisible());
    settings->OkButton->click();
    drive->OnBack();
    ASSERT_TRUE(WaitFor([&] { return rig.Start()->isVisible(); }));

    CreateImageWindow *imaging = OpenImagingWindow(rig);
    ASSERT_NE(imaging, nullptr);
    ASSERT_TRUE(Rig::Click(imaging->DriveTreeWidget, QStringLiteral("Drive 2")));
    imaging->AdvanceSettingsButton->click();
    ASSERT_TRUE(settings->isVisible());
    // The range page alone, over the whole of the chosen volume, in sectors.
    EXPECT_TRUE(settings->SelectRegionFrame->isVisible());
    EXPECT_FALSE(settings->FileListFrame->isVisible());
    EXPECT_FALSE(settings->FileListButton->isVisible());
    EXPECT_FALSE(settings->SelectRegionButton->isVisible());
    SelectRegionWidget *region = settings->RegionPageWidget;
    EXPECT_TRUE(region->CreateImageLabel->isVisible());
    EXPECT_EQ(region->StartingSectorSpinBox->Value(), ntfs.start);
    EXPECT_EQ(region->EndingSectorSpinBox->Value(), ntfs.start + ntfs.sectors - 1); // its last sector
    // The first 2 MiB of the volume (an NTFS volume keeps its first sector).
    const qint64 narrowed = 4099;
    region->EndingSectorSpinBox->SetValue(ntfs.start + narrowed - 1);
    settings->OkButton->click();
    EXPECT_FALSE(settings->isVisible());
    EXPECT_EQ(imaging->RangeStart(), quint64(ntfs.start));
    EXPECT_EQ(imaging->RangeEnd(), quint64(ntfs.start + narrowed));

    const QString path = dir.filePath(QStringLiteral("part.dmg"));
    imaging->SaveDialog = [&](QWidget *, const QString &, const QString &) { return path; };
    imaging->ContinueButton->click();
    ASSERT_TRUE(WaitForImage(rig));
    EXPECT_EQ(rig.ImagingWindow()->ProgressWindow()->StartSectorLabel2->text(),
              QStringLiteral(" : %1").arg(ntfs.start));
    EXPECT_TRUE(SameBytes(ImageData(path), FileSlice(disk, ntfs.start, narrowed)));
}

TEST_F(ImagingChoice, TheKeysChooseExactlyOneRowAfterAReload)
{
    // As in a walk of the program: a disk chosen in the drive window first.
    PhotoRecoveryWindow *drive = OpenDriveWindow(rig);
    ASSERT_NE(drive, nullptr);
    ASSERT_TRUE(Rig::Click(drive->DriveTreeWidget, QStringLiteral("Drive 1")));
    drive->OnBack();
    ASSERT_TRUE(WaitFor([&] { return rig.Start()->isVisible(); }));
    CreateImageWindow *imaging = OpenImagingWindow(rig);
    ASSERT_NE(imaging, nullptr);
    rig.AttachLoopDisk(QStringLiteral("loop8"), fixturePath(QStringLiteral("gpt_disk.img")),
                       QStringLiteral("Card Reader"));
    ASSERT_TRUE(rig.Refresh());
    QTreeWidget *tree = imaging->DriveTreeWidget;
    ASSERT_GT(tree->topLevelItemCount(), 1);
    tree->setFocus();
    QCoreApplication::processEvents();

    PressSelectAll(tree);
    EXPECT_EQ(Selected(imaging), QStringList());
    EXPECT_FALSE(imaging->ContinueButton->isEnabled());

    // The initial of the row the keyboard stands on (the first one) chooses it.
    ASSERT_NE(tree->currentItem(), nullptr);
    const QString first = tree->currentItem()->text(0).trimmed();
    ASSERT_EQ(first, QStringLiteral("Loop Disk Media"));
    TypeLetter(tree, Qt::Key_L, QStringLiteral("l"));
    EXPECT_EQ(Selected(imaging), QStringList{first});
    ASSERT_NE(imaging->Current(), nullptr);
    EXPECT_FALSE(imaging->Current()->IsVolume());
    EXPECT_TRUE(imaging->ContinueButton->isEnabled());

    // Type-ahead to another row moves the one choice there.
    TypeLetter(tree, Qt::Key_D, QStringLiteral("d"));
    EXPECT_EQ(Selected(imaging), QStringList{QStringLiteral("Drive 1")});
    ASSERT_NE(imaging->Current(), nullptr);
    EXPECT_TRUE(imaging->Current()->IsVolume());
    EXPECT_TRUE(imaging->ContinueButton->isEnabled());

    PressSelectAll(tree);
    EXPECT_EQ(Selected(imaging), QStringList{QStringLiteral("Drive 1")});
    EXPECT_TRUE(imaging->ContinueButton->isEnabled());

    // A reload keeps the one choice, and the keys still choose one row.
    ASSERT_TRUE(rig.Refresh());
    EXPECT_EQ(Selected(imaging), QStringList{QStringLiteral("Drive 1")});
    EXPECT_TRUE(imaging->ContinueButton->isEnabled());
    PressSelectAll(tree);
    TypeLetter(tree, Qt::Key_D, QStringLiteral("d"));
    EXPECT_EQ(Selected(imaging), QStringList{QStringLiteral("Drive 2")});
    EXPECT_TRUE(imaging->ContinueButton->isEnabled());

    // The window system's Select All and its input method change the
    // selection without a key press the list sees: several rows, then a row
    // typed through the input method.
    const QModelIndex firstDisk = tree->model()->index(0, 0);
    const QModelIndex lastDisk = tree->model()->index(tree->topLevelItemCount() - 1, tree->columnCount() - 1);
    tree->selectionModel()->select(QItemSelection(firstDisk, lastDisk), QItemSelectionModel::ClearAndSelect);
    QCoreApplication::processEvents();
    EXPECT_EQ(Selected(imaging), QStringList{QStringLiteral("Drive 2")});
    EXPECT_TRUE(imaging->ContinueButton->isEnabled());
    QThread::msleep(QApplication::keyboardInputInterval() + 50);
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("l"));
    QApplication::sendEvent(tree, &typed);
    EXPECT_EQ(Selected(imaging), QStringList{QStringLiteral("Loop Disk Media")});
    ASSERT_NE(imaging->Current(), nullptr);
    EXPECT_FALSE(imaging->Current()->IsVolume());
    EXPECT_TRUE(imaging->ContinueButton->isEnabled());
    ASSERT_TRUE(Rig::Click(tree, QStringLiteral("Drive 2")));

    // A Ctrl+click on the chosen row leaves it the one chosen row.
    QTreeWidgetItem *chosen = Rig::Row(tree, QStringLiteral("Drive 2"));
    tree->scrollToItem(chosen);
    const QPoint at = tree->visualItemRect(chosen).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, tree->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::ControlModifier);
        QApplication::sendEvent(tree->viewport(), &event);
    }
    EXPECT_EQ(Selected(imaging), QStringList{QStringLiteral("Drive 2")});
    EXPECT_NE(imaging->Current(), nullptr);
    EXPECT_TRUE(imaging->ContinueButton->isEnabled());

    // Ctrl+Space takes the choice back.
    testsupport::PressKey(tree, Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "));
    EXPECT_EQ(Selected(imaging), QStringList());
    EXPECT_EQ(imaging->Current(), nullptr);
    EXPECT_FALSE(imaging->ContinueButton->isEnabled());
}

// A window the user leaves while the drive list is read again leaves no
// list without a way to choose a row.
TEST_F(ImagingChoice, AWindowLeftDuringAReloadLeavesTheListUsable)
{
    struct Case
    {
        const char *left;
        std::function<QWidget *()> open;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"imaging window", [&]() -> QWidget * { return OpenImagingWindow(rig); },
         [&] { rig.ImagingWindow()->OnBack(); }},
        {"drive window", [&]() -> QWidget * { return OpenDriveWindow(rig); }, [&] { rig.DriveWindow()->OnBack(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.left);
        ASSERT_NE(c.open(), nullptr);
        bool told = false;
        const QMetaObject::Connection link =
            QObject::connect(g_WaitDialog, &QWaitClass::IntimateToRefreshDrives, [&told] { told = true; });
        rig.Monitor->Announce(QStringLiteral("loop9"));
        ASSERT_TRUE(WaitFor([&] { return GlobalApp::Instance().DriveListLoading.load(); }));
        c.leave();
        ASSERT_TRUE(WaitFor([&] { return rig.Start()->isVisible() && told; }));
        QObject::disconnect(link);

        CreateImageWindow *imaging = OpenImagingWindow(rig);
        ASSERT_NE(imaging, nullptr);
        QTreeWidget *tree = imaging->DriveTreeWidget;
        tree->setFocus();
        QCoreApplication::processEvents();
        TypeLetter(tree, Qt::Key_D, QStringLiteral("d"));
        EXPECT_EQ(Selected(imaging), QStringList{QStringLiteral("Drive 1")});
        EXPECT_TRUE(imaging->ContinueButton->isEnabled());
        testsupport::ClickRow(tree, Rig::Row(tree, QStringLiteral("Drive 2")));
        EXPECT_EQ(Selected(imaging), QStringList{QStringLiteral("Drive 2")});
        ASSERT_NE(imaging->Current(), nullptr);
        EXPECT_TRUE(imaging->ContinueButton->isEnabled());
        imaging->OnBack();
        ASSERT_TRUE(WaitFor([&] { return rig.Start()->isVisible(); }));

        // The drive window, too, chooses a row again.
        PhotoRecoveryWindow *drive = OpenDriveWindow(rig);
        ASSERT_NE(drive, nullptr);
        testsupport::ClickRow(drive->DriveTreeWidget, Rig::Row(drive->DriveTreeWidget, QStringLiteral("Drive 2")));
        ASSERT_EQ(drive->DriveTreeWidget->selectedItems().size(), 1);
        EXPECT_EQ(drive->DriveTreeWidget->selectedItems().front()->text(0).trimmed(), QStringLiteral("Drive 2"));
        EXPECT_TRUE(drive->AdvanceSettingsButton->isEnabled());
        EXPECT_TRUE(drive->ScanNowButton->isEnabled());
        drive->OnBack();
        ASSERT_TRUE(WaitFor([&] { return rig.Start()->isVisible(); }));
    }
}
