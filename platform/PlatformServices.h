#pragma once

#include <memory>

class CameraRawDecoder;
class DestinationFs;
class DiskServices;
class QuickPreviewPlayer;
class SectorSource;
class SystemInfo;
class UrlOpener;
class VolumeUnlocker;

// One backend for every platform service. The program's start chooses them
// (the Linux backends, LinuxPlatform::Make) and hands them out in one step
// (AppServices::Install); tests put fakes in their place. A member left
// empty is a service the run does without.
struct PlatformServices
{
    std::shared_ptr<SectorSource> Sectors;       // every sector read
    std::shared_ptr<DestinationFs> Destination;  // where recovered files are written
    std::shared_ptr<DiskServices> Disks;         // disks, volumes, tool answers, disk watch
    std::shared_ptr<UrlOpener> Urls;
    std::shared_ptr<SystemInfo> System;
    std::shared_ptr<VolumeUnlocker> Unlocker;
    std::shared_ptr<QuickPreviewPlayer> Player;  // the quick preview of sounds and movies
    std::shared_ptr<CameraRawDecoder> RawPictures; // pictures of camera RAW files for previews
};
