/*
 * Reads one found file back from a plan and volume reads it holds itself, without asking the
 * reader. Read, FirstDeviceSector and Detach compare the entry's Id with the one given at
 * construction and turn down any other entry.
 */
#include "fs/common/PlannedFileSource.h"

#include "fs/common/FoundFileCopier.h"
#include "formats/tagNTDIR.h"

PlannedFileSource::PlannedFileSource(qint64 id, VolumeIo io, ReadPlan plan, std::optional<quint64> firstSector)
    : m_id(id), m_io(std::move(io)), m_plan(std::move(plan)), m_firstSector(firstSector)
{
}

FoundFileSource::Outcome PlannedFileSource::Read(const tagNTDIR &entry, const WriteFn &write,
                                                 const StopFn &stop, ReadReport *report) const
{
    if (entry.Id != m_id)
        return Outcome::Stopped;
    return OutcomeOf(FoundFileCopier::Copy(m_io, m_plan, entry.Size, write, stop, {}, report));
}

FoundFileSource::Outcome PlannedFileSource::OutcomeOf(FoundFileCopier::Outcome copied)
{
    switch (copied) {
    case FoundFileCopier::Outcome::Done:
        return Outcome::Done;
    case FoundFileCopier::Outcome::SourceLost:
        return Outcome::SourceLost;
    // Whatever else a copy ends with counts as stopped.
    default:
        return Outcome::Stopped;
    }
}

bool PlannedFileSource::FirstDeviceSector(const tagNTDIR &entry, quint64 *sector) const
{
    if (!sector || entry.Id != m_id || !m_firstSector)
        return false;
    *sector = *m_firstSector;
    return true;
}

std::shared_ptr<const FoundFileSource> PlannedFileSource::Detach(const tagNTDIR &entry) const
{
    if (entry.Id != m_id)
        return nullptr;
    // The copy carries its own plan, so it can outlive this object.
    return std::make_shared<PlannedFileSource>(*this);
}
