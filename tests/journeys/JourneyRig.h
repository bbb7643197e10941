#pragma once

// The whole program as a user meets it, offscreen: the start-up dialog, the
// start window and every task window, the machine's device discovery over
// fake disks (whole media served from the fixture disk images under
// "/dev/loopN", without serial numbers, as loop devices are listed), the
// results windows through the program's own link, and every modal box
// answered by rules the test sets.

#include "tests/app/ShellTestEnv.h"

#include "app/MainWindow.h"
#include "app/PhotoRecoveryWindow.h"
#include "app/QWaitClass.h"
#include "app/ResumeRecoveryWindow.h"
#include "app/imaging/CreateImageWindow.h"
#include "app/imaging/ImageCreatingWindow.h"
#include "app/settings/AdvanceSettingsDlg.h"
#include "device/ScopedSectorSource.h"
#include "device/SystemDeviceLoadService.h"
#include "platform/DiskServices.h"
#include "platform/SectorSource.h"
#include "platform/fake/FakeDiskArrivalMonitor.h"
#include "platform/fake/FakeDiskEnumerator.h"
#include "platform/fake/FakeDiskToolAnswers.h"
#include "platform/fake/FakeVolumeNameSource.h"
#include "results/window/ScanResults.h"
#include "results/window/ScanResultsLink.h"
#include "scan/HeaderFile.h"
#include "tests/results/window/WindowTestSupport.h"
#include "tests/support/Fixtures.h"
#include "widgets/WindowRegistry.h"

#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include "PhotoTestPaths.h"

namespace journey {

using testsupport::WaitFor;

// Reads of an attached "/dev/..." path come from its file; other "/dev/"
// paths cannot be opened (no real device is ever read); everything else goes
// to the machine's own backend.
class LoopDiskSource : public SectorSource
{
public:
    explicit LoopDiskSource(std::shared_ptr<SectorSource> inner) : m_inner(std::move(inner)) {}

    void Attach(const QString &devicePath, const QString &file)
    {
        QMutexLocker lock(&m_mutex);
        m_files.insert(devicePath, file);
    }
    void Detach(const QString &devicePath)
    {
        QMutexLocker lock(&m_mutex);
        m_files.remove(devicePath);
    }

    qint64 ReadAt(const QString &path, quint64 offset, void *buffer, size_t count) override
    {
        const QString target = Target(path);
        return target.isEmpty() || !m_inner ? -1 : m_inner->ReadAt(target, offset, buffer, count);
    }
    void Forget(const QString &path) override
    {
        if (m_inner)
            m_inner->Forget(path.isEmpty() ? path : Target(path));
    }

private:
    QString Target(const QString &path) const
    {
        QMutexLocker lock(&m_mutex);
        if (m_files.contains(path))
            return m_files.value(path);
        return path.startsWith(QLatin1String("/dev/")) ? QString() : path;
    }

    std::shared_ptr<SectorSource> m_inner;
    mutable QMutex m_mutex;
    QHash<QString, QString> m_files;
};

// One loop disk: the fixture image it serves and its kernel name.
struct LoopDisk
{
    QString Name; // "loop7"
    QString File;
    QString Model; // the medium's maker and model
};

class Rig
{
public:
    Rig()
        : m_sectors(std::make_shared<LoopDiskSource>(CurrentSectorSource())), m_scope(m_sectors)
    {
        GlobalApp &app = GlobalApp::Instance();
        const QString share = QStringLiteral(PHOTO_BUILD_SHARE_DIR);
        app.HeaderFilePath = share + QStringLiteral("/HeaderFile.cfg");
        MainWindow::SetHeaderFileLoader([] {
            GlobalApp &g = GlobalApp::Instance();
            HeaderFile::LoadLists(g.Store(), g.HeaderFilePath, QString());
            return QString();
        });
        m_services = std::make_shared<DiskServices>(
            std::unique_ptr<DiskEnumerator>(Enumerator), std::unique_ptr<DiskToolAnswers>(Tools),
            std::unique_ptr<VolumeNameSource>(Names), std::unique_ptr<DiskArrivalMonitor>(Monitor));
        m_devices = std::make_unique<SystemDeviceLoadService>(m_services);
        AppServices::SetDevices(m_devices.get());
        ResultsWindowLink::Install(&Link);
    }

