#pragma once

// A test-only writer of exFAT contents into a volume made by mkfs.exfat, for
// what a mount cannot make: hostile chains, folders that contain their
// ancestors, absurd counts, hand-placed deleted sets. It writes entry sets
// with their checksum and name hash, marks clusters in the allocation bitmap
// and chains them in the FAT as the format asks. A deleted set is what the
// system leaves: the in-use bits of its entries cleared and its clusters free.

#include "fs/exfat/ExFatBootSector.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

class ExFatImageWriter
{
public:
    explicit ExFatImageWriter(QByteArray image);

    QByteArray &Bytes() { return m_image; }
    const EXFATBOOTINFO &Boot() const { return m_boot; }
    quint32 Root() const { return m_boot.RootCluster; }
    quint64 ClusterOffset(quint32 cluster) const { return m_boot.ClusterToSector(cluster) * m_boot.BytesPerSector; }
    quint64 ClusterBytes() const { return m_boot.ClusterBytes(); }

    // n free clusters in a row, marked in use and zeroed; chained in the FAT
    // unless contiguous. Returns the first.
    quint32 Allocate(quint32 n, bool contiguous);
    // Frees the clusters of the deleted sets written so far (their bitmap
    // bits and FAT entries), as deletion does; call when the volume is done.
    QByteArray &Finish();
    void SetFat(quint32 cluster, quint32 value);
    void SetBitmap(quint32 cluster, bool used);
    // Bytes into consecutive clusters from first.
    void WriteData(quint32 first, const QByteArray &data);

    struct Set
    {
        QString Name;
        quint8 Attributes = 0x20;
        quint32 FirstCluster = 0;
        quint64 Size = 0;
        bool Contiguous = true;
        bool Deleted = false;
        quint32 Modified = 0x52AF5000; // 2021-05-15 10:00:00
        int NameLengthOverride = -1;   // write this NameLength instead
        int SecondaryCountOverride = -1;
    };
    // The set in the first free slot of the directory cluster; returns the
    // byte offset of its File entry in the image.
    quint64 AddEntrySet(quint32 dirCluster, const Set &set);
    // A folder of one zeroed cluster; returns its cluster.
    quint32 AddFolder(quint32 dirCluster, const QString &name, bool deleted = false);
    // A file with its bytes; returns its first cluster.
    quint32 AddFile(quint32 dirCluster, const QString &name, const QByteArray &data, bool contiguous = true,
                    bool deleted = false);

    static quint16 NameHash(const QString &name);
    static quint16 SetChecksum(const unsigned char *entries, int count);

private:
    quint32 BitmapCluster() const;

    QByteArray m_image;
    EXFATBOOTINFO m_boot;
    QList<QPair<quint32, quint32>> m_deletedRuns; // first cluster, count
};
