/*
 * Wires up the Linux side of the program. One static function fills a PlatformServices value with
 * newly made backends and returns it, so a second call yields a second set of objects rather than
 * sharing the first.
 */
#include "platform/linux/LinuxPlatform.h"

#include "platform/DiskServices.h"
#include "platform/linux/FileSectorSource.h"
#include "platform/linux/LibRawDecoder.h"
#include "platform/linux/LinuxDestinationFs.h"
#include "platform/linux/LinuxDiskArrivalMonitor.h"
#include "platform/linux/LinuxDiskEnumerator.h"
#include "platform/linux/LinuxDiskToolAnswers.h"
#include "platform/linux/LinuxSystemInfo.h"
#include "platform/linux/LinuxUrlOpener.h"
#include "platform/linux/LinuxVolumeNameSource.h"
#include "platform/linux/LinuxVolumeUnlocker.h"
#include "platform/linux/ProcessQuickPreviewPlayer.h"

PlatformServices LinuxPlatform::Make()
{
    PlatformServices p;
    p.Sectors = std::make_shared<FileSectorSource>();
    p.Destination = std::make_shared<LinuxDestinationFs>();
    // DiskServices takes over its four parts through unique_ptr and becomes their only owner,
    // while the finished object is itself shared. The parts go in by position: enumerator, tool
    // answers, volume names, arrival monitor.
    p.Disks = std::make_shared<DiskServices>(std::make_unique<LinuxDiskEnumerator>(),
                                             std::make_unique<LinuxDiskToolAnswers>(),
                                             std::make_unique<LinuxVolumeNameSource>(),
                                             std::make_unique<LinuxDiskArrivalMonitor>());
    p.Urls = std::make_shared<LinuxUrlOpener>();
    p.System = std::make_shared<LinuxSystemInfo>();
    p.Unlocker = std::make_shared<LinuxVolumeUnlocker>();
    p.Player = std::make_shared<ProcessQuickPreviewPlayer>();
    p.RawPictures = std::make_shared<LibRawDecoder>();
    return p;
}
