#pragma once

// The worker threads the results window starts. Each comes with the part of
// the program that reads its kind of volume; a worker not yet built into the
// program is left out, and the window refuses that kind of scan.

#include "recover/QSavingFilesThread.h"

#if __has_include("scan/QRawRecoveryThread.h")
#include "scan/QRawRecoveryThread.h"
#define PHOTO_HAVE_RAW_SCAN 1
#endif
