#include "fs/ntfs/NtfsDirectoryWalk.h"

#include "fs/ntfs/NtfsDataSize.h"
#include "fs/ntfs/NtfsMft.h"
#include "fs/ntfs/NtfsRecordInfo.h"
#include "fs/ntfs/NtfsStream.h"

#include <QSet>

#include <cstring>

namespace {

const QString IndexName = QStringLiteral("$I30");

void SetTimes(tagNTDIR *r, quint64 created, quint64 modified)
{
    r->CreatedDate = quint32(created >> 32);
    r->CreatedTime = quint32(created);
    r->ModifiedDate = quint32(modified >> 32);
    r->ModifiedTime = quint32(modified);
}

} // namespace

NtfsDirectoryWalk::NtfsDirectoryWalk(NtfsRecordReader &records, const NtfsFileTyping &typing,
                                     NtfsPublisher &publisher, NtfsScanState &state)
    : m_records(records), m_typing(typing), m_publisher(publisher), m_state(state)
{
}

void NtfsDirectoryWalk::Run()
{
    // The system records lie in the MFT's first block, which the root's
    // walk reads anyway; the MFT's runs count as the reader reads them.
    m_state.HeldByMetadata(m_records.Mft().Runs());
    for (quint64 n = 0; n < NtfsMft::FirstUserRecord; ++n)
        ClaimSystemFile(n);
    m_state.Mark(NtfsMft::RootRecord);
    ScanDirectory(NtfsMft::RootRecord, 0);
    m_pending.clear();
}

void NtfsDirectoryWalk::ClaimSystemFile(quint64 n)
{
    const NtfsRecord record = m_records.Read(n);
    if (record.IsValid() && record.InUse() && record.BaseRecord() == 0)
        m_state.HeldByMetadata(m_records.HeldRuns(record, n));
}

tagNTDIR NtfsDirectoryWalk::EntryRecord(const NtfsIndexEntry &entry)
{
    tagNTDIR r;
    r.Location = entry.Record;
    r.Id = qint64(entry.Record);
    r.ParentId = qint64(entry.Key.ParentRecord);
    r.Size = entry.Key.IsDirectory() ? 0 : entry.Key.DataSize;
    SetTimes(&r, entry.Key.Created, entry.Key.Modified);
    r.Flags = entry.Key.IsDirectory() ? EntryFlags::Folder : EntryFlags::File;
    r.AllocationFlag = entry.Key.DataFlags();
    return r;
}

bool NtfsDirectoryWalk::RefineFromRecord(NtfsRecordReader &records, quint64 number, quint16 sequence,
                                         tagNTDIR *entry, std::vector<NtfsRun> *dataRuns, NtfsRecord *read)
{
    NtfsRecord own;
    NtfsRecord &record = read ? *read : own;
    record = records.Read(number);
    if (!record.IsValid() || record.BaseRecord() != 0 || record.IsDirectory() != entry->IsFolder())
        return false;
    // Deleting a file moves its record's sequence number on by one.
    const bool same = sequence == 0 || record.Sequence() == sequence
        || (!record.InUse() && record.Sequence() == quint16(sequence + 1));
    if (!same)
        return false;
    const NtfsRecordInfo::Times times = NtfsRecordInfo::StandardTimes(record);
    if (times.Found)
        SetTimes(entry, times.Created, times.Modified);
    if (!record.IsDirectory())
        TakeDataFacts(records, record, number, entry, dataRuns);
    entry->Deleted = record.InUse() ? 0 : 1;
    return true;
}

bool NtfsDirectoryWalk::TakeDataFacts(NtfsRecordReader &records, const NtfsRecord &record, quint64 number,
                                      tagNTDIR *entry, std::vector<NtfsRun> *dataRuns)
{
    const NtfsDataLocation where = NtfsRecordInfo::Locate(record);
    if (where.IsResidentData()) {
        entry->Size = where.Data->ValueLength;
        entry->AllocationFlag = where.DataFlags;
        return true;
    }
    if (!where.Data && !where.HasAttributeList)
        return false;
    // The size as far as the data's runs map it, never as the record claims.
    const NtfsGatheredAttribute data = records.Gather(record, number, NtfsAttr::Data, QString());
    if (!data.Found)
        return false;
    if (dataRuns && data.First.NonResident)
        *dataRuns = data.Runs;
    const NtfsDataSize size = NtfsDataSize::Of(data, records.Volume());
    entry->Size = size.Bytes;
    entry->Damaged = size.Cut ? 1 : 0;
    entry->AllocationFlag = NtfsRecordInfo::DataFlagsOf(data.First);
    return true;
}

