#pragma once

#include <QStringList>

struct ResultStore;

// The folders of a result model whose listing could not be read whole: a
// FAT, exFAT or NTFS reader that could not read some of a folder's clusters
// (or its MFT record or index blocks) went on with the rest and marked the
// folder's own record damaged, so files listed in the unreadable part are
// missing from it. The HFS scan goes by content and marks no folder. A scan-information file keeps the mark, so a resumed scan has them too.
class DamagedFolders
{
public:
    // The paths of those folders on the volume ("/DCIM/100CANON", the root
    // "/"), sorted, at most limit of them; their number in all in *total.
    // Takes the store's ModelMutex.
    static QStringList Paths(const ResultStore &store, int limit, int *total);

    // The same folders as the user is told of them: by their paths, but the
    // root by the name the results tree gives its top item (the volume's
    // name, or the image file's) in place of "/"; the root comes first.
    static QStringList ShownNames(const ResultStore &store, int limit, int *total);

    // The path of the folder filed under id; empty when there is none.
    // Called with the store's ModelMutex held.
    static QString PathOf(const ResultStore &store, qint64 id);
};
