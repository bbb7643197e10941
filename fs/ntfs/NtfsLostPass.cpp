#include "fs/ntfs/NtfsLostPass.h"

#include "fs/ntfs/NtfsDirectoryWalk.h"
#include "fs/ntfs/NtfsMft.h"
#include "fs/ntfs/NtfsRecordInfo.h"

#include <QCoreApplication>
#include <QSet>

NtfsLostPass::NtfsLostPass(NtfsRecordReader &records, const NtfsFileTyping &typing, NtfsPublisher &publisher,
                           NtfsScanState &state)
    : m_records(records), m_typing(typing), m_publisher(publisher), m_state(state),
      m_lostFolderId(LostFolderIdFor(records.Mft().RecordCount()))
{
}

quint64 NtfsLostPass::LostFolderIdFor(quint64 recordCount)
{
    return recordCount < LostFolderId ? LostFolderId : (quint64(1) << 40);
}

void NtfsLostPass::Run()
{
    if (m_state.RecordMap.empty())
        return;
    Collect();
    if (m_unreadSeen && !m_publisher.Aborted()) {
        m_publisher.StartTree();
        m_publisher.MarkFolderNotReadWhole(qint64(NtfsMft::RootRecord));
    }
    if (!m_publisher.Aborted())
        AddFiles();
    m_folders.clear();
    m_files.clear();
    m_bytes = std::vector<unsigned char>();
    m_held = 0;
}

void NtfsLostPass::Collect()
{
    const quint64 count = qMin<quint64>(m_records.Mft().RecordCount(), m_state.RecordMap.size());
    for (quint64 first = NtfsMft::FirstUserRecord; first < count && !m_publisher.Aborted();
         first += BatchRecords)
        CollectBatch(first, qMin(count, first + BatchRecords));
}

// Reads only the records of the batch that no pass reached: stretches of
// them, each read at once, taking in a few reached ones between them.
void NtfsLostPass::CollectBatch(quint64 first, quint64 end)
{
    const quint32 rb = m_records.Mft().RecordBytes();
    const quint64 most = ReadRecordsAtOnce();
    quint64 lo = first;
    while (lo < end) {
        while (lo < end && m_state.IsMarked(lo))
            ++lo;
        if (lo == end)
            return;
        quint64 hi = lo + 1; // past the last record of the stretch not reached
        quint64 gap = 0;
        for (quint64 k = hi; k < end && k - lo < most && gap <= MaxGapRecords; ++k) {
            if (m_state.IsMarked(k)) {
                ++gap;
            } else {
                hi = k + 1;
                gap = 0;
            }
        }
        const quint64 held = ReadStretch(lo, hi - lo, true);
        for (quint64 n = lo; n < hi; ++n) {
            if (m_state.IsMarked(n))
                continue;
            m_state.Mark(n);
            if (n - lo >= held)
                return;
            Consider(NtfsRecord(m_bytes.data() + size_t(n - lo) * rb, rb), n);
        }
        lo = hi;
    }
}

quint64 NtfsLostPass::ReadRecordsAtOnce() const
{
    const quint32 rb = m_records.Mft().RecordBytes();
    return rb ? qMax<quint64>(1, ReadBytes / rb) : 1;
}

// Records [first, first + count) into m_bytes: how many lie in the MFT and
// were read. The buffer only grows, so a pass clears each byte of it at most
// once however its stretches vary.
quint64 NtfsLostPass::ReadStretch(quint64 first, quint64 count, bool noteUnread)
{
    const NtfsMft &mft = m_records.Mft();
    const size_t bytes = size_t(mft.RecordsFrom(first, count) * mft.RecordBytes());
    if (m_bytes.size() < bytes)
        m_bytes.resize(bytes);
    NtfsMft::UnreadRecordFn unread;
    if (noteUnread)
        unread = [this](quint64 n) { m_unreadSeen = m_unreadSeen || !m_state.IsMarked(n); };
    return mft.ReadRecords(m_records.Volume(), first, count, m_bytes.data(), unread);
}

