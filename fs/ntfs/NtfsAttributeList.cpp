/*
 * Turns a file's attribute list into the numbers of the MFT records that hold its pieces. Read
 * takes the list's bytes from the record itself or from the clusters its runs name and hands them
 * to Parse, which checks each entry against the buffer. RecordsOf then filters the parsed entries
 * by type and name.
 */
#include "fs/ntfs/NtfsAttributeList.h"

#include "device/ByteCursor.h"
#include "fs/ntfs/NtfsStream.h"

#include <QSet>

std::vector<NtfsAttributeListEntry> NtfsAttributeList::Parse(const unsigned char *bytes, size_t size)
{
    std::vector<NtfsAttributeListEntry> entries;
    ByteCursor c(bytes, size);
    size_t pos = 0;
    while (c.Has(pos, EntryHeaderBytes)) {
        const quint32 length = c.U16LE(pos + 4);
        // A length of zero would leave pos in place and loop forever. A damaged entry ends the
        // list, but the entries before it are kept.
        if (length < EntryHeaderBytes || !c.Has(pos, length))
            break;
        NtfsAttributeListEntry e;
        e.Type = c.U32LE(pos);
        if (e.Type == NtfsAttr::End)
            break;
        const quint32 nameUnits = c.U8(pos + 6);
        const quint32 nameOffset = c.U8(pos + 7);
        e.LowestVcn = c.U64LE(pos + 8);
        // The top 16 bits are the sequence number: 0x0005000000000028 becomes record 40.
        e.Record = c.U64LE(pos + 16) & ((quint64(1) << 48) - 1);
        if (nameUnits) {
            // The name must lie inside its own entry: 4 units at offset 26 end at 34, so an entry
            // of length 32 is refused.
            if (nameOffset < EntryHeaderBytes || nameOffset + 2 * nameUnits > length)
                break;
            e.Name = c.Utf16LE(pos + nameOffset, 2 * size_t(nameUnits));
        }
        entries.push_back(e);
        pos += length;
    }
    return entries;
}

std::vector<NtfsAttributeListEntry> NtfsAttributeList::Read(const NtfsRecord &record, const NtfsVolume &volume)
{
    const NtfsAttribute *list = record.Find(NtfsAttr::AttributeList);
    if (!list)
        return {};
    if (!list->NonResident) {
        const QByteArray value = record.Value(*list);
        return Parse(reinterpret_cast<const unsigned char *>(value.constData()), size_t(value.size()));
    }
    const NtfsRunList::Decoded runs = NtfsRunList::Decode(record.Data() + list->RunListOffset,
                                                          list->RunListEnd - list->RunListOffset, 0,
                                                          volume.FileSystemClusters());
    // Capped before the buffer is allocated, since a damaged record may claim any size.
    const quint32 bytes = quint32(qMin<quint64>(list->DataSize, MaxBytes));
    if (runs.Runs.empty() || bytes == 0)
        return {};
    QByteArray value(qsizetype(bytes), Qt::Uninitialized);
    NtfsStream(volume, runs.Runs).Read(0, value.data(), bytes, true);
    return Parse(reinterpret_cast<const unsigned char *>(value.constData()), size_t(value.size()));
}

std::vector<quint64> NtfsAttributeList::RecordsOf(const std::vector<NtfsAttributeListEntry> &entries,
                                                  quint32 type, const QString &name)
{
    std::vector<quint64> records;
    // Only tests for repeats; the vector keeps the order, so records 40, 52, 40 give 40, 52.
    QSet<quint64> seen;
    for (const NtfsAttributeListEntry &e : entries) {
        if (e.Type != type || e.Name != name || seen.contains(e.Record))
            continue;
        seen.insert(e.Record);
        records.push_back(e.Record);
    }
    return records;
}
