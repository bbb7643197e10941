#include "fs/ntfs/NtfsDirectoryWalk.h"

#include "fs/ntfs/NtfsDataSize.h"
#include "fs/ntfs/NtfsMft.h"
#include "fs/ntfs/NtfsRecordInfo.h"
#include "fs/ntfs/NtfsStream.h"

#include <QSet>
#include <QtEndian>

#include <cstring>

namespace {

const QString IndexName = QStringLiteral("$I30");

// Whether the little-endian UTF-16 units at bytes (as many as name has) are name's.
bool SameUnits(const unsigned char *bytes, const QString &name)
{
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        return std::memcmp(bytes, name.utf16(), size_t(name.size()) * 2) == 0;
    } else {
        for (qsizetype i = 0; i < name.size(); ++i)
            if (qFromLittleEndian<quint16>(bytes + 2 * i) != name.at(i).unicode())
                return false;
        return true;
    }
}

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
    ScanDirectory(NtfsMft::RootRecord, 0, m_records.Read(NtfsMft::RootRecord));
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

bool NtfsDirectoryWalk::RefineFromRecord(NtfsRecordReader &records, const NtfsIndexEntry &index, quint64 folder,
                                         tagNTDIR *entry, std::vector<NtfsRun> *dataRuns, NtfsRecord *read)
{
    NtfsRecord own;
    NtfsRecord &record = read ? *read : own;
    const quint64 number = index.Record;
    record = records.Read(number);
    if (!IsEntrysFile(records, record, index, folder) || record.IsDirectory() != entry->IsFolder())
        return false;
    const NtfsRecordInfo::Times times = NtfsRecordInfo::StandardTimes(record);
    if (times.Found)
        SetTimes(entry, times.Created, times.Modified);
    if (!record.IsDirectory())
        TakeDataFacts(records, record, number, entry, dataRuns);
    entry->Deleted = record.InUse() ? 0 : 1;
    return true;
}

bool NtfsDirectoryWalk::IsEntrysRecord(const NtfsRecord &record, quint16 sequence)
{
    if (!record.IsValid() || record.BaseRecord() != 0)
        return false;
    // Deleting a file moves its record's sequence number on by one.
    return sequence == 0 || record.Sequence() == sequence
        || (!record.InUse() && record.Sequence() == quint16(sequence + 1));
}

NtfsDirectoryWalk::NameMatch NtfsDirectoryWalk::MatchName(NtfsRecordReader &records, const NtfsRecord &record,
                                                          quint64 number, const QString &name, quint64 parent,
                                                          quint64 otherParent)
{
    // The base record's names, read in place; then all of them, those moved
    // to extension records too, when it has an attribute list.
    constexpr quint64 ReferenceMask = (quint64(1) << 48) - 1;
    bool some = false;
    for (const NtfsAttribute &a : record.Attributes()) {
        if (a.Type != NtfsAttr::FileName || a.NonResident || a.ValueLength < NtfsFileName::NameOffset)
            continue;
        const unsigned char *v = record.Data() + a.ValueOffset;
        const qsizetype units = v[64];
        if (units == 0 || NtfsFileName::NameOffset + 2 * quint32(units) > a.ValueLength)
            continue;
        some = true;
        const quint64 of = qFromLittleEndian<quint64>(v) & ReferenceMask;
        if (units != name.size() || (of != parent && of != otherParent))
            continue;
        if (SameUnits(v + NtfsFileName::NameOffset, name))
            return NameMatch::Holds;
    }
    if (!record.Has(NtfsAttr::AttributeList))
        return NameMatch::Other; // a record without names holds no file
    for (const NtfsFileName &n : records.FileNames(record, number)) {
        some = true;
        if ((n.ParentRecord == parent || n.ParentRecord == otherParent) && n.Name == name)
            return NameMatch::Holds;
    }
    // Names moved to extension records that its list does not lead to.
    return some ? NameMatch::Other : NameMatch::Unknown;
}

bool NtfsDirectoryWalk::IsEntrysFile(NtfsRecordReader &records, const NtfsRecord &record, const NtfsIndexEntry &entry,
                                     quint64 folder)
{
    return IsEntrysRecord(record, entry.Sequence)
        && MatchName(records, record, entry.Record, entry.Key.Name, folder, entry.Key.ParentRecord)
               != NameMatch::Other;
}

