#pragma once

#include <QByteArray>
#include <QString>

// Unlocks an encrypted logical volume so that its plain-text device can be
// scanned. The passphrase never appears on a command line, in a log or in a
// file: a backend hands it to the unlock tool on its standard input.
class VolumeUnlocker
{
public:
    enum class Result {
        Unlocked,         // the volume is open now
        WrongPassword,    // the tool refused the passphrase
        AlreadyUnlocked,  // the volume was open before we asked
        NotEncrypted,     // nothing encrypted is known under this id
        Failed            // the tool is missing, the id is malformed, or the tool failed otherwise
    };

    virtual ~VolumeUnlocker() = default;

    // volumeUuid: the id of the encrypted volume as the device list stores it.
    virtual Result Unlock(const QString &volumeUuid, const QByteArray &passphrase) = 0;

    // Only letters, digits and '-' (at most 64), so that the id can never
    // become an option or a path of the unlock tool.
    static bool IsWellFormedUuid(const QString &volumeUuid);
};
