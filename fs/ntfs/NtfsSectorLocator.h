#pragma once

#include "fs/ntfs/NtfsReadContext.h"
#include "results/model/ResultModel.h"

#include <functional>
#include <memory>

// The NTFS part of the result model's sector locator: where the first byte
// of a found NTFS file lies on the device, so a deleted photo can be
// re-examined for its previews. context gives the running scan's read
// context (the reader makes a new one for every scan).
class NtfsSectorLocator
{
public:
    using ContextFn = std::function<std::shared_ptr<const NtfsReadContext>()>;

    // A locator that answers NTFS entries and refuses every other file system.
    static ResultModel::SectorLocator For(ContextFn context);
    // The answer for one entry.
    static bool Locate(std::shared_ptr<const NtfsReadContext> context, const tagNTDIR &entry, quint64 *sector);
};
