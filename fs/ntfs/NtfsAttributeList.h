#pragma once

#include "fs/ntfs/NtfsRecord.h"
#include "fs/ntfs/NtfsVolume.h"

#include <QString>
#include <QtGlobal>

#include <vector>

// One entry of an $ATTRIBUTE_LIST: which record holds (a piece of) an
// attribute of the file.
struct NtfsAttributeListEntry
{
    quint32 Type = 0;
    quint64 LowestVcn = 0;
    quint64 Record = 0;    // low 48 bits of the reference
    QString Name;
};

// Reads the attribute list of a base record. Entries end at the list's end,
// at an entry shorter than its 26-byte header or running past the end; a
// non-resident list is read through its runs up to its size, never more than
// MaxBytes (the most NTFS itself lets a list grow to).
class NtfsAttributeList
{
public:
    static constexpr quint32 EntryHeaderBytes = 26;
    static constexpr quint32 MaxBytes = 256 * 1024;

    static std::vector<NtfsAttributeListEntry> Parse(const unsigned char *bytes, size_t size);
    // The record's list; empty when it has none or it cannot be read.
    static std::vector<NtfsAttributeListEntry> Read(const NtfsRecord &record, const NtfsVolume &volume);
    // Records (in list order, each once) that hold pieces of the attribute of
    // the type and name.
    static std::vector<quint64> RecordsOf(const std::vector<NtfsAttributeListEntry> &entries, quint32 type,
                                          const QString &name);
};
