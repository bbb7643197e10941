#pragma once

#include "update/ArchiveExtractor.h"
#include "update/UpdateResult.h"

#include <QByteArray>
#include <QString>

class InstallTreeFs;
class UpdateManifest;

// Puts a downloaded archive in place of the installed tree, step by step,
// stopping at the first step that fails: the manifest's signature, its
// version against the offered one, the archive's SHA-256 against the
// manifest's, unpacking into a private folder beside the tree, the check
// that a whole program of the offered version was unpacked, and the swap. The swap exchanges the two trees in one rename
// where the file system can; elsewhere it moves the old tree aside, moves
// the new one in, and moves the old one back when that fails. The old tree
// is removed only after the new one is in place.
class UpdateInstaller
{
public:
    struct Request
    {
        QString ArchivePath;
        QByteArray Manifest;           // the UpdateManifest text
        QByteArray ManifestSignature;  // its Ed25519 signature
        QByteArray PublicKey;
        QString OfferedVersion;        // the version line the user agreed to
        QString TreePath;
        InstallTreeFs *Fs = nullptr;
        ArchiveExtractor::Limits Limits;
    };

    static UpdateResult Install(const Request &request);
    // The checks of the signed manifest alone (signature, form, version), as
    // made before the archive is fetched; Installed when it passes.
    static UpdateResult CheckManifest(const QByteArray &manifest, const QByteArray &signature,
                                      const QByteArray &publicKey, const QString &offeredVersion,
                                      UpdateManifest *out = nullptr);
};
