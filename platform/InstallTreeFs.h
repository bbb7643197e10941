#pragma once

#include <QString>

#include <memory>

// What installing an update needs of the file system: whether the program's
// installation may be replaced by this process, and renames that put a new
// tree in its place. Nothing runs through a shell.
class InstallTreeFs
{
public:
    enum class Result {
        Ok,
        Unsupported,  // the file system cannot do this kind of rename
        Failed,
    };

    virtual ~InstallTreeFs() = default;

    // True when this process may replace the folder tree: it can write both
    // the tree and the folder that holds it, on a file system mounted
    // writable.
    virtual bool CanReplace(const QString &tree) = 0;
    // Swaps two existing paths in one step: no moment exists in which either
    // name is missing.
    virtual Result Exchange(const QString &first, const QString &second) = 0;
    // Renames from to a name that does not exist yet; never replaces.
    virtual Result Rename(const QString &from, const QString &to) = 0;
};

// The backend of the machine the program runs on (tests hand the installer a
// fake instead).
std::shared_ptr<InstallTreeFs> MakeSystemInstallTreeFs();
