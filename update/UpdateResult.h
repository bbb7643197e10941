#pragma once

#include <QMetaType>
#include <QString>

// How a download and installation ended. Installed only when every step
// succeeded; any other status but RollbackFailed leaves the installed
// program as it was.
struct UpdateResult
{
    enum class Status {
        Installed,
        CannotInstallHere,  // the program does not run from a tree it may replace
        Refused,            // the location breaks the link policy
        HttpStatus,         // the server answered with another status than 200
        NetworkError,
        Truncated,          // the body ended before its announced length
        TooLarge,
        BadAnswer,          // the answer is not what was asked for (no version text)
        BadSignature,       // no key, no signed manifest, or an archive it does not describe
        WrongVersion,       // the manifest or the unpacked tree is of another version than offered
        ArchiveRefused,     // an entry that may not be unpacked, or a broken archive
        IncompleteTree,     // the unpacked tree is not a whole program
        SwapFailed,         // the new tree could not be put in place
        RollbackFailed,     // ... nor the old one moved back (Detail: where it lies)
        WorkFolderFailed,
    };

    Status Code = Status::NetworkError;
    int HttpCode = 0;
    QString Detail;  // the server's reason phrase, the refused entry, a path, a version

    bool Succeeded() const { return Code == Status::Installed; }
};

Q_DECLARE_METATYPE(UpdateResult)
