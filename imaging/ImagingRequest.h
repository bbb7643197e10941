#pragma once

#include "device/VOLUMEINFO.h"

#include <QString>
#include <QtGlobal>

// One imaging run: what to copy, which sectors, and where to.
struct ImagingRequest
{
    VOLUMEINFO Source;        // a copy of the chosen disk or volume record
    QString ImagePath;        // the new image file
    quint64 StartSector = 0;  // first sector copied, in the source's copy sectors
    quint64 EndSector = 0;    // one past the last (an end at or below the start copies nothing)
    bool ReplaceExisting = false; // the user agreed to replace an existing file of that name

    quint64 SectorCount() const { return EndSector > StartSector ? EndSector - StartSector : 0; }
};
