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

    // Done: every byte the reader has for the entry was handed over.
    // Stopped: the stop test or the writer ended the read. SourceLost: the
    // source stopped answering (a card pulled, a reader failing): a whole
    // run and its sector-by-sector retries failed and the source's first
    // sector no longer reads; the read ended there.
    enum class Outcome { Done, Stopped, SourceLost };

    // What a read met besides the bytes it handed over.
    struct ReadReport
    {
        quint64 BadSectors = 0;  // device sectors that could not be read
        quint64 UnreadBytes = 0; // bytes of the file handed over as zeros for them
        // Bytes at the file's end that its volume never wrote (past what the
        // file system records as written), handed over as the zeros they
        // read as there; not counted as unreadable.
        quint64 UnwrittenBytes = 0;
    };

    virtual ~FoundFileSource() = default;

    // Hands the entry's bytes to write, in file order, at most its Size (a
    // plan shorter than the size gives a shorter file). Isolated unreadable
    // sectors are handed over as zeros and counted in report (when given).
    virtual Outcome Read(const tagNTDIR &entry, const WriteFn &write, const StopFn &stop,
                         ReadReport *report = nullptr) const = 0;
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
