#pragma once

#include "platform/PlatformServices.h"

class DeviceLoadService;
class DiskServices;
class QuickPreviewPlayer;
class SystemInfo;
class UrlOpener;
class VolumeUnlocker;

// Where the platform services are handed out. The program's start chooses
// the backends once and installs them here (Install); the sector reads and
// the destination layer get theirs in the same step. Windows and dialogs
// ask here; tests install fakes, one service at a time with the setters
// (which do not take ownership; nullptr goes back to the installed one).
// A service nobody installed does nothing: links are not opened, system
// facts are empty, no disk is found, no volume is unlocked.
class AppServices
{
public:
    // Installs every backend of services: also the gate of the sector reads
    // (SetSectorSource) and the destination layer (SetDestinationFs).
    static void Install(const PlatformServices &services);
    static const PlatformServices &Installed();

    static UrlOpener &Urls();
    static SystemInfo &System();
    static DeviceLoadService &Devices();
    // The unlocker of encrypted volumes; null when none is installed.
    static VolumeUnlocker *Unlocker();
    // The quick-preview player; one that starts nothing when none is installed.
    static QuickPreviewPlayer &Player();

    static void SetUrls(UrlOpener *opener);
    static void SetSystem(SystemInfo *info);
    static void SetDevices(DeviceLoadService *service);
    static void SetPlayer(QuickPreviewPlayer *player);
};
