// Disks come and go while the user picks one in the drive window (other
// cards, loop devices): every disk notice reloads the list. A click made
// while the list is reloaded lands on the row under the pointer when it was
// made, and Scan Now waits for the fresh list; neither is lost. The reload is
// held open by the machine's disk listing (the fake lister waits for the
// test), so every click below falls inside it.

#include "JourneySteps.h"

#include "UserInput.h"

#include <QLabel>
#include <QMouseEvent>
#include <QMutex>
#include <QPushButton>
#include <QWaitCondition>

#include <gtest/gtest.h>

using namespace journey;

namespace {

// Holds the listing of the machine's disks, and so the build of a reloaded
// drive list, while held.
class ListingGate
{
public:
    void Hold()
    {
        QMutexLocker lock(&m_mutex);
        m_held = true;
    }
    void Let()
    {
        QMutexLocker lock(&m_mutex);
        m_held = false;
        m_wake.wakeAll();
    }
    // A listing waits at the gate.
    bool Waiting()
    {
        QMutexLocker lock(&m_mutex);
        return m_waiting > 0;
    }
    // The lister's side.
    void Pass()
    {
        QMutexLocker lock(&m_mutex);
        ++m_waiting;
        while (m_held)
            m_wake.wait(&m_mutex);
        --m_waiting;
    }

private:
    QMutex m_mutex;
    QWaitCondition m_wake;
    bool m_held = false;
    int m_waiting = 0;
};

// Lets the gate go before the rig joins its loaders.
struct GateOpener
{
    ListingGate &gate;
    ~GateOpener() { gate.Let(); }
};

// A mouse button pressed or let go on the row named so, at its middle.
void MouseOnRow(QTreeWidget *tree, const QString &name, QEvent::Type type)
{
    QTreeWidgetItem *row = Rig::Row(tree, name);
    ASSERT_NE(row, nullptr) << name.toStdString();
    const QPointF at = tree->visualItemRect(row).center();
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, tree->viewport()->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &event);
}

class DriveListReload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rig.Enumerator->BeforeListing = [this] { gate.Pass(); };
        rig.AttachLoopDisk(QStringLiteral("loop7"), fixturePath(QStringLiteral("mbr_disk.img")),
                           QStringLiteral("Loop Disk"));
        ASSERT_TRUE(rig.StartProgram());
        drive = OpenDriveWindow(rig);
        ASSERT_NE(drive, nullptr);
        ASSERT_NE(Rig::Row(drive->DriveTreeWidget, QStringLiteral("Drive 1")), nullptr);
        connection = QObject::connect(g_WaitDialog, &QWaitClass::IntimateToRefreshDrives, [this] { ++told; });
    }
    void TearDown() override { QObject::disconnect(connection); }

    // A disk notice; true once its reload runs and waits at the gate.
    bool ReloadHeldOpen()
    {
        gate.Hold();
        rig.Monitor->Announce(QStringLiteral("loop9"));
        return WaitFor([&] { return gate.Waiting() && drive->LoadingLabel->isVisible(); }, 30000);
    }

    ListingGate gate;
    Rig rig;
    GateOpener opener{gate};
    PhotoRecoveryWindow *drive = nullptr;
    int told = 0; // reloads whose lists the windows were told of
    QMetaObject::Connection connection;
};

} // namespace

// A row clicked and Scan Now pressed while the list is reloaded: the row is
// chosen at once, and its scan runs on that volume, with no "No disk
// selected" (it waits for no fresh list).
TEST_F(DriveListReload, ARowClickedAndScanNowDuringAReloadScanThatRow)
{
    ASSERT_TRUE(ReloadHeldOpen());
    testsupport::ClickRow(drive->DriveTreeWidget, Rig::Row(drive->DriveTreeWidget, QStringLiteral("Drive 1")));
    ASSERT_EQ(drive->DriveTreeWidget->selectedItems().size(), 1);
    EXPECT_EQ(drive->DriveTreeWidget->selectedItems().first()->text(0).trimmed(), QStringLiteral("Drive 1"));
    ASSERT_TRUE(drive->SelectedDrive);
    EXPECT_EQ(drive->SelectedDrive->DisplayName, QStringLiteral("Drive 1"));
    drive->ScanNowButton->click();

    gate.Let();
    const GlobalApp &app = GlobalApp::Instance();
    ASSERT_TRUE(WaitFor([&] { return rig.Results() && rig.Results()->ResultsFrame->isVisible() && !app.WorkerBusy; },
                        180000))
        << qPrintable(rig.Modal.Texts.join(QLatin1Char('\n')));
    EXPECT_EQ(rig.Modal.Count(QStringLiteral("No disk selected")), 0);
    EXPECT_EQ(FoundPaths(), ManifestFiles(QStringLiteral("mbr_disk_p1.tsv")));
}

// The button pressed on a row as the fresh list comes in, let go after: the
// click lands on the row it was pressed on, and the fresh list (with the
// disk that came) is shown after it, that row still chosen.
TEST_F(DriveListReload, AClickHeldAsTheFreshListComesInLandsOnItsRow)
{
    rig.AttachLoopDisk(QStringLiteral("loop9"), fixturePath(QStringLiteral("gpt_disk.img")),
                       QStringLiteral("Card Reader"));
    ASSERT_TRUE(ReloadHeldOpen());
    MouseOnRow(drive->DriveTreeWidget, QStringLiteral("Drive 2"), QEvent::MouseButtonPress);
    const int before = told;
    gate.Let();
    ASSERT_TRUE(WaitFor([&] { return told > before; }, 30000));
    MouseOnRow(drive->DriveTreeWidget, QStringLiteral("Drive 2"), QEvent::MouseButtonRelease);

    ASSERT_TRUE(WaitFor([&] { return !drive->LoadingLabel->isVisible(); }, 30000));
    EXPECT_NE(Rig::Row(drive->DriveTreeWidget, QStringLiteral("Card Reader Media")), nullptr)
        << qPrintable(Rig::Rows(drive->DriveTreeWidget).join(QLatin1Char('|')));
    ASSERT_EQ(drive->DriveTreeWidget->selectedItems().size(), 1);
    EXPECT_EQ(drive->DriveTreeWidget->selectedItems().first()->text(0).trimmed(), QStringLiteral("Drive 2"));
    ASSERT_TRUE(drive->SelectedDrive);
    EXPECT_EQ(drive->SelectedDrive->DisplayName, QStringLiteral("Drive 2"));
    EXPECT_EQ(drive->SelectedDrive, g_DeviceList.FindByDeviceNumber(drive->SelectedDrive->DeviceNumber))
        << "the choice is a record of the fresh list";
}
