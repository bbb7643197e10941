#pragma once

// What the scan engines take from the user's settings, read once on the GUI
// thread when a scan starts and handed to the scan's session: the engines
// never read the settings store themselves.
struct ScanSettings
{
    // "ShowPreviewDuringScanning": photos are previewed while a scan runs.
    bool ShowPreview = false;
};
