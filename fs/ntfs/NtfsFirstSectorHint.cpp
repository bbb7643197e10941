/*
 * Works out the device sector where a file's data begins, and lends that answer to other threads
 * while a Scope lives. The Scope stores the result, found or not, under the hint's mutex; Answer
 * gives it out for that record number alone.
 */
#include "fs/ntfs/NtfsFirstSectorHint.h"

#include "fs/ntfs/NtfsRecord.h"
#include "fs/ntfs/NtfsRecordReader.h"

bool NtfsFirstSectorHint::FirstSectorOf(NtfsRecordReader &records, const NtfsRecord &record, quint64 number,
                                        quint64 *sector)
{
    if (!sector || !record.IsValid() || record.IsDirectory() || record.BaseRecord() != 0)
        return false;
    const NtfsGatheredAttribute data = records.Gather(record, number, NtfsAttr::Data, QString());
    if (!data.Found || !data.First.NonResident || data.Runs.empty())
        return false;
    const NtfsRun &first = data.Runs.front();
    const NtfsVolume &volume = records.Volume();
    // With the volume at sector 2048, 4096-byte clusters and 512-byte sectors, Lcn 100 gives 2048
    // + 800 = 2848.
    if (first.Vcn != 0 || first.IsSparse() || volume.SectorBytes() == 0)
        return false;
    *sector = volume.StartSector() + quint64(first.Lcn) * volume.ClusterBytes() / volume.SectorBytes();
    return true;
}

NtfsFirstSectorHint::Scope::Scope(NtfsFirstSectorHint *hint, NtfsRecordReader &records, const NtfsRecord &record,
                                  quint64 number)
    : m_hint(hint)
{
    if (!m_hint)
        return;
    quint64 sector = 0;
    // Worked out before the lock is taken, so device reads do not hold up Answer.
    const bool found = FirstSectorOf(records, record, number, &sector);
    std::lock_guard<std::mutex> lock(m_hint->m_mutex);
    m_hint->m_held = true;
    m_hint->m_record = number;
    m_hint->m_found = found;
    m_hint->m_sector = sector;
}

NtfsFirstSectorHint::Scope::~Scope()
{
    if (!m_hint)
        return;
    std::lock_guard<std::mutex> lock(m_hint->m_mutex);
    m_hint->m_held = false;
}

std::optional<bool> NtfsFirstSectorHint::Answer(quint64 record, quint64 *sector) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // No value means the caller must ask the device; a held false is itself an answer.
    if (!m_held || m_record != record)
        return std::nullopt;
    if (m_found && sector)
        *sector = m_sector;
    return m_found;
}