bool NtfsDirectoryWalk::TakeDataFacts(NtfsRecordReader &records, const NtfsRecord &record, quint64 number,
                                      tagNTDIR *entry, std::vector<NtfsRun> *dataRuns)
{
    // A sector of the record that was lost (read as zeros, or left from an
    // earlier write) over the data's value, header or runs, or over the
    // attribute list: the file's bytes, size or place are not the ones
    // written. Over the unused end of the record it loses nothing.
    const NtfsDataLocation where = NtfsRecordInfo::Locate(record);
    if (where.IsResidentData()) {
        entry->Size = where.Data->ValueLength;
        entry->AllocationFlag = where.DataFlags;
        if (record.Torn(*where.Data))
            entry->Damaged = DamageMarks::Doubted;
        return true;
    }
    if (!where.Data && !where.HasAttributeList) {
        // Its data's header may have lain where the walk of the
        // attributes ended.
        if (record.AttributesCut())
            entry->Damaged = DamageMarks::Doubted;
        return false;
    }
    // The size as far as the data's runs map it, never as the record claims.
    const NtfsGatheredAttribute data = records.Gather(record, number, NtfsAttr::Data, QString());
    if (!data.Found) {
        if (data.Torn)
            entry->Damaged = DamageMarks::Doubted;
        return false;
    }
    if (dataRuns && data.First.NonResident)
        *dataRuns = data.Runs;
    const NtfsDataSize size = NtfsDataSize::Of(data, records.Volume());
    entry->Size = size.Bytes;
    entry->Damaged = size.Cut || data.Torn ? DamageMarks::Doubted : DamageMarks::None;
    entry->AllocationFlag = NtfsRecordInfo::DataFlagsOf(data.First);
    return true;
}

void NtfsDirectoryWalk::ScanDirectory(quint64 number, int depth, const NtfsRecord &record)
{
    if (depth > MaxDepth || m_state.IsWalked(number) || m_publisher.Aborted())
        return;
    m_state.SetWalked(number);
    m_state.Mark(number);
    if (!record.IsValid()) {
        MarkNotReadWhole(number); // nothing of its listing can be read
        return;
    }
    // A folder in use holds its index's clusters (the system records hold
    // theirs already); a freed folder's may be a live file's now.
    const bool isFolder = record.IsDirectory() || record.FindNamed(NtfsAttr::IndexRoot, IndexName);
    if (number >= NtfsMft::FirstUserRecord && record.InUse() && record.BaseRecord() == 0
        && (isFolder || m_inExtend))
        m_state.HeldByMetadata(m_records.HeldRuns(record, number));
    if (!isFolder)
        return;
    const bool wasInExtend = m_inExtend;
    if (number == NtfsMft::ExtendRecord)
        m_inExtend = true;
    if (!m_pending.empty() && m_pending.back().Record.Id == qint64(number)) {
        const NtfsRecordInfo::Times times = NtfsRecordInfo::StandardTimes(record);
        if (times.Found)
            SetTimes(&m_pending.back().Record, times.Created, times.Modified);
    }
    std::vector<NtfsIndexEntry> remnants;
    const bool whole = WalkIndex(record, number, depth, &remnants);
    if (!whole && !m_publisher.Aborted())
        MarkNotReadWhole(number);
    // After every live entry of the folder: most remains are copies of
    // entries that moved within the index.
    for (const NtfsIndexEntry &e : remnants)
        if (!m_publisher.Aborted())
            TakeRemnant(e);
    m_inExtend = wasInExtend;
}

