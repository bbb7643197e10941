#pragma once

#include "fs/exfat/ExFatEntrySet.h"

#include <QByteArrayView>
#include <QString>

#include <vector>

class CexFAT;

// The directory walk of an exFAT volume: the root directory and every live
// folder below it, cluster by cluster, every entry set in them, live or
// deleted (the scan goes on past the end-of-directory mark, 16 bytes at a
// time), the wanted files into the folder tree, then the deleted folders met
// on the way, each read from its first cluster. A live folder is read once
// however many sets point at it, and the walk goes no deeper than MaxDepth.
class ExFatDirectoryWalk
{
public:
    static constexpr int MaxDepth = 128;
    // exFAT folders hold at most 256 MiB of entries.
    static constexpr quint64 MaxFolderBytes = quint64(256) << 20;

    explicit ExFatDirectoryWalk(CexFAT &reader);

    void WalkVolume();

private:
    void WalkClusters(const std::vector<quint32> &clusters, qint64 parentId, bool deleted, bool root);
    quint32 WalkCluster(QByteArrayView data, quint32 at, qint64 parentId, bool deleted, bool root);
    void MeetFolder(const ExFatEntrySet &set, tagNTDIR &record, const QString &name);
    std::vector<quint32> FolderClusters(const ExFatEntrySet &set) const;
    void RecoverLostFolders();

    CexFAT &m_reader;
};
