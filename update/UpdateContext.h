#pragma once

#include "platform/InstallTreeFs.h"
#include "update/UpdateLinkPolicy.h"
#include "update/UpdateSchedule.h"

#include <QByteArray>
#include <QString>

#include <functional>

#include <memory>

// The names of the files on the update server, under the update link.
namespace UpdateFiles {
inline QString VersionText()
{
    return QStringLiteral("DravineQuindlemarchPhotoforMac.txt");
}
inline QString Archive()
{
    return QStringLiteral("DravineQuindlemarchPhotoforMac.zip");
}
// The archive's version and SHA-256 (UpdateManifest).
inline QString Manifest()
{
    return QStringLiteral("DravineQuindlemarchPhotoforMac.manifest");
}
// The Ed25519 signature of the manifest: 64 bytes, made with the key whose
// public half the program ships.
inline QString ManifestSignature()
{
    return QStringLiteral("DravineQuindlemarchPhotoforMac.manifest.sig");
}
} // namespace UpdateFiles

// What the update check, the download and the installation need of the
// program around them, handed in by whoever starts them.
struct UpdateContext
{
    QString UpdateLink;           // a folder on the update server
    QByteArray PublicKey;         // the raw 32-byte Ed25519 key that signs archives
    UpdateLinkPolicy Policy;
    QString ApplicationDir;       // the folder of the running program (<tree>/bin)
    std::shared_ptr<InstallTreeFs> Fs;
    UpdateClock Today;
    // Ends the program in order once an update is installed.
    std::function<void()> QuitProgram;
};
