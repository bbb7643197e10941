/*
 * Reads MFT records through a cache of blocks and puts together what a file keeps in several
 * records. Gather, HeldRuns and FileNames take the base record first, then follow its attribute
 * list with Read, up to MaxExtensionRecords records. An extension record counts only when it is
 * valid and names the same base. Read returns records that own a copy of their bytes, so they stay
 * usable after their block has been replaced in the cache.
 */
#include "fs/ntfs/NtfsRecordReader.h"

#include "fs/ntfs/NtfsAttributeList.h"
#include "fs/ntfs/NtfsRecordInfo.h"

#include <QSet>

#include <utility>

NtfsRecordReader::NtfsRecordReader(const NtfsVolume &volume, const NtfsMft &mft, quint32 blockBytes,
                                   quint64 cacheBytes)
    : m_volume(volume), m_mft(mft)
{
    const quint32 rb = m_mft.RecordBytes();
    // With 1024-byte records, a block of 65,536 bytes holds 64 records and a cache of 1 MiB holds
    // 16 blocks. The floors of 1 keep the divisions from dividing by zero and leave at least one
    // block to reuse.
    m_perBlock = rb ? qMax<quint64>(1, blockBytes / rb) : 1;
    const quint64 bytesPerBlock = qMax<quint64>(1, m_perBlock * rb);
    m_maxBlocks = size_t(qMax<quint64>(1, cacheBytes / bytesPerBlock));
}

const NtfsRecordReader::Block *NtfsRecordReader::BlockOf(quint64 n)
{
    const quint64 index = n / m_perBlock;
    if (auto it = m_byIndex.find(index); it != m_byIndex.end()) {
        // Moves the block to the front as the one used last. splice keeps list iterators valid, so
        // m_byIndex needs no update.
        m_blocks.splice(m_blocks.begin(), m_blocks, it->second);
        return &m_blocks.front();
    }
    if (m_blocks.size() < m_maxBlocks) {
        m_blocks.emplace_front();
    } else {
        // The least recently used block's buffer holds the new one.
        m_byIndex.erase(m_blocks.back().Index);
        // The old index was dropped from the map above, before slot.Index is overwritten;
        // otherwise the map would lead to a block with other records.
        m_blocks.splice(m_blocks.begin(), m_blocks, std::prev(m_blocks.end()));
    }
    Block &slot = m_blocks.front();
    slot.Index = index;
    // Records the read reports through the callback are collected in m_unreadable.
    m_mft.ReadRaw(m_volume, index * m_perBlock, m_perBlock, &slot.Bytes,
                  [this](quint64 record) { m_unreadable.insert(record); });
    slot.Count = slot.Bytes.size() / m_mft.RecordBytes();
    m_byIndex[index] = m_blocks.begin();
    return n < index * m_perBlock + slot.Count ? &slot : nullptr;
}

NtfsRecord NtfsRecordReader::Read(quint64 n)
{
    const quint32 rb = m_mft.RecordBytes();
    if (rb == 0 || n >= m_mft.RecordCount())
        return NtfsRecord();
    const Block *b = BlockOf(n);
    if (!b)
        return NtfsRecord();
    // With 64 records of 1024 bytes per block, record 130 is in block 2 at place 2, byte 2048.
    return NtfsRecord(b->Bytes.data() + size_t(n - b->Index * m_perBlock) * rb, rb);
}

int NtfsRecordReader::AddPieces(const NtfsRecord &record, quint32 type, const QString &name,
                                NtfsGatheredAttribute *out, std::vector<std::vector<NtfsRun>> *extents) const
{
    // Counts every attribute that matches, even a resident one that is not taken over, because
    // Gather reads 0 as a record without the piece.
    int pieces = 0;
    for (const NtfsAttribute &a : record.Attributes()) {
        if (a.Type != type || a.Name != name)
            continue;
        ++pieces;
        if (!a.NonResident) {
            // The first piece found wins over a later resident one, so a value in the base record
            // is not replaced.
            if (!out->Found) {
                out->Torn = out->Torn || record.Torn(a);
                out->Found = true;
                out->First = a;
                out->ResidentValue = record.Value(a);
                const size_t from = a.ValueOffset;
                const size_t to = from + size_t(out->ResidentValue.size());
                // Gaps are cut to the value and counted from its start: a value at [400, 700) with
                // the gap [512, 1024) gets [112, 300).
                for (const auto &[first, end] : record.Gaps())
                    if (first < to && from < end)
                        out->ValueGaps.push_back({qMax(first, from) - from, qMin(end, to) - from});
            }
            continue;
        }
        out->Torn = out->Torn || record.Torn(a);
        // The piece at VCN 0 holds the sizes of the whole attribute, so it becomes First even if a
        // later piece was met earlier. A resident First is kept.
        if (a.LowestVcn == 0 && (!out->Found || out->First.NonResident)) {
            out->First = a;
            out->Found = true;
        }
        NtfsRunList::Decoded d = NtfsRunList::Decode(record.Data() + a.RunListOffset,
                                                           a.RunListEnd - a.RunListOffset, a.LowestVcn,
                                                           m_volume.FileSystemClusters());
        // Runs decoded before the fault are still added below; only Complete tells that some are
        // missing.
        if (!d.Ok)
            out->Complete = false;
        extents->push_back(std::move(d.Runs));
    }
    return pieces;
}

