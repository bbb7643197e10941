#pragma once

#include "fs/common/FoundFileCopier.h"
#include "fs/common/ReadPlan.h"
#include "fs/common/VolumeIo.h"
#include "scan/FoundFileSource.h"

#include <optional>

// One found file of a FAT or exFAT scan with its reading worked out: the
// volume's reads and where the file's bytes lie. Made by the scan's own
// thread while it walks, then read by any thread without the reader (whose
// tables go on changing). Serves only the entry it was made for.
class PlannedFileSource final : public FoundFileSource
{
public:
    PlannedFileSource(qint64 id, VolumeIo io, ReadPlan plan, std::optional<quint64> firstSector);

    Outcome Read(const tagNTDIR &entry, const WriteFn &write, const StopFn &stop,
                 ReadReport *report = nullptr) const override;

    // The source's outcome of a copy.
    static Outcome OutcomeOf(FoundFileCopier::Outcome copied);
    bool FirstDeviceSector(const tagNTDIR &entry, quint64 *sector) const override;
    std::shared_ptr<const FoundFileSource> Detach(const tagNTDIR &entry) const override;

private:
    qint64 m_id;
    VolumeIo m_io;
    ReadPlan m_plan;
    std::optional<quint64> m_firstSector;
};
