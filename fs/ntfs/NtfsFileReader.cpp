#include "fs/ntfs/NtfsFileReader.h"

#include "fs/ntfs/Lznt1.h"
#include "fs/ntfs/NtfsDataSize.h"
#include "fs/ntfs/NtfsRecordInfo.h"
#include "fs/ntfs/NtfsFirstSectorHint.h"
#include "fs/ntfs/NtfsRecordReader.h"
#include "fs/ntfs/NtfsStream.h"

#include <cstring>

NtfsFileReader::NtfsFileReader(std::shared_ptr<const NtfsReadContext> context) : m_context(std::move(context))
{
}

NtfsFileReader::Plan NtfsFileReader::MakePlan(const tagNTDIR &entry) const
{
    if (!m_context || entry.IsFolder())
        return Plan();
    if (m_context->RawMode || entry.FoundBySignature)
        return PlanRaw(entry);
    return PlanFromRecord(entry);
}

// A find by content: its clusters one after the other from its location (a
// sector in raw mode, where a cluster is one sector).
NtfsFileReader::Plan NtfsFileReader::PlanRaw(const tagNTDIR &entry) const
{
    Plan plan;
    const NtfsVolume &volume = m_context->Volume;
    const quint64 cb = volume.ClusterBytes();
    if (cb == 0 || entry.Size == 0)
        return plan;
    quint64 first = entry.Location;
    if (m_context->RawMode) {
        if (first < volume.StartSector())
            return plan;
        first = (first - volume.StartSector()) * volume.SectorBytes() / cb;
    }
    // The clusters the volume holds any of: a copy that ends inside one
    // holds its head.
    const quint64 reach = volume.ClusterCount() + (volume.FileSystemClusters() > volume.ClusterCount()
                                                   && volume.Bytes() > volume.ClusterCount() * cb ? 1 : 0);
    if (first >= reach)
        return plan;
    plan.How = Plan::Kind::Runs;
    plan.Runs.push_back({0, qMin<quint64>((entry.Size + cb - 1) / cb, reach - first), qint64(first)});
    // A find near the volume's end is cut there, never padded.
    plan.Size = NtfsDataSize::Bound(entry.Size, plan.Runs, volume).Bytes;
    plan.ValidBytes = plan.Size;
    return plan;
}

// A file of the MFT passes: its record must still be a file record ("FILE",
// repaired); its unnamed $DATA gives the runs or the resident value.
NtfsFileReader::Plan NtfsFileReader::PlanFromRecord(const tagNTDIR &entry) const
{
    Plan plan;
    if (!m_context->Mft || entry.Id < 0)
        return plan;
    // One file: its record (and the few extension records it names), one
    // record a read, not a block of its neighbours.
    NtfsRecordReader records(m_context->Volume, *m_context->Mft, m_context->Mft->RecordBytes(),
                             NtfsRecordReader::BlockBytes);
    const quint64 number = quint64(entry.Id);
    const NtfsRecord record = records.Read(number);
    if (!record.IsValid() || record.IsDirectory() || record.BaseRecord() != 0)
        return plan;
    const NtfsGatheredAttribute data = records.Gather(record, number, NtfsAttr::Data, QString());
    if (!data.Found)
        return plan;
    plan.AllocationFlag = NtfsRecordInfo::DataFlagsOf(data.First);
    if (!data.First.NonResident) {
        plan.How = Plan::Kind::Resident;
        plan.Resident = data.ResidentValue;
        plan.Size = quint64(plan.Resident.size());
        plan.ValidBytes = plan.Size;
        return plan;
    }
    plan.How = data.First.IsCompressed() ? Plan::Kind::Compressed : Plan::Kind::Runs;
    plan.Runs = data.Runs;
    // Never more than the runs map, whatever the entry or the record claims.
    plan.Size = qMin(entry.Size, NtfsDataSize::Of(data, m_context->Volume).Bytes);
    plan.ValidBytes = qMin(data.First.InitializedSize, data.First.DataSize);
    return plan;
}

NtfsFileReader::Outcome NtfsFileReader::Read(const tagNTDIR &entry, const WriteFn &write, const StopFn &stop) const
{
    Outcome outcome;
    const Plan plan = MakePlan(entry);
    switch (plan.How) {
    case Plan::Kind::Nothing:
        break;
    case Plan::Kind::Resident:
        if (!plan.Resident.isEmpty() && !write(plan.Resident.constData(), plan.Resident.size()))
            outcome.Stopped = true;
        else
            outcome.Bytes = quint64(plan.Resident.size());
        break;
    case Plan::Kind::Runs:
        ReadPlain(plan, write, stop, &outcome);
        break;
    case Plan::Kind::Compressed:
        ReadCompressed(plan, write, stop, &outcome);
        break;
    }
    // A record that could not be read because the device stopped answering
    // is no file without data: the read ends as lost.
    if (!outcome.SourceLost && m_context && m_context->Volume.SourceLost()) {
        outcome.SourceLost = true;
        outcome.Stopped = true;
    }
    return outcome;
}

QByteArray NtfsFileReader::ReadAll(const tagNTDIR &entry) const
{
    QByteArray bytes;
    Read(entry, [&bytes](const char *data, qint64 n) {
        bytes.append(data, qsizetype(n));
        return true;
    });
    return bytes;
}

