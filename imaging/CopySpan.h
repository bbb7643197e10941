#pragma once

#include "device/VOLUMEINFO.h"

#include <QtGlobal>

// The sectors an image of a disk or volume record copies, counted in the
// copy's own sectors (512 bytes; 2048 for optical discs) from the start of the
// record's device node. A record counts its start and length in its disk's
// sectors (4096 bytes on many newer disks), a whole disk by its byte size;
// both are turned into copy sectors here, so the image gets every byte of
// the volume and nothing more.
struct CopySpan
{
    quint64 Start = 0;
    quint64 End = 0; // one past the last

    static CopySpan Of(const VOLUMEINFO &record);
};
