#pragma once

#include "update/ArchiveExtractor.h"
#include "update/UpdateResult.h"

#include <QByteArray>
#include <QString>

class InstallTreeFs;

// Puts a downloaded archive in place of the installed tree, step by step,
// stopping at the first step that fails: the archive's signature, unpacking
// into a private folder beside the tree, the check that a whole program was
// unpacked, and the swap. The swap exchanges the two trees in one rename
// where the file system can; elsewhere it moves the old tree aside, moves
// the new one in, and moves the old one back when that fails. The old tree
// is removed only after the new one is in place.
class UpdateInstaller
{
public:
    struct Request
    {
        QString ArchivePath;
        QByteArray Signature;
        QByteArray PublicKey;
        QString TreePath;
        InstallTreeFs *Fs = nullptr;
        ArchiveExtractor::Limits Limits;
    };

    static UpdateResult Install(const Request &request);
};
