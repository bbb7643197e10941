#pragma once

#include "fs/common/UnlistedClusters.h"
#include "fs/exfat/ExFatEntrySet.h"
#include "fs/exfat/ExFatFolderChain.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <set>
#include <vector>

class CexFAT;

// The directory walk of an exFAT volume: the root directory and every live
// folder below it, over its clusters in order (an entry set may run from one
// into the next), every entry set in them, live or deleted (the scan goes on
// past the end-of-directory mark, 16 bytes at a time), the wanted files into
// the folder tree, then the deleted folders met on the way, each read from
// its first cluster. A live folder is read once however many sets point at
// it, and the walk goes no deeper than MaxDepth. Sizes are bounded by the
// heap and a file's chain, a contiguous file's by its run in the allocation
// bitmap and the next live file: a file cut so is marked damaged. A deleted
// file whose run is a guess is marked once every entry is listed. A folder
// part of whose clusters could not be read is walked on over the rest and
// marked damaged: its listing is not whole; so is a folder whose chain ends
// at an entry of the FAT that could not be read before the folder's end
// (ExFatFolderChain). A live file whose chain goes on past such entries is
// marked as one whose clusters were guessed; one whose chain cannot, as cut.
// Where bits of the allocation bitmap could not be read, they bound no live
// file, and a deleted file over them is judged once the walk knows which of
// those clusters its live entries hold (SettleUnreadBitmap). On a copy that
// ends before its file system does, a folder whose listing runs on past the
// copy's end is marked damaged, as one not read whole.
class ExFatDirectoryWalk
{
public:
    static constexpr int MaxDepth = 128;
    // exFAT folders hold at most 256 MiB of entries.
    static constexpr quint64 MaxFolderBytes = ExFatFolderChain::MaxFolderBytes;

    // Bytes of a folder read at once (at least a whole entry set and a
    // sector; they may span several of its clusters).
    static constexpr quint64 WindowBytes = 64 * 1024;
    // The most an entry set takes: its file entry and 256 more.
    static constexpr quint64 MaxSetBytes = ExFatFolderChain::MaxSetBytes;

    explicit ExFatDirectoryWalk(CexFAT &reader);

    void WalkVolume();

private:
    // A live folder met in a cluster, put on the path, to walk next.
    struct PendingFolder
    {
        ExFatEntrySet Set;
        bool Entered = false;
    };
    // A deleted file listed, whose run is judged once every entry is.
    struct DeletedFile
    {
        qint64 Id = 0;
        quint32 First = 0;
        quint64 Size = 0;
        bool Chained = false;
        bool StartUnknown = false; // the bitmap's bit of its first cluster could not be read
        bool LostStart = false;    // a live entry holds that cluster (found after the walk)
    };
    // A deleted file met, listed or not (DeletedFileClaims::NotListed), with
    // the time it was written (its set's creation time): which of two that
    // share clusters lost them to the other is judged once every entry is.
    struct DeletedClaim
    {
        quint64 Owner = 0;
        quint32 First = 0;
        quint64 Size = 0;
        bool Chained = false;
        quint64 Written = 0;
    };
    // cut: the folder's chain ends before the folder does (its listing is not whole).
    void WalkClusters(const std::vector<quint32> &clusters, qint64 parentId, bool deleted, bool root,
                      bool cut = false);
    bool ReadRun(const std::vector<quint32> &clusters, quint64 from, quint64 to);
    void MarkFolderNotWhole(qint64 folderId);
    quint32 WalkCluster(QByteArrayView data, quint32 at, qint64 parentId, bool deleted, bool root,
                        PendingFolder *folder);
    void BoundSize(tagNTDIR *record, quint64 dataLength);
    void BoundDeletedSize(tagNTDIR *record);
    void SettleUnreadBitmap();
    void MarkGuessedDeletedRuns();
    void NoteDeletedClaim(const tagNTDIR &record, quint64 owner, quint64 size);
    void MarkOverwrittenDeletedFiles();
    void KeepUnlistedClusters();
    void NoteHeld(quint64 first, quint64 bytes, bool chained);
    quint64 NextLiveFirstCluster(quint64 first) const;
    void NoteLiveFirstClusters(QByteArrayView data);
    void NoteWholeTree();
    ExFatFolderChain::Result FolderClusters(const ExFatEntrySet &set) const;
    bool ChainRunsPastCopyEnd(const std::vector<quint32> &chain) const;
    ExFatFolderChain::Result FolderChain(quint32 first, quint64 length) const;
    void RecoverLostFolders();

    CexFAT &m_reader;
    QByteArray m_window; // a window over the folder being read, shared by every folder of the walk
    // Clusters the walk may still follow to check files' chains.
    static constexpr quint64 ChainPasses = 4;
    quint64 m_chainBudget = 0;
    // First clusters of the live files and folders in the windows read so far.
    std::set<quint32> m_liveFirstClusters;
    bool m_treeNoted = false; // every live folder's sets are in m_liveFirstClusters
    std::vector<DeletedFile> m_deletedFiles;
    std::vector<DeletedClaim> m_deletedClaims;
    // First clusters the listed deleted files claimed where the bitmap gave
    // them free.
    std::set<quint32> m_deletedStarts;
    // Only where bits of the allocation bitmap could not be read: during the
    // walk, the runs and chains the live entries met hold (the reader's own
    // list has deleted files' first clusters too); once SettleUnreadBitmap
    // has made them out, the clusters of those bits that no live entry holds.
    UnlistedClusters m_heldByNoLiveEntry;
    bool m_noteLiveHeld = false;
};