bool NtfsDirectoryWalk::WalkIndex(const NtfsRecord &record, quint64 number, int depth,
                                  std::vector<NtfsIndexEntry> *remnants)
{
    NtfsGatheredAttribute root = m_records.Gather(record, number, NtfsAttr::IndexRoot, IndexName);
    if (!root.Found)
        root = m_records.Gather(record, number, NtfsAttr::IndexRoot, QString());
    NtfsGatheredAttribute allocation = m_records.Gather(record, number, NtfsAttr::IndexAllocation, IndexName);
    if (!allocation.Found)
        allocation = m_records.Gather(record, number, NtfsAttr::IndexAllocation, QString());
    const bool haveBlocks = allocation.Found && !allocation.Runs.empty();
    bool whole = true;
    if (haveBlocks)
        whole = WalkBlocks(IndexBlocks(record, number, allocation, root.ResidentValue), number, depth, remnants);
    NtfsIndex::Node node;
    if (!root.Found || !NtfsIndex::RootNode(root.ResidentValue, &node))
        return false;
    quint64 expected = number;
    const QByteArray &value = root.ResidentValue;
    const bool rootWhole = WalkNode(reinterpret_cast<const unsigned char *>(value.constData()), size_t(value.size()),
                                    node, root.ValueGaps, number, &expected, depth, remnants);
    // A root whose entries lead to index blocks, without blocks: the
    // entries below it cannot be read.
    return whole && rootWhole && (haveBlocks || !node.HasSubNodes);
}

