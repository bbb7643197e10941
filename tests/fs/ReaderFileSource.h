/*
 * Adapts a volume reader to the found-file interface by forwarding reads and sector lookups to it
 * and turning the copy's result into an Outcome.
 */
#pragma once

#include "fs/common/FsVolumeReader.h"
#include "fs/common/PlannedFileSource.h"
#include "scan/FoundFileSource.h"

// The finds of a scan read back through its reader, as the saving road
// reads them.
class ReaderFileSource final : public FoundFileSource
{
public:
    explicit ReaderFileSource(const FsVolumeReader &reader) : m_reader(reader) {}

    Outcome Read(const tagNTDIR &entry, const WriteFn &write, const StopFn &stop,
                 ReadReport *report = nullptr) const override
    {
        return PlannedFileSource::OutcomeOf(m_reader.CopyFile(entry, write, stop, {}, report));
    }
    bool FirstDeviceSector(const tagNTDIR &entry, quint64 *sector) const override
    {
        return m_reader.FirstDeviceSector(entry, sector);
    }
    // Null for every entry, so callers get no detached source from here.
    std::shared_ptr<const FoundFileSource> Detach(const tagNTDIR &) const override { return nullptr; }

private:
    // Borrowed, not owned: the reader must outlive this object.
    const FsVolumeReader &m_reader;
};
