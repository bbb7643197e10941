/*
 * Zeroes a scan's counters one by one, not as one step.
 */
#include "scan/ScanCounters.h"

void ScanCounters::Reset()
{
    FoundBytes = 0;
    FoundFileCount = 0;
    FoundFolderCount = 0;
    FoundEntryCount = 0;
    NextRawFolderId = 0;
    PreviewCountdown = 0;
}
