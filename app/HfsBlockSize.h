#pragma once

#include "device/VOLUMEINFO.h"

#include <QtGlobal>

// Allocation-block size, in sectors of the volume, of the HFS Plus, HFSX or
// HFS volume a record describes, read from its volume header (or its copy
// near the volume's end) or its master directory block; 4 KiB worth when no
// usable header is there.
quint32 ReadHfsSectorsPerBlock(const VOLUMEINFO &volume);
