/*
 * Replaces the program's global services with test-owned fakes while a ShellTestEnv lives, and
 * detaches them in its destructor. The globals hold pointers to its members, so only one may live
 * at a time, and windows or threads that use the services must end before it does.
 * FakeDeviceLoader counts the calls it gets, and its Publish fills the global device list that the
 * windows under test read.
 */
#pragma once

// What the shell's tests share: private settings, the shipped files of the
// build tree, fake platform services and a fake device load.

#include "widgets/AppServices.h"
#include "SettingsFolder.h"
#include "device/DeviceLoadService.h"
#include "app/DeviceReloadThread.h"
#include "app/QWaitClass.h"
#include "app/update/UpdateHookup.h"
#include "WaitFor.h"
#include "device/DeviceList.h"
#include "results/window/GlobalApp.h"
#include "platform/fake/FakeSystemInfo.h"
#include "platform/fake/FakeUrlOpener.h"
#include "widgets/ShippedFiles.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <functional>
#include "PhotoTestPaths.h"

namespace shelltest {

// Builds two disks and a volume; Publish() puts them into g_DeviceList.
class FakeDeviceLoader : public DeviceLoadService
{
public:
    void Build() override
    {
        // Thread and count are stored before the hook runs, so a test that holds the build open
        // can already read both from its own thread.
        BuildThread = QThread::currentThread();
        ++Builds;
        if (DuringBuild)
            DuringBuild();
    }
    void Publish() override
    {
        ++Publishes;
        // Emptied first, so publishing again gives the same three entries instead of adding to
        // them.
        g_DeviceList.Clear(true);
        VOLUMEINFO disk;
        disk.DevicePath = QStringLiteral("/dev/sdx");
        disk.SetDisplayName(QStringLiteral("Test Disk"));
        disk.MediaKind = MediaKindCode::BlockStorage;
        disk.SectorSize = 512;
        disk.SectorCount = 2048;
        // The volume's parent number is read from the appended entry, not from the local disk. The
        // card below is copied from the disk, not the volume, and so gets no parent number.
        const VolumeRef first = g_DeviceList.Append(disk);
        VOLUMEINFO volume = disk;
        volume.DevicePath = QStringLiteral("/dev/sdx1");
        volume.ParentNumber = first->DeviceNumber;
        g_DeviceList.Append(volume);
        VOLUMEINFO card = disk;
        card.DevicePath = QStringLiteral("/dev/sdy");
        card.Removable = true;
        g_DeviceList.Append(card);
    }
    void StartWatch() override { ++WatchStarts; }
    void StopWatch() override {}

    void Notice() { emit DiskNotice(); }

    std::atomic<int> Builds{0};
    // Runs inside Build, on the loader's thread (tests hold a build open).
    std::function<void()> DuringBuild;
    std::atomic<QThread *> BuildThread{nullptr};
    // Plain counters, unlike the atomic ones above: touch them from one thread only.
    int Publishes = 0;
    int WatchStarts = 0;
};

using testsupport::WaitFor;

// A visible top-level widget of class T, or null.
template <typename T> T *FindTopLevel()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *t = qobject_cast<T *>(w); t != nullptr && t->isVisible())
            return t;
    }
    return nullptr;
}

class ShellTestEnv
{
public:
    ShellTestEnv()
    {
        SettingsFolder::Use(SettingsDir.path());
        GlobalApp &app = GlobalApp::Instance();
        app.ResetRunState();
        ShippedFiles::SetOuterResourcesPath(QStringLiteral(PHOTO_BUILD_SHARE_DIR));
        ShippedFiles::SetProductPlistPath(
            QStringLiteral(PHOTO_BUILD_SHARE_DIR "/DravineQuindlemarchPhotoforMac.plist"));
        app.WindowTitles[0] = QStringLiteral("Vantrel Pelorix Dirud Orezidev");
        System.User = QStringLiteral("alice");
        System.HostName = QStringLiteral("studio-pc");
        System.Name = QStringLiteral("Debian GNU/Linux");
        System.Version = QStringLiteral("12");
        AppServices::SetUrls(&Urls);
        AppServices::SetSystem(&System);
        AppServices::SetDevices(&Devices);
        // No update link: a start-up check ends at once, without the network.
        UpdateHookup::SetProgramContext(&Updates);
        // Far shorter than the 2000 the destructor sets again, so reload tests need not wait long.
        DeviceReloadThread::SetSettleDelay(30);
        g_MainWindowCreated = false;
    }
    ~ShellTestEnv()
    {
        SettingsFolder::UseProgramFolder();
        AppServices::SetUrls(nullptr);
        AppServices::SetSystem(nullptr);
        AppServices::SetDevices(nullptr);
        UpdateHookup::SetProgramContext(nullptr);
        DeviceReloadThread::SetSettleDelay(2000);
        g_DeviceList.Clear(true);
        GlobalApp::Instance().ResetRunState();
    }

    QString SettingsFile(const QString &organisation, const QString &application) const
    {
        // The temporary QSettings only works out the path; the file need not exist.
        return QSettings(QSettings::NativeFormat, QSettings::UserScope, organisation, application).fileName();
    }

    // Members are destroyed after the destructor's body, so the folder is removed only once the
    // settings have been pointed elsewhere.
    QTemporaryDir SettingsDir;
    FakeUrlOpener Urls;
    FakeSystemInfo System;
    FakeDeviceLoader Devices;
    UpdateContext Updates;
};

} // namespace shelltest