void NtfsDirectoryWalk::ScanDirectory(quint64 number, int depth)
{
    if (depth > MaxDepth || m_state.IsWalked(number) || m_publisher.Aborted())
        return;
    m_state.SetWalked(number);
    m_state.Mark(number);
    const NtfsRecord record = m_records.Read(number);
    // A folder in use holds its index's clusters (the system records hold
    // theirs already); a freed folder's may be a live file's now.
    if (number >= NtfsMft::FirstUserRecord && record.IsValid() && record.InUse() && record.BaseRecord() == 0
        && (record.IsDirectory() || m_inExtend))
        m_state.HeldByMetadata(m_records.HeldRuns(record, number));
    if (!record.IsValid() || !record.IsDirectory())
        return;
    const bool wasInExtend = m_inExtend;
    if (number == NtfsMft::ExtendRecord)
        m_inExtend = true;
    if (!m_pending.empty() && m_pending.back().Record.Id == qint64(number)) {
        const NtfsRecordInfo::Times times = NtfsRecordInfo::StandardTimes(record);
        if (times.Found)
            SetTimes(&m_pending.back().Record, times.Created, times.Modified);
    }
    NtfsGatheredAttribute root = m_records.Gather(record, number, NtfsAttr::IndexRoot, IndexName);
    if (!root.Found)
        root = m_records.Gather(record, number, NtfsAttr::IndexRoot, QString());
    NtfsGatheredAttribute blocks = m_records.Gather(record, number, NtfsAttr::IndexAllocation, IndexName);
    if (!blocks.Found)
        blocks = m_records.Gather(record, number, NtfsAttr::IndexAllocation, QString());
    std::vector<NtfsIndexEntry> remnants;
    if (blocks.Found && !blocks.Runs.empty())
        WalkBlocks(blocks.Runs, BlockBytes(root.ResidentValue, blocks.Runs), number, depth, &remnants);
    NtfsIndex::Node node;
    if (root.Found && NtfsIndex::RootNode(root.ResidentValue, &node)) {
        quint64 expected = number;
        const QByteArray &value = root.ResidentValue;
        WalkNode(reinterpret_cast<const unsigned char *>(value.constData()), size_t(value.size()), node, number,
                 &expected, depth, &remnants);
    }
    // After every live entry of the folder: most remains are copies of
    // entries that moved within the index.
    for (const NtfsIndexEntry &e : remnants)
        if (!m_publisher.Aborted())
            TakeRemnant(e);
    m_inExtend = wasInExtend;
}

// The index block size: as the index root states it, else as the boot
// sector does, else probed: a block that begins again at 2,048 bytes is
// 2,048 bytes long, otherwise 4,096.
quint32 NtfsDirectoryWalk::BlockBytes(const QByteArray &rootValue, const std::vector<NtfsRun> &runs) const
{
    if (const quint32 stated = NtfsIndex::RootBlockBytes(rootValue))
        return stated;
    if (const quint32 boot = m_records.Volume().Geometry().IndexBlockBytes)
        return boot;
    const NtfsStream stream(m_records.Volume(), runs);
    if (stream.Bytes() < 4096)
        return 2048;
    unsigned char probe[4] = {0, 0, 0, 0};
    stream.Read(2048, probe, 4);
    return std::memcmp(probe, "INDX", 4) == 0 ? 2048 : 4096;
}

