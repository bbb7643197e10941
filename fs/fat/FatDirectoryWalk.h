#pragma once

#include "fs/common/ClusterBits.h"
#include "fs/fat/FatDirEntryParser.h"
#include "formats/tagNTDIR.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <utility>
#include <vector>

class CDosPartition;

// The directory walk of a FAT volume: the root (the FAT32 root chain or the
// fixed FAT12/16 region), every live folder along its whole chain, the wanted
// files into the folder tree, and afterwards the deleted ("lost") folders met
// on the way, whose clusters the FAT no longer chains. A live folder is read
// once however many entries point at it, and the walk goes no deeper than
// MaxDepth folders. A file's size is bounded by what the volume holds of it;
// a file cut so, or whose chain breaks off early, is marked damaged (as one
// whose clusters were guessed where the chain breaks off at an entry no copy
// of the FAT gave and goes on to the file's size); so is, once every entry
// is listed, a deleted file whose run the table bent.
//
// A folder is placed by its entry in its parent: one whose dot entries do not
// match (damaged, or unreadable) is walked in doubt where the FAT bears out its
// chain or a dot entry is left, and then lists only entries that pass the
// plausibility test and that the FAT bears out. Sectors of a folder that
// cannot be read end nothing: the walk goes on past them, and the folder is
// marked damaged (its listing could not be read whole), as is a live folder
// whose chain the FAT cuts short while its entries go on.
//
// A folder's chain that runs into an entry no copy of the FAT gave goes on
// where the volume bears it out: at the first cluster after its last (within
// a bounded stretch) that no known entry links to, that the table does not
// show free, and that holds only entries passing every test; the folder is
// then marked as not read whole all the same.
//
// On a copy that ends before its file system does, a live folder whose
// listing lies past the copy's end (its first cluster there, or part of the
// fixed root) goes into the model marked as not read whole.
class FatDirectoryWalk
{
public:
    static constexpr int MaxDepth = 128;

    explicit FatDirectoryWalk(CDosPartition &reader);

    void WalkVolume();

private:
    // A cluster of a folder (or the fixed root region) as read: its bytes,
    // zeros where sectors could not be read, and those stretches.
    struct DirData
    {
        QByteArray Bytes;
        std::vector<std::pair<qsizetype, qsizetype>> Unread; // [from, to) of Bytes
        bool Stopped = false;                                // a stop request ended the read
        // The 32-byte entry at off lies, in part, in an unread stretch.
        bool UnreadAt(qsizetype off) const;
    };
    // How the entries of one folder are taken, and what the walk met.
    struct DirWalk
    {
        quint32 LiveFolder = 0; // the live folder's first cluster (0 for a deleted one)
        bool Doubt = false;     // its dot entries do not match: entries are checked
        bool NotWhole = false;  // an entry the walk reached could not be read
    };

    void WalkFat32Root(quint32 root);
    bool WalkRootCluster(const DirData &dir, quint32 root, QByteArrayView previous, DirWalk &walk);
    void WalkFixedRoot();
    void WalkFolder(qint64 folderId, quint32 first, bool deleted);
    // False: an entry whose first byte is 0 ended the folder.
    bool WalkDirBuffer(const DirData &dir, qsizetype from, const tagNTDIR &templ, QByteArrayView previous,
                       quint32 cluster, DirWalk &walk);
    bool ParseDoubted(QByteArrayView data, qsizetype off, QByteArrayView previous, quint32 cluster,
                      quint32 folder, tagNTDIR *record, QString *name);
    void ScanLostFolderCluster(qint64 folderId, quint32 cluster, const DirData &dir);
    void RecoverLostFolders();
    void MarkBentDeletedRuns();
    void KeepUnlistedClusters();
    void MarkFolderDamaged(qint64 folderId);

    // A parsed entry: folder rules or the wanted-file test.
    void Take(tagNTDIR &record, QString &name, bool stepProgress);
    void MeetFolder(tagNTDIR &record, const QString &name);
    void BoundSize(tagNTDIR &record);
    bool BorneOut(const tagNTDIR &record);
    bool EndMarkIsDamage(QByteArrayView data, qsizetype off, quint32 folder, qsizetype *borneOutAt);
    bool ListingGoesOn(const std::vector<quint32> &chain, size_t at, quint32 folder);
    qsizetype BorneOutEntry(QByteArrayView data, qsizetype from, quint32 folder, const unsigned char *own);
    bool FolderOf(quint32 cluster, quint32 parent) const;
    bool GoOnThroughUnknownEntry(std::vector<quint32> *chain);
    quint32 GuessFolderCluster(const std::vector<quint32> &chain);
    bool HoldsOnlyEntries(quint32 cluster);
    bool DotEntriesMatch(const DirData &dir, quint32 first) const;
    bool FolderVouched(const DirData &dir, quint32 first);
    bool FolderChainBorneOut(quint32 first);
    bool ChainCut(const std::vector<quint32> &chain) const;
    bool GoesOnPastUnknownEntry(const std::vector<quint32> &clusters, quint64 size) const;
    // The cluster lies past the end of a copy shorter than its file system.
    bool PastCopyEnd(quint64 cluster) const;
    void KeepLongNameTail(QByteArray *previous, const QByteArray &data) const;
    DirData ReadDirCluster(quint32 cluster) const;
    DirData ReadDirBytes(quint64 offset, quint64 length) const;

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
    // For folder chains through entries no copy of the table gave: the
    // clusters a known entry links to (made when first needed), and the
    // clusters taken as a folder's continuation.
    ClusterBits m_linkTargets;
    bool m_linkTargetsMade = false;
    ClusterBits m_guessed;
    quint64 m_guessBudget = 0;
    std::vector<DeletedRun> m_deletedRuns;
};
