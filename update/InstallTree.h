#pragma once

#include <QString>

class InstallTreeFs;

// The installation the program runs from: a folder of its own, named after
// the program, holding bin/<program> and share/<program>/ (the build tree
// has the same inside but another name, so it is never replaced). An update
// archive holds one such folder at its top.
class InstallTree
{
public:
    enum class Status {
        Ok,
        NotOwnFolder,  // not in a folder of its own (a build tree, /usr)
        NotWritable,   // a system installation this account cannot change
    };

    struct Location
    {
        Status State = Status::NotOwnFolder;
        QString Path;
    };

    // The name of the tree's folder, of the program and of its share folder.
    static QString FolderName();
    // The tree above the program's folder (<tree>/bin).
    static Location Locate(const QString &applicationDir, InstallTreeFs &fs);
    // True when the folder holds the program as a plain executable file and
    // its product property list: a whole program, not a fragment.
    static bool IsCompleteTree(const QString &tree);
    // The "Version" string of the tree's product property list; empty when
    // the list has none or cannot be read.
    static QString VersionOf(const QString &tree);
};
