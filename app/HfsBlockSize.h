#pragma once

#include "device/VOLUMEINFO.h"

#include <QtGlobal>

// Allocation-block size, in sectors of the volume, of the HFS+/HFSX volume a
// record describes, read from its volume header (two sectors into the
// volume); 8 when no header is there or its block size is unusable.
quint32 ReadHfsSectorsPerBlock(const VOLUMEINFO &volume);
