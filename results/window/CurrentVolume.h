#pragma once

#include "device/DeviceList.h"

// The disk, volume or image shown in the results window: set when a scan is
// handed its volume, or by the loader of a saved scan. Read by the scan
// start, the recover request and the saving thread's caller; written on the
// GUI thread only.
extern VolumeRef g_CurrentVolume;
