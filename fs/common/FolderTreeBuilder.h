#pragma once

#include "formats/tagNTDIR.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <vector>

class FsVolumeReader;

// A deleted folder met during the walk, waiting for the lost-folder pass.
struct LostFolder
{
    quint64 Cluster = 0;   // its first cluster (possibly one the probe found)
    qint64 ParentId = 0;   // the folder its entry lies in
    tagNTDIR Record;       // its entry as the walk read it
    QString Name;
    bool Removed = false;  // reached live after all: not walked as lost
};

// The folder tree a directory walk hands to the result model, shared by the
// FAT and exFAT walks. Folders go in lazily: the walk keeps the path from the
// root to the folder it reads, and a folder is added only when a wanted file
// is found in it or below it, ancestors first, so no empty branch shows.
// Deleted folders wait in the lost list; a lost folder whose parent never got
// into the model goes under a stand-in folder "Root <id>" below the root.
class FolderTreeBuilder
{
public:
    explicit FolderTreeBuilder(FsVolumeReader &reader);

    void Clear();

    // --- The path of the folder being walked ---
    void PushFolderPath(const tagNTDIR &record, const QString &name);
    void PopFolderPath();
    int PathDepth() const { return int(m_path.size()); }
    // Adds every folder of the path not yet in the model, outermost first.
    void AddQueuedFolders();

    // The root at the first find, the folders on the path, then the file;
    // counted in the scan's totals.
    void AddWantedFile(tagNTDIR &record, QString &name, bool stepProgress = true);
    // The volume's root entry, made at the first find of a scan. True when
    // it was made now.
    bool EnsureRoot(bool setProgress);

    // A folder entry the walk meets. A deleted one not known yet waits in the
    // lost list. A live one not walked before and not deeper than maxDepth
    // goes on the path: true, and the caller walks it, then PopFolderPath.
    bool EnterFolder(const tagNTDIR &record, const QString &name, int maxDepth);

    // --- Folders in the model, and folders walked ---
    bool IsKnownFolderCluster(quint64 cluster) const { return m_addedClusters.contains(cluster); }
    // Marks a live folder's first cluster as walked; false when it was
    // walked before (a folder never walks twice, so cross-links and folders
    // that contain an ancestor end).
    bool MarkWalked(quint64 cluster);

    // --- Lost folders ---
    bool IsLostFolderListed(quint64 cluster) const { return m_lostIndex.contains(cluster); }
    void AddLostFolder(const LostFolder &folder);
    bool RemoveLostFolder(quint64 cluster);
    void FreeLostFolders();
    // The lost-folder pass: every lost folder, those the pass itself adds
    // included, not reached live and not walked yet, goes on the path (as
    // deleted, under the folder its entry lay in) and is handed to walk.
    void WalkLostFolders(const std::function<void(const tagNTDIR &folder)> &walk);
    bool LostFolderPass() const { return m_lostPass; }

private:
    struct PathNode
    {
        tagNTDIR Record;
        QString Name;
        bool Added = false;
    };
    void AddFolder(tagNTDIR record, const QString &name);
    void AddSurrogateParent(qint64 parentId);
    void Put(tagNTDIR &record, QString &name);

    FsVolumeReader &m_reader;
    std::vector<PathNode> m_path;
    QSet<quint64> m_addedClusters;
    QSet<qint64> m_addedIds;
    QSet<quint64> m_walked;
    std::vector<LostFolder> m_lost;
    QHash<quint64, int> m_lostIndex; // cluster -> index of a listed, not removed node
    bool m_lostPass = false;
};
