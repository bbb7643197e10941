#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

struct tagNTDIR;

// Reads the finds of a file-system reader's scan back, byte for byte, for the
// saving road and the deleted-photo re-parse: through the reader that made
// the scan, which keeps what it needs (cluster arithmetic, run lists) until
// the result model is emptied. Reads only; thread-safe for one reader at a
// time while no scan of that reader runs.
class FoundFileSource
{
public:
    // Takes the next length bytes of the file; false stops the read (the
    // writer keeps its own error).
    using WriteFn = std::function<bool(const char *data, qint64 length)>;
    // Tested before every chunk; true stops the read.
    using StopFn = std::function<bool()>;

    enum class Outcome { Done, Stopped };

    virtual ~FoundFileSource() = default;

    // Hands the entry's bytes to write, in file order, at most its Size (a
    // plan shorter than the size gives a shorter file). Unreadable sectors
    // are handed over as zeros.
    virtual Outcome Read(const tagNTDIR &entry, const WriteFn &write, const StopFn &stop) const = 0;
    // The device sector of the entry's first byte; false when it has none
    // (an empty file, resident data).
    virtual bool FirstDeviceSector(const tagNTDIR &entry, quint64 *sector) const = 0;
    // A source for this one entry that any thread may read later without
    // the reader: what reading it needs is worked out now. Call it on the
    // thread that owns the reader (the scan's worker while a scan runs, so a
    // running preview can read a find while the walk goes on). Null when
    // the entry cannot be read.
    virtual std::shared_ptr<const FoundFileSource> Detach(const tagNTDIR &entry) const = 0;
};
