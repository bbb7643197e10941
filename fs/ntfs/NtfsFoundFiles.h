#pragma once

#include "fs/ntfs/NtfsReadContext.h"
#include "scan/FoundFileSource.h"

#include <functional>
#include <memory>

// The finds of an NTFS scan read back through the read context of the scan
// that made them. The context is immutable once published: a detached source
// keeps the one of its moment and reads on while the scan goes on.
class NtfsFoundFiles final : public FoundFileSource
{
public:
    // The context to read through, asked at every call; null: nothing to read.
    using ContextFn = std::function<std::shared_ptr<const NtfsReadContext>()>;

    explicit NtfsFoundFiles(ContextFn context);
    // Reads through the one context given.
    explicit NtfsFoundFiles(std::shared_ptr<const NtfsReadContext> context);

    Outcome Read(const tagNTDIR &entry, const WriteFn &write, const StopFn &stop,
                 ReadReport *report = nullptr) const override;
    bool FirstDeviceSector(const tagNTDIR &entry, quint64 *sector) const override;
    std::shared_ptr<const FoundFileSource> Detach(const tagNTDIR &entry) const override;

private:
    ContextFn m_context;
};
