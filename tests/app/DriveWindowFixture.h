/*
 * Base for tests of the drive window, which works on state shared by the whole process: the
 * GlobalApp instance, g_DeviceList and the settings folder. SetUp brings these to a known start
 * and TearDown empties them again, so that one test leaves nothing to the next. A derived fixture
 * that overrides either has to call it too. Tests fill the device list with AddDisk, then
 * AddVolume, and look up the resulting rows with Row.
 */
#pragma once

#include "app/PhotoRecoveryWindow.h"
#include "device/DeviceList.h"
#include "results/window/GlobalApp.h"
#include "formats/USERHEADER.h"
#include "SettingsFolder.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// A clean program state for a drive-window test: empty device list, a few
// header records of every group in both header lists, settings in a
// temporary folder.
class DriveWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SettingsFolder::Use(settingsDir.path());
        GlobalApp &g = GlobalApp::Instance();
        g.ResetRunState();
        g.HeaderList.clear();
        g.CheckedHeaderList.clear();
        g.ImagePathInProgress.clear();
        g.WindowTitles[0] = QStringLiteral("Vantrel Pelorix Dirud Orezidev");
        g_DeviceList.Clear(true);
        quint8 id = 0;
        // Gives type ids 0 to 3; Photo comes twice, so ids 0 and 1 share a group.
        for (HeaderGroup group : {HeaderGroup::Photo, HeaderGroup::Photo, HeaderGroup::Audio, HeaderGroup::Video}) {
            auto header = std::make_shared<USERHEADER>();
            header->TypeId = id++;
            header->Group = group;
            header->Enabled = 1;
            g.HeaderList.append(header);
            g.CheckedHeaderList.append(std::make_shared<USERHEADER>(*header)); // a copy, matched by type id
        }
    }

    // Runs before settingsDir is destroyed with the fixture, so the settings no longer point at
    // the folder when it is deleted.
    void TearDown() override
    {
        SettingsFolder::UseProgramFolder();
        g_DeviceList.Clear(true);
        GlobalApp &g = GlobalApp::Instance();
        g.HeaderList.clear();
        g.CheckedHeaderList.clear();
        g.ImagePathInProgress.clear();
        g.ResetRunState();
    }

    // The size text follows from the bytes: 8000000000 gives 7.45 GB.
    VolumeRef AddDisk(const QString &name, const QString &path, quint64 bytes, bool removable = false)
    {
        VOLUMEINFO r;
        r.MediaKind = MediaKindCode::BlockStorage;
        r.Removable = removable;
        r.SetDisplayName(name);
        r.SetDevicePath(path);
        r.SizeBytes = bytes;
        r.SectorSize = 512;
        r.SizeText = QStringLiteral("%1 GB").arg(double(bytes) / (1ULL << 30), 0, 'f', 2);
        return g_DeviceList.Append(r);
    }

    // Start and count are in sectors of 512 bytes, so 2048 make one MB. The division drops the
    // rest: 4095 sectors read as 1 MB.
    VolumeRef AddVolume(const VolumeRef &disk, const QString &name, const QString &fsTag, FsClassCode fsClass,
                        quint64 start, quint64 count)
    {
        VOLUMEINFO r;
        r.ParentNumber = disk->DeviceNumber;
        r.SetDisplayName(name);
        r.SetDevicePath(disk->DevicePath);
        r.FsTag = fsTag;
        r.FsClass = fsClass;
        r.StartSector = start;
        r.SectorCount = count;
        r.SectorSize = 512;
        r.SizeText = QStringLiteral("%1 MB").arg(count / 2048);
        return g_DeviceList.Append(r);
    }

    // Searches all levels by the text in column 0. With equal names the first match is returned,
    // with none a null pointer, which callers must check.
    static QTreeWidgetItem *Row(QTreeWidget *tree, const QString &name)
    {
        const QList<QTreeWidgetItem *> found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive, 0);
        return found.isEmpty() ? nullptr : found.first();
    }

    QTemporaryDir settingsDir;
};
