#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// One MBR volume waiting for its partition name (filled by
// ReadMbrListingNames).
struct FDISKNODE
{
    quint64 StartSector = 0;
    QString BsdName;    // at most 23 characters
    QString DevicePath; // the disk's raw node
};

// Readers of the partition listings of the partitioning tools: they turn a
// volume's start sector into the name under which the system knows it.
// Partition names are composed through DeviceNaming.
class PartitionToolListings
{
public:
    // Apple partition map listing: the name of the partition whose listing
    // line carries the start (or half the start) as a word; empty when none.
    static QString FindApplePartitionName(const QStringList &listing, const QString &diskName,
                                          quint64 startSector);

    // GUID table listing ("start size index contents"): the partition number
    // of the partition starting at `startSector`, 0 when none. With
    // `countRows` the number is the running count of partition rows instead
    // of the listing's index column (the oldest listing layout).
    static int FindGptPartitionNumber(const QStringList &listing, quint64 startSector, bool countRows = false);

    // Disk listing: the identifier whose partition number is `number`; empty
    // when none.
    static QString FindListingIdentifier(const QStringList &listing, const QString &diskName, int number);

    // MBR listing of one disk: names every node of that disk whose start has a
    // row.
    static void ReadMbrListingNames(const QStringList &listing, const QString &devicePath,
                                    const QString &diskName, QList<FDISKNODE> *nodes);
};
