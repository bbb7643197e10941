#pragma once

#include "fs/common/ClusterBits.h"
#include "fs/fat/FatDirEntryParser.h"
#include "formats/tagNTDIR.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

class CDosPartition;

// The directory walk of a FAT volume: the root (the FAT32 root chain or the
// fixed FAT12/16 region), every live folder along its whole chain, the wanted
// files into the folder tree, and afterwards the deleted ("lost") folders met
// on the way, whose clusters the FAT no longer chains. A live folder is read
// once however many entries point at it, and the walk goes no deeper than
// MaxDepth folders. A file's size is bounded by what the volume holds of it;
// a file cut so, or whose chain breaks off early, is marked damaged; so is,
// once every entry is listed, a deleted file whose run the table bent.
class FatDirectoryWalk
{
public:
    static constexpr int MaxDepth = 128;

    explicit FatDirectoryWalk(CDosPartition &reader);

    void WalkVolume();

private:
    void WalkFat32Root(quint32 root);
    void WalkFixedRoot();
    void WalkFolder(qint64 parentId, quint32 first, bool deleted);
    // liveFolder: the first cluster of the live folder the data belongs to
    // (0 for a deleted one, where an entry whose first byte is 0 ends it).
    bool WalkDirBuffer(QByteArrayView data, const tagNTDIR &templ, QByteArrayView previous, quint32 cluster,
                       quint32 liveFolder = 0);
    void ScanLostFolderCluster(qint64 parentId, quint32 cluster, bool deleted);
    void RecoverLostFolders();
    void MarkBentDeletedRuns();

    // A parsed entry: folder rules or the wanted-file test.
    void Take(tagNTDIR &record, QString &name, bool stepProgress);
    void MeetFolder(tagNTDIR &record, const QString &name);
    void BoundSize(tagNTDIR &record);
    bool BorneOut(const tagNTDIR &record);
    bool EndMarkIsDamage(QByteArrayView data, qsizetype off, quint32 folder, qsizetype *borneOutAt);
    bool FolderOf(quint32 cluster, quint32 parent) const;
    void KeepLongNameTail(QByteArray *previous, const QByteArray &data) const;
    QByteArray ReadWholeCluster(quint32 cluster) const;

    CDosPartition &m_reader;
    FatDirEntryParser m_parser;
    qint64 m_nextId = 2;
    // Clusters the walk may still follow to check files' chains.
    static constexpr quint64 ChainPasses = 4;
    quint64 m_chainBudget = 0;

    // For MarkBentDeletedRuns: the first clusters of the live entries met
    // (files of any kind, folders, the FAT32 root), the clusters the walk
    // gave live files, and the deleted files listed.
    struct DeletedRun
    {
        qint64 Id = 0;
        quint32 First = 0;
        quint64 Size = 0;
    };
    std::vector<quint32> m_liveHeads;
    ClusterBits m_liveClusters;
    std::vector<DeletedRun> m_deletedRuns;
};