// Reads every block the runs cover, in order, until one is not an index block.
void NtfsDirectoryWalk::WalkBlocks(const std::vector<NtfsRun> &runs, quint32 blockBytes, quint64 folder,
                                   int depth, std::vector<NtfsIndexEntry> *remnants)
{
    const NtfsStream stream(m_records.Volume(), runs);
    const quint64 blocks = blockBytes ? stream.Bytes() / blockBytes : 0;
    const quint64 perRead = blockBytes ? qMax<quint64>(1, BlockReadBytes / blockBytes) : 1;
    std::vector<unsigned char> chunk;
    quint64 expected = folder;
    for (quint64 k = 0; k < blocks && !m_publisher.Aborted(); ++k) {
        const quint64 slot = k % perRead;
        if (slot == 0) {
            // Each block is repaired in place, inside the chunk, as it is walked.
            chunk.resize(size_t(qMin(perRead, blocks - k) * blockBytes));
            stream.Read(k * blockBytes, chunk.data(), quint32(chunk.size()), true);
        }
        unsigned char *block = chunk.data() + size_t(slot) * blockBytes;
        NtfsIndex::Node node;
        if (!NtfsIndex::BlockNode(block, blockBytes, &node))
            return;
        WalkNode(block, blockBytes, node, folder, &expected, depth, remnants);
    }
}

void NtfsDirectoryWalk::WalkNode(const unsigned char *buffer, size_t size, const NtfsIndex::Node &node,
                                 quint64 folder, quint64 *expected, int depth,
                                 std::vector<NtfsIndexEntry> *remnants)
{
    // The entries are copied out first: the walk into a sub-folder reads
    // other records through the same reader.
    std::vector<NtfsIndexEntry> entries;
    size_t end = 0;
    NtfsIndex::ForEachEntry(
        buffer, size, node,
        [&entries](const NtfsIndexEntry &e) {
            entries.push_back(e);
            return true;
        },
        &end);
    NtfsIndex::ForEachRemnant(buffer, size, node, end, folder,
                              [remnants](const NtfsIndexEntry &e) { remnants->push_back(e); });
    // A POSIX name stands for its file only where the file has no Win32 name.
    QSet<quint64> win32;
    for (const NtfsIndexEntry &e : entries)
        if (e.Key.NameSpace == NtfsFileName::Win32 || e.Key.NameSpace == NtfsFileName::Win32AndDos)
            win32.insert(e.Record);
    for (const NtfsIndexEntry &e : entries) {
        if (e.Key.NameSpace == NtfsFileName::Posix && win32.contains(e.Record))
            continue;
        if (!VisitEntry(e, folder, expected, depth))
            return;
    }
}

// A removed entry whose file record is free now and was that file's: a
// deleted file, shown in this folder (its name may survive nowhere else).
void NtfsDirectoryWalk::TakeRemnant(const NtfsIndexEntry &entry)
{
    const quint64 number = entry.Record;
    if (entry.Key.IsDirectory() || entry.Key.NameSpace == NtfsFileName::Dos || number < NtfsMft::FirstUserRecord
        || m_state.IsAdded(number) || !m_typing.IsWantedFileName(entry.Key.Name))
        return;
    tagNTDIR r = EntryRecord(entry);
    std::vector<NtfsRun> runs;
    NtfsRecord fileRecord; // read once: the first-sector hint takes it too
    if (!RefineFromRecord(m_records, number, entry.Sequence, &r, &runs, &fileRecord) || !r.Deleted)
        return;
    m_state.Mark(number);
    m_publisher.StartTree();
    Flush();
    m_state.Added(number, true, runs);
    const NtfsFirstSectorHint::Scope hint(m_state.FirstSectors, m_records, fileRecord, number);
    m_publisher.AddFile(r, entry.Key.Name, NtfsEntrySink::KindDirectory, true);
}

bool NtfsDirectoryWalk::VisitEntry(const NtfsIndexEntry &entry, quint64 folder, quint64 *expected, int depth)
{
    if (m_publisher.Aborted())
        return false;
    const NtfsFileName &key = entry.Key;
    if (key.NameSpace == NtfsFileName::Dos)
        return true; // the DOS twin of a long name
    quint64 parent = key.ParentRecord;
    // An entry naming a record past the MFT names nothing of this volume:
    // no record of it can be read, and numbers past the MFT are the lost
    // pass's own.
    const quint64 records = m_records.Mft().RecordCount();
    if (entry.Record == 0 || entry.Record == 1 || entry.Record == NtfsMft::RootRecord || parent == 0
        || entry.Record >= records || key.DataSize >= m_records.Volume().Bytes())
        return true;
    if (parent != *expected && parent != NtfsMft::RootRecord && !m_publisher.IsFolderAdded(qint64(parent))
        && !IsPending(parent)) {
        if (parent >= records || HoldsFile(m_records, m_state, parent)) {
            // A file's record named as a parent: its number is that file's
            // id, so no stand-in folder can take it (nor can one take a
            // number past the MFT); the entry stays in the folder whose
            // index holds it.
            parent = folder;
        } else {
            PushReferenceFolder(parent);
            *expected = parent;
        }
    }
    if (key.IsDirectory())
        EnterFolder(entry, parent, depth);
    else
        TakeFile(entry, parent);
    return !m_publisher.Aborted();
}