bool NtfsFileReader::ReadPlain(const Plan &plan, const WriteFn &write, const StopFn &stop, Outcome *outcome) const
{
    const NtfsStream stream(m_context->Volume, plan.Runs);
    std::vector<char> buffer;
    for (quint64 pos = 0; pos < plan.Size; pos += ChunkBytes) {
        if (stop && stop()) {
            outcome->Stopped = true;
            return false;
        }
        const quint32 n = quint32(qMin<quint64>(ChunkBytes, plan.Size - pos));
        buffer.assign(n, 0);
        quint32 valid = 0;
        if (pos < plan.ValidBytes) {
            valid = quint32(qMin<quint64>(n, plan.ValidBytes - pos));
            const NtfsVolume::ReadResult read = stream.Read(pos, buffer.data(), valid, true);
            if (!TakeRead(read, valid, outcome))
                return false;
        }
        if (!write(buffer.data(), n)) {
            outcome->Stopped = true;
            return false;
        }
        outcome->Bytes += n;
        outcome->UnwrittenBytes += n - valid;
    }
    return true;
}

// Every compression unit gives exactly 16 clusters: copied when all its
// clusters are stored, zeros when none is, else its stored clusters (at most
// the unit) expanded with LZNT1 into a zero-filled unit. The last unit is cut
// to the file's size.
bool NtfsFileReader::ReadCompressed(const Plan &plan, const WriteFn &write, const StopFn &stop,
                                    Outcome *outcome) const
{
    const quint64 unitBytes = quint64(CompressionUnitClusters) * m_context->Volume.ClusterBytes();
    std::vector<unsigned char> unit;
    for (quint64 u = 0; u * unitBytes < plan.Size; ++u) {
        if (stop && stop()) {
            outcome->Stopped = true;
            return false;
        }
        ExpandUnit(plan, u, &unit, outcome);
        if (outcome->SourceLost)
            return false;
        const quint64 pos = u * unitBytes;
        const quint64 n = qMin<quint64>(unitBytes, plan.Size - pos);
        quint64 from = n;
        if (plan.ValidBytes < pos + n) {
            from = plan.ValidBytes > pos ? plan.ValidBytes - pos : 0;
            std::memset(unit.data() + from, 0, size_t(n - from));
        }
        if (!write(reinterpret_cast<const char *>(unit.data()), qint64(n))) {
            outcome->Stopped = true;
            return false;
        }
        outcome->Bytes += n;
        outcome->UnwrittenBytes += n - from;
    }
    return true;
}

void NtfsFileReader::ExpandUnit(const Plan &plan, quint64 unit, std::vector<unsigned char> *out,
                                Outcome *outcome) const
{
    const quint64 cb = m_context->Volume.ClusterBytes();
    const quint64 unitBytes = CompressionUnitClusters * cb;
    out->assign(size_t(unitBytes), 0);
    const quint64 firstVcn = unit * CompressionUnitClusters;
    quint64 stored = 0;
    for (quint64 vcn = firstVcn; vcn < firstVcn + CompressionUnitClusters; ++vcn) {
        const int i = NtfsRunList::FindRun(plan.Runs, vcn);
        if (i >= 0 && !plan.Runs[size_t(i)].IsSparse())
            ++stored;
    }
    if (stored == 0)
        return;
    const NtfsStream stream(m_context->Volume, plan.Runs);
    if (stored == CompressionUnitClusters) {
        TakeRead(stream.Read(firstVcn * cb, out->data(), quint32(unitBytes), true), unitBytes, outcome);
        return;
    }
    // The stored clusters of a compressed unit come first; the input never
    // exceeds them (and so never the unit).
    std::vector<unsigned char> input(size_t(stored * cb), 0);
    TakeRead(stream.Read(firstVcn * cb, input.data(), quint32(input.size()), true), input.size(), outcome);
    size_t produced = 0;
    if (!Lznt1::Decompress(input.data(), input.size(), out->data(), out->size(), &produced))
        ++outcome->BadUnits;
}

bool NtfsFileReader::TakeRead(const NtfsVolume::ReadResult &read, quint64 wanted, Outcome *outcome) const
{
    // Holes count as read; what the device did not give is zeros, unread.
    const quint64 stored = wanted > read.HoleBytes ? wanted - read.HoleBytes : 0;
    outcome->BadSectors += read.BadSectors;
    outcome->UnreadBytes += qMin<quint64>(stored, read.UnreadBytes);
    if (read.SourceLost || read.Stopped) {
        outcome->SourceLost = read.SourceLost;
        outcome->Stopped = true;
        return false;
    }
    return true;
}

bool NtfsFileReader::FirstSector(const tagNTDIR &entry, quint64 *sector) const
{
    if (m_context && !entry.IsFolder() && !m_context->RawMode && !entry.FoundBySignature) {
        if (!m_context->Mft || entry.Id < 0 || !sector)
            return false;
        const quint64 number = quint64(entry.Id);
        // The file being filed: the scan holds the answer.
        if (m_context->FirstSectors)
            if (const std::optional<bool> known = m_context->FirstSectors->Answer(number, sector))
                return *known;
        NtfsRecordReader records(m_context->Volume, *m_context->Mft, m_context->Mft->RecordBytes(),
                                 NtfsRecordReader::BlockBytes);
        return NtfsFirstSectorHint::FirstSectorOf(records, records.Read(number), number, sector);
    }
    const Plan plan = MakePlan(entry);
    if (plan.How == Plan::Kind::Nothing || plan.How == Plan::Kind::Resident || plan.Runs.empty()
        || plan.Runs.front().Vcn != 0 || plan.Runs.front().IsSparse())
        return false;
    const NtfsVolume &volume = m_context->Volume;
    *sector = volume.StartSector() + quint64(plan.Runs.front().Lcn) * volume.ClusterBytes() / volume.SectorBytes();
    return true;
}
