#pragma once

#include "formats/tagNTDIR.h"

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <set>

// One exFAT directory entry set (a File entry, 0x85 in use or 0x05 deleted,
// with its Stream Extension and File Name entries) as the walk takes it: the
// set's checksum and name hash are not verified; a set cut off by the end of
// the cluster is taken with what it holds.
struct ExFatEntrySet
{
    static constexpr quint8 FileInUse = 0x85;
    static constexpr quint8 FileDeleted = 0x05;
    static constexpr quint8 StreamInUse = 0xC0;
    static constexpr quint8 StreamDeleted = 0x40;

    tagNTDIR Record;          // Flags, dates, AllocationFlag, Size, Location
    QString Name;
    quint64 DataLength = 0;   // bytes allocated (folders: their extent)
    quint32 End = 0;          // offset just past the last entry taken
    bool Deleted = false;     // the File entry is 0x05
    bool HasStream = false;
    bool EmptyNameLength = false; // a Stream Extension with NameLength 0
    quint32 StreamOffset = 0;

    // The set whose File entry lies at offset of the cluster; false when no
    // File entry is there.
    static bool Parse(QByteArrayView cluster, quint32 offset, ExFatEntrySet *set);
    // Whether the set checksum over the bytes bytes of a set at at of p
    // holds, as they are or with each entry's in-use bit set (deleting a set
    // clears the bits and mostly leaves the sum as it was).
    static bool ChecksumHolds(const unsigned char *p, qsizetype at, qsizetype bytes);
    // Whether a live File entry lies at at of the size bytes at p, followed
    // by its Stream Extension, with its set whole there and its checksum holding.
    static bool IsWholeLiveSet(const unsigned char *p, qsizetype size, qsizetype at);
    // Adds to out the first clusters of the live sets data holds whole, whose
    // checksums hold.
    static void NoteLiveFirstClusters(QByteArrayView data, std::set<quint32> *out);
    // Whether the name has a first or second character.
    bool HasName() const { return !Name.isEmpty(); }
};
