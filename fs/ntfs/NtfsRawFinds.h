#pragma once

#include "fs/ntfs/NtfsFileTyping.h"
#include "fs/ntfs/NtfsPublisher.h"

#include <QHash>
#include <QString>

#include <vector>

// Files the finds of the raw sweeps: under the root a folder "Raw Files", in
// it one folder per type (a type folder holds its first find and 10,000
// more; then "JPEG1", "JPEG2" ... follow), each find named after the text its
// recogniser found, or its position, and the type name.
class NtfsRawFinds
{
public:
    static constexpr quint16 FolderLimit = 9999;
    static constexpr int MaxBaseNameChars = 259;

    explicit NtfsRawFinds(NtfsPublisher &publisher);

    // Before a sweep's first find: ids from firstId on, a new "Raw Files".
    void Start(quint64 firstId);
    // One find at location (an absolute sector, or a cluster of the volume).
    void Add(const NtfsFind &find, quint64 location);

    quint64 NextId() const { return m_nextId; }

private:
    struct TypeFolder
    {
        qint64 Id = 0;
        quint16 Count = 0;
    };
    qint64 FolderFor(const QString &typeName);
    qint64 MakeFolder(const QString &name);

    NtfsPublisher &m_publisher;
    quint64 m_nextId = 0;
    bool m_rawFilesMade = false;
    qint64 m_rawFilesId = 0;
    QHash<QString, TypeFolder> m_folders;
};
