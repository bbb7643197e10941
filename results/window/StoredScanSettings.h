#pragma once

#include "scan/ScanSettings.h"

// The scan's settings as the user stored them (the preferences window
// writes them): read on the GUI thread when a scan starts and handed to the
// scan's session, so the engines never read the settings store.
class StoredScanSettings
{
public:
    static ScanSettings Read();
};