NtfsGatheredAttribute NtfsRecordReader::Gather(const NtfsRecord &base, quint64 baseNumber, quint32 type,
                                               const QString &name)
{
    NtfsGatheredAttribute out;
    std::vector<std::vector<NtfsRun>> extents;
    // The base record goes first, so that its pieces take precedence over those of extension
    // records.
    AddPieces(base, type, name, &out, &extents);
    if (const NtfsAttribute *list = base.Find(NtfsAttr::AttributeList)) {
        // A torn list may have lost entries, and with them whole pieces of the attribute.
        out.Torn = out.Torn || base.Torn(*list);
        const auto entries = NtfsAttributeList::Read(base, m_volume);
        int followed = 0;
        for (quint64 n : NtfsAttributeList::RecordsOf(entries, type, name)) {
            if (n == baseNumber)
                continue;
            if (++followed > MaxExtensionRecords)
                break;
            const NtfsRecord ext = Read(n);
            // The record may have been reused for another file since the list was written, and its
            // runs would then be foreign data.
            if (!ext.IsValid() || ext.BaseRecord() != baseNumber) {
                out.Complete = false;
                continue;
            }
            // The list names a piece there: a walk ended in a lost stride
            // may have passed it by.
            if (AddPieces(ext, type, name, &out, &extents) == 0 && ext.AttributesCut())
                out.Torn = true;
        }
    }
    if (!out.Found && !extents.empty())
        out.Found = true; // pieces without the first one: read what there is
    // An attribute that was not found may have been in the lost part of the base record, so its
    // absence is told as torn.
    out.Torn = out.Torn || (!out.Found && base.AttributesCut());
    // A First left at its defaults also reads as resident; the value must therefore be there
    // before the runs are given up.
    if (!out.First.NonResident && out.Found && !out.ResidentValue.isNull())
        return out;
    out.Runs = NtfsRunList::Merge(std::move(extents));
    quint64 expected = 0;
    for (const NtfsRun &r : out.Runs) {
        // Finds holes between the runs: after a run ending at VCN 10, one that starts at 12 makes
        // the attribute incomplete.
        if (r.Vcn != expected)
            out.Complete = false;
        expected = r.EndVcn();
    }
    const quint64 cb = m_volume.ClusterBytes();
    // Finds a missing tail, which leaves no hole: 20 clusters of 4096 bytes cover 81,920 bytes,
    // too few for an AllocatedSize of 98,304.
    if (cb && out.First.NonResident && NtfsRunList::BytesOf(expected, cb) < out.First.AllocatedSize)
        out.Complete = false;
    return out;
}

void NtfsRecordReader::AddRunsOf(const NtfsRecord &record, std::vector<NtfsRun> *runs) const
{
    // Runs of every non-resident attribute are taken, whatever its type or name. They are not
    // merged, so VCNs of different attributes may overlap in the result.
    for (const NtfsAttribute &a : record.Attributes()) {
        if (!a.NonResident)
            continue;
        // A run list that stops early keeps the runs before the fault.
        NtfsRunList::Decoded d = NtfsRunList::Decode(record.Data() + a.RunListOffset,
                                                     a.RunListEnd - a.RunListOffset, a.LowestVcn,
                                                     m_volume.FileSystemClusters());
        runs->insert(runs->end(), d.Runs.begin(), d.Runs.end());
    }
}

std::vector<NtfsRun> NtfsRecordReader::HeldRuns(const NtfsRecord &base, quint64 baseNumber)
{
    std::vector<NtfsRun> runs;
    AddRunsOf(base, &runs);
    if (!base.Has(NtfsAttr::AttributeList))
        return runs;
    QSet<quint64> seen;
    int followed = 0;
    for (const NtfsAttributeListEntry &e : NtfsAttributeList::Read(base, m_volume)) {
        // A list has an entry for each attribute, so one record can appear many times. Without
        // this test its runs would be added again and each repeat would use up the limit.
        if (e.Record == baseNumber || seen.contains(e.Record))
            continue;
        seen.insert(e.Record);
        if (++followed > MaxExtensionRecords)
            break;
        const NtfsRecord ext = Read(e.Record);
        if (ext.IsValid() && ext.BaseRecord() == baseNumber)
            AddRunsOf(ext, &runs);
    }
    return runs;
}

std::vector<NtfsFileName> NtfsRecordReader::FileNames(const NtfsRecord &base, quint64 baseNumber)
{
    // The base record's names stay in front, which matters to LongName: the first name that is not
    // DOS only is the one chosen.
    std::vector<NtfsFileName> names = NtfsRecordInfo::FileNames(base);
    if (!base.Has(NtfsAttr::AttributeList))
        return names;
    const auto entries = NtfsAttributeList::Read(base, m_volume);
    int followed = 0;
    for (quint64 n : NtfsAttributeList::RecordsOf(entries, NtfsAttr::FileName, QString())) {
        if (n == baseNumber)
            continue;
        if (++followed > MaxExtensionRecords)
            break;
        const NtfsRecord ext = Read(n);
        // An extension record that does not belong to this base is passed over, since its names
        // would be another file's.
        if (!ext.IsValid() || ext.BaseRecord() != baseNumber)
            continue;
        for (const NtfsFileName &name : NtfsRecordInfo::FileNames(ext))
            names.push_back(name);
    }
    return names;
}

std::optional<NtfsFileName> NtfsRecordReader::LongName(const NtfsRecord &base, quint64 baseNumber)
{
    return NtfsRecordInfo::ChooseLongName(FileNames(base, baseNumber));
}
