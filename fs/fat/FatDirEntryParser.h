#pragma once

#include "fs/fat/FatBootSector.h"

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <functional>

struct tagNTDIR;
class TypeSignatureProbe;

// What the entry parser needs of its volume.
struct FatEntryContext
{
    FatKind Kind = FatKind::Fat16;
    quint32 BytesPerSector = 512;
    quint64 ClusterCount = 0;   // cluster numbers below this are valid
    // On a copy that ends before its file system does, cluster numbers from
    // ClusterCount up to this lie past the copy's end (0: none do). A live
    // folder's entry that names one is taken: its listing is lost, and the
    // walk says so.
    quint64 FileSystemClusterEnd = 0;
    // The cluster such a copy ends inside (FatTable::EndCluster; 0: none):
    // a file may begin there, its start held.
    quint64 EndCluster = 0;
    quint64 DataSectors = 0;
    // Reads the first sector (BytesPerSector bytes) of a cluster; false when
    // nothing could be read (the bytes are then zeros).
    std::function<bool(quint32 cluster, unsigned char *sector)> ReadFirstSector;
    std::function<bool()> Aborted;
    // The scan's signatures by type: a deleted file of a type outside the
    // fixed extension groups is probed with them. Null: not probed.
    const TypeSignatureProbe *Signatures = nullptr;
};

// Turns 32-byte FAT directory entries into found-file records with their
// names, and gives deleted ones their first cluster back where deletion cut
// its high half: candidates are tried until the data there looks like a
// folder, or like a file of the type the name's extension promises (by the
// fixed signatures of its extension group, else by the scan's signatures of
// the type the extension names).
class FatDirEntryParser
{
public:
    // Doubt: a live entry of a live directory that passes every test but
    // its date or its attributes (neither label, folder nor archive bit), or
    // a live folder whose first sector does not begin with its dot entries;
    // the caller keeps it where the volume bears it out.
    enum CheckResult { Reject = 0, Accept = 1, Skip = 2, Doubt = 3 };

    explicit FatDirEntryParser(FatEntryContext context);

    // Plausibility of a raw entry where it is not known to be directory data
    // (root directories, lost clusters). probed receives a cluster found for
    // a deleted FAT32 folder (0 when none). liveDirectory: the entry lies in
    // a live root directory, where a live entry's size past the data area is
    // damage to list, not a sign of other data, and a live entry that only
    // its date or attributes make doubtful gives Doubt, not Reject; there a
    // live file entry of cluster 0 and size 0 (an empty file) is taken.
    int CheckDirEntry(const unsigned char *entry, quint64 clusterLimit, quint32 *probed,
                      bool liveDirectory = false) const;

    // Reads the entry at offset of data into record (which arrives with the
    // caller's Deleted and ParentId) and name. previous holds the end of the
    // directory's data before data (its last two sectors' worth, which may
    // come from more than one cluster of the directory's chain), where a long
    // name may begin (empty when none);
    // dirCluster is the cluster holding data (0 for a fixed root region).
    // nextId gives the entry its id. False: the entry is not one to use.
    bool ParseDirEntry(QByteArrayView data, quint32 offset, tagNTDIR *record, QString *name,
                       QByteArrayView previous, quint32 dirCluster, qint64 *nextId) const;

    // The cluster lies past the end of a copy shorter than its file system.
    bool PastCopyEnd(quint64 cluster) const;

    // First cluster of an entry (the high half counts on FAT32 only).
    static quint32 FirstCluster(const unsigned char *entry, FatKind kind);
    // Checksum of an 8.3 name as long-name entries carry it.
    static quint8 ShortNameChecksum(const unsigned char *entry);

private:
    bool LongName(QByteArrayView data, quint32 offset, QByteArrayView previous, const unsigned char *entry,
                  QString *name, bool *tooLong) const;
    static QString ShortName(const unsigned char *entry);
    bool ProbeDeleted(tagNTDIR *record, const unsigned char *entry, const QString &name, quint32 dirCluster) const;
    bool LooksLikeFolder(quint32 cluster) const;

    FatEntryContext m_ctx;
};