NtfsDirectoryWalk::Blocks NtfsDirectoryWalk::IndexBlocks(const NtfsRecord &record, quint64 number,
                                                         const NtfsGatheredAttribute &allocation,
                                                         const QByteArray &rootValue)
{
    Blocks b;
    b.Runs = allocation.Runs;
    b.BlockBytes = BlockBytes(rootValue, b.Runs);
    const NtfsStream stream(m_records.Volume(), b.Runs);
    const quint64 bytes = qMin(allocation.First.NonResident ? allocation.First.DataSize : 0, stream.Bytes());
    b.UsedBlocks = b.BlockBytes ? bytes / b.BlockBytes : 0;
    NtfsGatheredAttribute bitmap = m_records.Gather(record, number, NtfsAttr::Bitmap, IndexName);
    if (!bitmap.Found || b.UsedBlocks == 0)
        return b;
    if (!bitmap.First.NonResident) {
        b.InUse = bitmap.ResidentValue;
        return b;
    }
    // A large folder's bitmap lies in clusters of its own.
    const NtfsStream bits(m_records.Volume(), bitmap.Runs);
    const quint64 want = qMin<quint64>(qMin(bitmap.First.DataSize, bits.Bytes()), (b.UsedBlocks + 7) / 8);
    if (want > MaxBitmapBytes)
        return b; // no folder's index is that large: not known
    QByteArray value(qsizetype(want), '\0');
    if (bits.Read(0, value.data(), quint32(want), true).UnreadBytes == 0)
        b.InUse = value;
    return b;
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

// Reads every block the runs cover, in order: past a block that is no index
// node, or does not read whole, to the end of the blocks the index's data
// size covers; past them, until one is not an index block. Of the blocks
// the index uses, one that is no index node or does not read whole (some of
// its bytes unread included) makes the index not read whole. The bytes of a
// block the device did not give, and its strides that fail their
// update-sequence check, hold no entry the walk takes: the files whose
// entries lay there, or after them in their node, come from their own
// records in the lost-record pass, as those of a block that cannot be read
// at all.
bool NtfsDirectoryWalk::WalkBlocks(const Blocks &blocks, quint64 folder, int depth,
                                   std::vector<NtfsIndexEntry> *remnants)
{
    const quint32 blockBytes = blocks.BlockBytes;
    const NtfsStream stream(m_records.Volume(), blocks.Runs);
    const quint64 count = blockBytes ? stream.Bytes() / blockBytes : 0;
    const quint64 perRead = blockBytes ? qMax<quint64>(1, BlockReadBytes / blockBytes) : 1;
    const auto used = [&blocks](quint64 k) {
        const qsizetype byte = qsizetype(k / 8);
        return k < blocks.UsedBlocks
            && (byte >= blocks.InUse.size() || (quint8(blocks.InUse.at(byte)) >> (k % 8)) & 1);
    };
    std::vector<unsigned char> chunk;
    NtfsByteGaps unread; // of the chunk
    quint64 expected = folder;
    bool whole = true;
    quint64 badInARow = 0;
    for (quint64 k = 0; k < count && !m_publisher.Aborted(); ++k) {
        const quint64 slot = k % perRead;
        if (slot == 0) {
            // Each block is repaired in place, inside the chunk, as it is walked.
            chunk.resize(size_t(qMin(perRead, count - k) * blockBytes));
            unread.clear();
            const quint64 chunkAt = k * blockBytes;
            stream.Read(chunkAt, chunk.data(), quint32(chunk.size()), true, [&](quint64 pos, quint64 length) {
                if (length == 0 || pos < chunkAt)
                    return;
                for (quint64 b = pos / blockBytes; b <= (pos + length - 1) / blockBytes; ++b)
                    whole = whole && !used(b);
                unread.push_back({size_t(pos - chunkAt), size_t(pos - chunkAt + length)});
            });
        }
        unsigned char *block = chunk.data() + size_t(slot) * blockBytes;
        const size_t blockAt = size_t(slot) * blockBytes;
        NtfsByteGaps gaps; // of the block
        for (const auto &[first, end] : unread)
            if (first < blockAt + blockBytes && blockAt < end)
                gaps.push_back({qMax(first, blockAt) - blockAt, qMin<size_t>(end, blockAt + blockBytes) - blockAt});
        NtfsIndex::Node node;
        if (!NtfsIndex::BlockNode(block, blockBytes, &node, &gaps)) {
            // Past the index's data, or a long stretch of no index nodes (its
            // size or runs are wrong): its end.
            if (k >= blocks.UsedBlocks || ++badInARow > MaxBadBlocksInARow)
                return whole && k >= blocks.UsedBlocks;
            whole = whole && !used(k);
            continue;
        }
        badInARow = 0;
        const bool nodeWhole = WalkNode(block, blockBytes, node, gaps, folder, &expected, depth, remnants);
        whole = whole && (nodeWhole || !used(k));
    }
    return whole;
}

// False when the node was not read whole (see NtfsIndex::ForEachEntry).
bool NtfsDirectoryWalk::WalkNode(const unsigned char *buffer, size_t size, const NtfsIndex::Node &node,
                                 const NtfsByteGaps &gaps, quint64 folder, quint64 *expected, int depth,
                                 std::vector<NtfsIndexEntry> *remnants)
{
    // The entries are copied out first: the walk into a sub-folder reads
    // other records through the same reader.
    std::vector<NtfsIndexEntry> entries;
    size_t end = 0;
    bool whole = false;
    NtfsIndex::ForEachEntry(
        buffer, size, node,
        [&entries](const NtfsIndexEntry &e) {
            entries.push_back(e);
            return true;
        },
        &end, &whole, &gaps);
    NtfsIndex::ForEachRemnant(
        buffer, size, node, end, folder, [remnants](const NtfsIndexEntry &e) { remnants->push_back(e); }, &gaps);
    // A POSIX name stands for its file only where the file has no Win32 name.
    QSet<quint64> win32;
    for (const NtfsIndexEntry &e : entries)
        if (e.Key.NameSpace == NtfsFileName::Win32 || e.Key.NameSpace == NtfsFileName::Win32AndDos)
            win32.insert(e.Record);
    for (const NtfsIndexEntry &e : entries) {
        if (e.Key.NameSpace == NtfsFileName::Posix && win32.contains(e.Record))
            continue;
        if (!VisitEntry(e, folder, expected, depth))
            return whole;
    }
    return whole;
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
    if (!RefineFromRecord(m_records, entry, entry.Key.ParentRecord, &r, &runs, &fileRecord) || !r.Deleted)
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
    // A key naming another parent than the folder whose index holds it,
    // while the file's own record names that folder: the key is damaged.
    if (parent != folder && RecordNamesFolder(entry, folder))
        parent = folder;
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
        EnterFolder(entry, parent, folder, depth);
    else
        TakeFile(entry, parent, folder);
    return !m_publisher.Aborted();
}

bool NtfsDirectoryWalk::RecordNamesFolder(const NtfsIndexEntry &entry, quint64 folder)
{
    const NtfsRecord record = m_records.Read(entry.Record);
    return IsEntrysRecord(record, entry.Sequence)
        && MatchName(m_records, record, entry.Record, entry.Key.Name, folder, folder) == NameMatch::Holds;
}

void NtfsDirectoryWalk::EnterFolder(const NtfsIndexEntry &entry, quint64 parent, quint64 folder, int depth)
{
    if (m_state.IsWalked(entry.Record) || m_state.IsAdded(entry.Record))
        return;
    const NtfsRecord own = m_records.Read(entry.Record);
    if (own.IsValid()) {
        // Another file's record now: the lost-record pass takes it. The
        // folder's own record (its sequence number) whose names were lost
        // with a sector of it is still the folder: the entry holds its name
        // whole, and the lost-record pass would know it only cut.
        if (!IsEntrysFile(m_records, own, entry, folder)
            && !(IsEntrysRecord(own, entry.Sequence) && NtfsRecordInfo::NamesTorn(own)))
            return;
        if (!own.IsDirectory() && !own.FindNamed(NtfsAttr::IndexRoot, IndexName)) {
            // A file's record: the entry's folder mark is wrong.
            NtfsIndexEntry file = entry;
            file.Key.FileAttributes &= ~NtfsFileName::DirectoryAttribute;
            TakeFile(file, parent, folder);
            return;
        }
    }
    const size_t before = m_pending.size();
    tagNTDIR record = EntryRecord(entry);
    record.ParentId = qint64(parent);
    m_pending.push_back({record, entry.Key.Name});
    m_state.Mark(entry.Record);
    ScanDirectory(entry.Record, depth + 1, own);
    if (m_pending.size() > before)
        m_pending.resize(before);
}

void NtfsDirectoryWalk::TakeFile(const NtfsIndexEntry &entry, quint64 parent, quint64 folder)
{
    const bool seen = m_state.IsMarked(entry.Record);
    if (!m_typing.IsWantedFileName(entry.Key.Name) || m_state.IsAdded(entry.Record)) {
        m_state.Mark(entry.Record);
        // A system file below $Extend (quotas, object ids, the journal):
        // its clusters are the volume's own.
        if (m_inExtend && !seen && entry.Record >= NtfsMft::FirstUserRecord && !m_state.IsAdded(entry.Record))
            ClaimSystemFile(entry.Record);
        return;
    }
    // A record that is a folder's (a stand-in's included) is never a file's.
    if (m_publisher.IsFolderAdded(qint64(entry.Record)) || IsPending(entry.Record)) {
        m_state.Mark(entry.Record);
        return;
    }
    tagNTDIR record = EntryRecord(entry);
    record.ParentId = qint64(parent);
    std::vector<NtfsRun> runs;
    NtfsRecord fileRecord; // read once: the first-sector hint takes it too
    if (!RefineFromRecord(m_records, entry, folder, &record, &runs, &fileRecord)) {
        // The file's own record (its sequence number), whose names did not
        // match because a sector of it was lost: what lay there (its names,
        // its data's runs) cannot be trusted, and what is left of it is no
        // file the lost-record pass could take either.
        const bool ownButLost = !fileRecord.Gaps().empty() && IsEntrysRecord(fileRecord, entry.Sequence);
        if (fileRecord.IsValid() && !ownButLost)
            return; // another file's record now: the lost-record pass takes it
        // Nothing of the file can be read back: not listed, and the folder
        // naming it could not be read whole.
        m_state.Mark(entry.Record);
        MarkNotReadWhole(folder);
        return;
    }
    m_state.Mark(entry.Record);
    m_publisher.StartTree();
    Flush();
    m_state.Added(entry.Record, record.Deleted != 0, runs, NtfsRecordInfo::StandardTimes(fileRecord).Changed);
    if (record.Deleted) {
        const NtfsFirstSectorHint::Scope hint(m_state.FirstSectors, m_records, fileRecord, entry.Record);
        m_publisher.AddFile(record, entry.Key.Name, NtfsEntrySink::KindDirectory, true);
        return;
    }
    m_publisher.AddFile(record, entry.Key.Name, NtfsEntrySink::KindDirectory, true);
}

void NtfsDirectoryWalk::MarkNotReadWhole(quint64 folder)
{
    if (m_markedFolders.contains(folder))
        return;
    m_publisher.StartTree();
    if (folder != NtfsMft::RootRecord && !m_publisher.IsFolderAdded(qint64(folder)))
        Flush();
    if (folder != NtfsMft::RootRecord && !m_publisher.IsFolderAdded(qint64(folder)))
        return; // no entry named it: nowhere to mark
    m_markedFolders.insert(folder);
    m_publisher.MarkFolderNotReadWhole(qint64(folder));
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