    ~Rig()
    {
        ScanResults::SetScanInfoPathChooser(nullptr);
        ScanResults::SetDestinationChooser(nullptr);
        delete Link.Window();
        ResultsWindowLink::Install(nullptr);
        if (MainWindow *start = Start())
            delete start;
        GlobalApp &app = GlobalApp::Instance();
        delete app.RecoveryWindow;
        app.RecoveryWindow = nullptr;
        // The registry's windows are made again, over a clean state, by the
        // next test's start window.
        for (WindowSlot slot : {WindowSlot::CreateImage, WindowSlot::ResumeRecovery, WindowSlot::AdvancedSettings,
                                WindowSlot::Preferences})
            delete WindowRegistry::Window(slot);
        delete m_startup;
        AppServices::SetDevices(nullptr);
        m_devices.reset();
        MainWindow::SetHeaderFileLoader(nullptr);
    }

    // A loop device serving file, listed (without a serial) from the next
    // reload of the drive list on. Without the tools' listings, the fake
    // platform names the volumes "Drive 1", "Drive 2", ... in disk order.
    void AttachLoopDisk(const QString &name, const QString &file, const QString &model)
    {
        WholeMedium m;
        m.BsdName = name;
        m.RegistryName = model + QStringLiteral(" Media");
        m.HasSize = true;
        m.SizeBytes = quint64(QFileInfo(file).size());
        m.MediaKind = 1;
        m.BlockSize = 512;
        Enumerator->Media.append(m);
        m_sectors->Attach(QStringLiteral("/dev/") + name, file);
    }

    // The loop device goes away (from the next reload of the drive list on).
    void DetachLoopDisk(const QString &name)
    {
        for (qsizetype i = Enumerator->Media.size() - 1; i >= 0; --i)
            if (Enumerator->Media[i].BsdName == name)
                Enumerator->Media.removeAt(i);
        m_sectors->Detach(QStringLiteral("/dev/") + name);
    }

    // The start-up dialog, as the program shows it; true once the start
    // window is up over the first device list.
    bool StartProgram()
    {
        m_startup = new QWaitClass(nullptr);
        m_startup->show();
        return WaitFor([this] { return Start() && Start()->isVisible(); }, 20000);
    }

    // A disk notice, as the system sends one when a disk comes or goes; true
    // once the drive list was loaded again and the windows were told.
    bool Refresh()
    {
        bool told = false;
        const QMetaObject::Connection link =
            QObject::connect(m_startup, &QWaitClass::IntimateToRefreshDrives, [&told] { told = true; });
        Monitor->Announce(QStringLiteral("loop9"));
        const bool done = WaitFor([&told] { return told; }, 20000);
        QObject::disconnect(link);
        return done;
    }

    MainWindow *Start() const { return m_startup ? m_startup->StartWindow() : nullptr; }
    PhotoRecoveryWindow *DriveWindow() const { return GlobalApp::Instance().RecoveryWindow; }
    CreateImageWindow *ImagingWindow() const
    {
        return qobject_cast<CreateImageWindow *>(WindowRegistry::Window(WindowSlot::CreateImage));
    }
    ResumeRecoveryWindow *ResumeWindow() const
    {
        return qobject_cast<ResumeRecoveryWindow *>(WindowRegistry::Window(WindowSlot::ResumeRecovery));
    }
    AdvanceSettingsDlg *Settings() const
    {
        return qobject_cast<AdvanceSettingsDlg *>(WindowRegistry::Window(WindowSlot::AdvancedSettings));
    }
    ScanResults *Results() const { return Link.Window(); }

    // The texts of column 0 of every row of a drive tree, depth first.
    static QStringList Rows(QTreeWidget *tree)
    {
        QStringList rows;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            rows << (*it)->text(0).trimmed();
        return rows;
    }

    static QTreeWidgetItem *Row(QTreeWidget *tree, const QString &name)
    {
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->text(0).trimmed() == name)
                return *it;
        return nullptr;
    }

    // A click on a row, as the user gives it.
    static bool Click(QTreeWidget *tree, const QString &name)
    {
        QTreeWidgetItem *row = Row(tree, name);
        if (!row)
            return false;
        tree->setCurrentItem(row);
        row->setSelected(true);
        emit tree->itemClicked(row, 0);
        return true;
    }

    shelltest::ShellTestEnv Env;
    // Answers the modal boxes by the rules the test sets (OK where none
    // names a box) and accepts any other modal dialog.
    windowtest::ModalResponder Modal;
    ScanResultsLink Link;
    FakeDiskEnumerator *Enumerator = new FakeDiskEnumerator;
    FakeDiskToolAnswers *Tools = new FakeDiskToolAnswers;
    FakeVolumeNameSource *Names = new FakeVolumeNameSource;
    FakeDiskArrivalMonitor *Monitor = new FakeDiskArrivalMonitor;

private:
    std::shared_ptr<LoopDiskSource> m_sectors;
    ScopedSectorSource m_scope;
    std::shared_ptr<DiskServices> m_services;
    std::unique_ptr<SystemDeviceLoadService> m_devices;
    QPointer<QWaitClass> m_startup;
};

} // namespace journey
