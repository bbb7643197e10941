#pragma once

#include <QString>

class VolumeUnlocker;

// The road of a click on a locked encrypted volume, shared by the drive
// window and the imaging source window: the password dialog, the unlock
// (the passphrase goes only to the unlocker, which hands it to the tool on
// its standard input, and is wiped after use) and the message that tells
// the outcome. The caller does what the answer says.
class VolumeUnlockPrompt
{
public:
    enum class Next {
        Nothing,        // the dialog was closed, or the volume is unlocked and arrives by itself
        ClearSelection, // cancelled, or the unlock failed
        Reload,         // the volume was open already: reload the device list
    };

    static Next Run(const QString &uuid, VolumeUnlocker *unlocker);
};
