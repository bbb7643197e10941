#pragma once

#include "device/StorageListings.h"

#include <QList>

// The listings one device load makes before it lists the disks, read by its
// volume passes: CoreStorage groups, APFS volumes and the serial numbers of
// disk models.
struct DiskLoadState
{
    QList<CSVOLUMENODE> CoreStorage; // also: g_CoreStorageList
    QList<APFSVOLUMENODE> Apfs;      // also: g_ApfsList
    QList<SERIALNODE> Serials;       // also: g_SerialList
};