void NtfsDirectoryWalk::EnterFolder(const NtfsIndexEntry &entry, quint64 parent, int depth)
{
    if (m_state.IsWalked(entry.Record) || m_state.IsAdded(entry.Record))
        return;
    const size_t before = m_pending.size();
    tagNTDIR record = EntryRecord(entry);
    record.ParentId = qint64(parent);
    m_pending.push_back({record, entry.Key.Name});
    m_state.Mark(entry.Record);
    ScanDirectory(entry.Record, depth + 1);
    if (m_pending.size() > before)
        m_pending.resize(before);
}

void NtfsDirectoryWalk::TakeFile(const NtfsIndexEntry &entry, quint64 parent)
{
    const bool seen = m_state.IsMarked(entry.Record);
    m_state.Mark(entry.Record);
    if (!m_typing.IsWantedFileName(entry.Key.Name) || m_state.IsAdded(entry.Record)) {
        // A system file below $Extend (quotas, object ids, the journal):
        // its clusters are the volume's own.
        if (m_inExtend && !seen && entry.Record >= NtfsMft::FirstUserRecord && !m_state.IsAdded(entry.Record))
            ClaimSystemFile(entry.Record);
        return;
    }
    // A record that is a folder's (a stand-in's included) is never a file's.
    if (m_publisher.IsFolderAdded(qint64(entry.Record)) || IsPending(entry.Record))
        return;
    m_publisher.StartTree();
    Flush();
    tagNTDIR record = EntryRecord(entry);
    record.ParentId = qint64(parent);
    std::vector<NtfsRun> runs;
    NtfsRecord fileRecord; // read once: the first-sector hint takes it too
    RefineFromRecord(m_records, entry.Record, entry.Sequence, &record, &runs, &fileRecord);
    m_state.Added(entry.Record, record.Deleted != 0, runs);
    if (record.Deleted) {
        const NtfsFirstSectorHint::Scope hint(m_state.FirstSectors, m_records, fileRecord, entry.Record);
        m_publisher.AddFile(record, entry.Key.Name, NtfsEntrySink::KindDirectory, true);
        return;
    }
    m_publisher.AddFile(record, entry.Key.Name, NtfsEntrySink::KindDirectory, true);
}

bool NtfsDirectoryWalk::HoldsFile(NtfsRecordReader &records, const NtfsScanState &state, quint64 n)
{
    if (state.IsAdded(n))
        return true;
    const NtfsRecord record = records.Read(n);
    return record.IsValid() && record.BaseRecord() == 0 && !record.IsDirectory();
}

// A stand-in under the root for a folder that an entry names as its parent
// but that was not reached: "REF-" and its record number.
void NtfsDirectoryWalk::PushReferenceFolder(quint64 parent)
{
    m_publisher.StartTree();
    tagNTDIR r;
    r.Location = parent;
    r.Id = qint64(parent);
    r.ParentId = qint64(NtfsMft::RootRecord);
    r.Flags = EntryFlags::Folder;
    m_pending.push_back({r, QStringLiteral("REF-") + QString::number(parent)});
}

bool NtfsDirectoryWalk::IsPending(quint64 id) const
{
    for (const Pending &p : m_pending)
        if (p.Record.Id == qint64(id))
            return true;
    return false;
}

// Files the folders waiting for a wanted file, oldest first.
void NtfsDirectoryWalk::Flush()
{
    for (Pending &p : m_pending)
        if (!m_publisher.IsFolderAdded(p.Record.Id))
            m_publisher.AddFolder(p.Record, p.Name, NtfsEntrySink::KindDirectory);
    m_pending.clear();
}
