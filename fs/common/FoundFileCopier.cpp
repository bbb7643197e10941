/*
 * Streams a plan's extents through one reused buffer, each run read, tallied and written before
 * the next, until the plan or the asked size runs out.
 */
#include "fs/common/FoundFileCopier.h"

#include "fs/common/ReadPlan.h"
#include "fs/common/VolumeIo.h"

#include <algorithm>
#include <vector>

FoundFileCopier::Outcome FoundFileCopier::Copy(const VolumeIo &io, const ReadPlan &plan, quint64 size,
                                               const WriteFn &write, const AbortFn &aborted,
                                               const ProgressFn &progress, Report *report)
{
    const quint64 total = qMin(size, plan.Bytes());
    quint64 done = 0;
    // Sized to the file when that is under a run; the floor of 1 keeps the buffer non-empty for an
    // empty file.
    std::vector<char> buffer(size_t(qMin<quint64>(RunBytes, qMax<quint64>(total, 1))));
    for (const ByteExtent &e : plan.Extents()) {
        quint64 at = 0;
        while (at < e.Length && done < total) {
            if (aborted && aborted())
                return Outcome::Stopped;
            // With a 3 MiB extent and a total of 2.5 MiB, the runs are 1, 1 and 0.5 MiB.
            const quint64 n = std::min({e.Length - at, quint64(buffer.size()), total - done});
            const VolumeIo::Outcome read =
                io.ReadAbsolute(e.Offset + at, buffer.data(), size_t(n), {}, RobustReader::Ask::PastCache);
            // Tested before the write, so nothing of a run cut off this way reaches the writer.
            if (read.SourceLost)
                return Outcome::SourceLost;
            if (read.Stopped)
                return Outcome::Stopped;
            // Bytes the device did not give, a sector that failed or one an
            // image cut short no longer holds, are zeros: unread.
            if (report) {
                report->BadSectors += read.BadSectors;
                report->UnreadBytes += read.UnreadBytes;
            }
            if (!write(buffer.data(), qint64(n)))
                return Outcome::WriteFailed;
            at += n;
            done += n;
            if (progress)
                progress(done, total);
        }
    }
    // Also reached with unread bytes or a short plan; only the report shows the former.
    return Outcome::Done;
}