void NtfsLostPass::Consider(const NtfsRecord &record, quint64 n)
{
    if (!record.IsValid() || record.BaseRecord() != 0)
        return;
    const std::optional<NtfsFileName> name = m_records.LongName(record, n);
    if (!name || name->ParentRecord == 0 || name->Name == QLatin1String("."))
        return;
    Lost lost{n, name->ParentRecord, name->Name};
    if (record.IsDirectory()) {
        m_folders.insert(n, lost);
    } else if (m_typing.IsWantedFileName(name->Name)) {
        m_files.push_back(lost);
    } else if (!record.InUse()) {
        // A deleted file of another type may have been written over a
        // deleted photo's clusters.
        std::vector<NtfsRun> runs;
        m_records.AddRunsOf(record, &runs);
        m_state.DeletedNotAdded(runs, NtfsRecordInfo::StandardTimes(record).Changed);
    }
}

std::optional<tagNTDIR> NtfsLostPass::EntryFromRecord(NtfsRecordReader &records, const NtfsRecord &record,
                                                      quint64 n, quint64 parent, std::vector<NtfsRun> *dataRuns)
{
    if (!record.IsValid())
        return std::nullopt;
    tagNTDIR r;
    r.Location = n;
    r.Id = qint64(n);
    r.ParentId = qint64(parent);
    const NtfsRecordInfo::Times t = NtfsRecordInfo::StandardTimes(record);
    r.CreatedDate = quint32(t.Created >> 32);
    r.CreatedTime = quint32(t.Created);
    r.ModifiedDate = quint32(t.Modified >> 32);
    r.ModifiedTime = quint32(t.Modified);
    r.Deleted = record.InUse() ? 0 : 1;
    r.Flags = record.IsDirectory() ? EntryFlags::Folder : EntryFlags::File;
    if (record.IsDirectory())
        return r;
    r.AllocationFlag = NtfsRecordInfo::Locate(record).DataFlags;
    // The size as far as the data's runs map it, as the walk takes it.
    NtfsDirectoryWalk::TakeDataFacts(records, record, n, &r, dataRuns);
    return r;
}

NtfsRecord NtfsLostPass::LostFileRecord(size_t i)
{
    const quint32 rb = m_records.Mft().RecordBytes();
    const quint64 n = m_files[i].Record;
    if (rb == 0)
        return NtfsRecord();
    if (n < m_bytesFirst || n - m_bytesFirst >= m_held) {
        // The files were collected in record order: the next ones close
        // after this one come with it, up to one read.
        quint64 last = n;
        for (size_t j = i + 1; j < m_files.size(); ++j) {
            const quint64 r = m_files[j].Record;
            if (r <= last || r - last - 1 > MaxGapRecords || r - n >= ReadRecordsAtOnce())
                break;
            last = r;
        }
        m_bytesFirst = n;
        m_held = ReadStretch(n, last - n + 1);
        if (m_held == 0)
            return NtfsRecord();
    }
    return NtfsRecord(m_bytes.data() + size_t(n - m_bytesFirst) * rb, rb);
}

void NtfsLostPass::AddFiles()
{
    m_held = 0;
    m_bytesFirst = 0;
    for (size_t i = 0; i < m_files.size(); ++i) {
        const Lost &f = m_files[i];
        if (m_publisher.Aborted())
            return;
        if (m_state.IsAdded(f.Record))
            continue;
        const NtfsRecord record = LostFileRecord(i);
        std::vector<NtfsRun> runs;
        std::optional<tagNTDIR> entry = EntryFromRecord(m_records, record, f.Record, f.Parent, &runs);
        if (!entry)
            continue;
        const quint64 parent = Place(f.Parent);
        if (parent != f.Parent)
            entry->ParentId = qint64(parent);
        m_state.Added(f.Record, entry->Deleted != 0, runs, NtfsRecordInfo::StandardTimes(record).Changed);
        const NtfsFirstSectorHint::Scope hint(entry->Deleted ? m_state.FirstSectors : nullptr, m_records, record,
                                              f.Record);
        m_publisher.AddFile(*entry, f.Name, NtfsEntrySink::KindDirectory);
    }
}

