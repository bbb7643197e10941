#pragma once

#include "scan/FoundFileSource.h"

#include <QtGlobal>

#include <functional>

class ReadPlan;
class VolumeIo;

// Produces the bytes of a found file from its read plan: reads the plan in
// runs of at most a MiB through the volume's reader, past the device's cache
// (a failed or short read is retried sector by sector, one bad sector costing
// one failed read beside its piece's; sectors that fail or that the device no longer
// has are zeros, counted as unread) and hands them to the writer in file
// order, at most size bytes in all. A plan shorter than the size gives a
// shorter file. A device that no longer answers past the cache ends the copy:
// the source stopped answering.
class FoundFileCopier
{
public:
    enum class Outcome { Done, Stopped, WriteFailed, SourceLost };
    using Report = FoundFileSource::ReadReport;

    // Writes length bytes; false stops the copy (the writer keeps its error).
    using WriteFn = std::function<bool(const char *data, qint64 length)>;
    using AbortFn = std::function<bool()>;
    // Bytes handed to the writer so far and the bytes to hand over in all.
    using ProgressFn = std::function<void(quint64 done, quint64 total)>;

    static constexpr quint32 RunBytes = 1u << 20;

    static Outcome Copy(const VolumeIo &io, const ReadPlan &plan, quint64 size, const WriteFn &write,
                        const AbortFn &aborted = {}, const ProgressFn &progress = {}, Report *report = nullptr);
};
