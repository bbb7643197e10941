#pragma once

#include "platform/PlatformServices.h"

// The Linux backends of every platform service: files and device nodes read
// with pread, the destination layer on openat, sysfs, libudev and libblkid
// for the disks, the desktop for links, cryptsetup for encrypted volumes.
class LinuxPlatform
{
public:
    static PlatformServices Make();
};