// A folder the pass did not collect, read from its record: a folder the walk
// passed (it held nothing wanted) or an in-use folder an index lost.
std::optional<NtfsLostPass::Lost> NtfsLostPass::FolderInfo(quint64 folder)
{
    if (auto it = m_folders.constFind(folder); it != m_folders.constEnd())
        return *it;
    const NtfsRecord record = m_records.Read(folder);
    if (!record.IsValid() || !record.IsDirectory() || record.BaseRecord() != 0)
        return std::nullopt;
    const std::optional<NtfsFileName> name = m_records.LongName(record, folder);
    if (!name || name->ParentRecord == 0 || name->Name == QLatin1String("."))
        return std::nullopt;
    Lost lost{folder, name->ParentRecord, name->Name};
    m_folders.insert(folder, lost);
    return lost;
}

quint64 NtfsLostPass::Place(quint64 folder)
{
    std::vector<Lost> chain;  // the folder first, its parents after it
    QSet<quint64> seen;
    quint64 current = folder;
    quint64 anchor = 0;
    for (;;) {
        if (current == NtfsMft::RootRecord || m_publisher.IsFolderAdded(qint64(current))) {
            anchor = current;
            break;
        }
        if (seen.contains(current) || int(chain.size()) >= MaxChain) {
            AddLostRoot(); // a loop of parents: its last folder goes into "Lost Folder(s)"
            anchor = m_lostFolderId;
            break;
        }
        const std::optional<Lost> info = FolderInfo(current);
        if (!info) {
            if (NtfsDirectoryWalk::HoldsFile(m_records, m_state, current)) {
                // A file's record named as a parent: its number is that
                // file's id, so no stand-in folder can take it; what would
                // go in it goes into "Lost Folder(s)".
                AddLostRoot();
                anchor = m_lostFolderId;
                if (current == folder)
                    return m_lostFolderId;
            } else {
                // A folder whose record could not be read, or only in part
                // (its names lost with a sector of it): marked so.
                AddPlaceholder(current);
                anchor = current;
                if (m_records.Unreadable(current) || !m_records.Read(current).Gaps().empty())
                    m_publisher.MarkFolderNotReadWhole(qint64(current));
            }
            break;
        }
        seen.insert(current);
        chain.push_back(*info);
        current = info->Parent;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        AddChainFolder(*it, anchor);
        anchor = it->Record;
    }
    return folder;
}

void NtfsLostPass::AddChainFolder(const Lost &folder, quint64 parentId)
{
    const NtfsRecord record = m_records.Read(folder.Record);
    std::optional<tagNTDIR> entry = EntryFromRecord(m_records, record, folder.Record, parentId);
    if (!entry) {
        tagNTDIR r;
        r.Location = folder.Record;
        r.Id = qint64(folder.Record);
        r.ParentId = qint64(parentId);
        r.Flags = EntryFlags::Folder;
        entry = r;
    }
    entry->Flags = EntryFlags::Folder;
    m_publisher.AddFolder(*entry, folder.Name, NtfsEntrySink::KindDirectory);
}

void NtfsLostPass::AddLostRoot()
{
    if (m_lostRootMade)
        return;
    m_lostRootMade = true;
    tagNTDIR r;
    r.Location = m_lostFolderId;
    r.Id = qint64(m_lostFolderId);
    r.ParentId = qint64(NtfsMft::RootRecord);
    r.Flags = EntryFlags::Folder;
    m_publisher.AddFolder(r, QCoreApplication::translate("NTFileSys", "Lost Folder(s)"),
                          NtfsEntrySink::KindDirectory);
}

void NtfsLostPass::AddPlaceholder(quint64 folder)
{
    AddLostRoot();
    if (m_publisher.IsFolderAdded(qint64(folder)))
        return;
    tagNTDIR r;
    r.Location = folder;
    r.Id = qint64(folder);
    r.ParentId = qint64(m_lostFolderId);
    r.Flags = EntryFlags::Folder;
    m_publisher.AddFolder(r, QCoreApplication::translate("NTFileSys", "Folder") + QLatin1Char(' ')
                                 + QString::number(folder),
                          NtfsEntrySink::KindDirectory);
}
