#pragma once

#include "fs/ntfs/NtfsReadContext.h"
#include "fs/ntfs/NtfsRunList.h"
#include "formats/tagNTDIR.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <vector>

// Reads a found NTFS entry back, byte for byte: a file through its MFT
// record (its run list across extension records, its resident value, holes
// as zeros, LZNT1-compressed units expanded), a find by content from its
// first cluster on, and in raw mode from its first sector on. This is the
// read side of saving and of previews; it writes nothing but through the
// caller's write function.
class NtfsFileReader
{
public:
    // Bytes handed to the write function at once at most.
    static constexpr quint32 ChunkBytes = 1u << 20;
    // Clusters of one compression unit.
    static constexpr quint32 CompressionUnitClusters = 16;

    // Where an entry's bytes come from.
    struct Plan
    {
        enum class Kind { Nothing, Resident, Runs, Compressed };
        Kind How = Kind::Nothing;
        QByteArray Resident;        // the value, bounded by its record
        std::vector<NtfsRun> Runs;  // the data's runs (a find by content: one run)
        quint64 Size = 0;           // bytes to produce: the entry's size, cut to what the runs map
        quint64 ValidBytes = 0;     // bytes after which the data reads as zeros
        quint8 AllocationFlag = 0;  // 1 compressed, 2 encrypted, 0 plain
    };

    struct Outcome
    {
        quint64 Bytes = 0;          // bytes handed to the write function
        quint64 BadSectors = 0;     // sectors that could not be read (zeros written)
        quint64 UnreadBytes = 0;    // bytes of the file written as zeros for them
        quint64 UnwrittenBytes = 0; // bytes past the initialized size, written as the zeros they read as
        quint32 BadUnits = 0;       // compression units that did not expand cleanly
        bool Stopped = false;       // the stop test said so, or a write failed
        bool SourceLost = false;    // a whole chunk failed and the device no longer answers
    };

    using WriteFn = std::function<bool(const char *data, qint64 bytes)>;
    using StopFn = std::function<bool()>;

    explicit NtfsFileReader(std::shared_ptr<const NtfsReadContext> context);

    Plan MakePlan(const tagNTDIR &entry) const;
    // Writes the entry's bytes, in order, through write; stops when stop
    // says so (tested before every chunk) or when write returns false.
    Outcome Read(const tagNTDIR &entry, const WriteFn &write, const StopFn &stop = {}) const;
    // The entry's bytes in memory (tests and small files).
    QByteArray ReadAll(const tagNTDIR &entry) const;
    // The absolute device sector of the file's first byte on the disk:
    // false for resident data, a hole at the start or an unusable record.
    bool FirstSector(const tagNTDIR &entry, quint64 *sector) const;

private:
    Plan PlanFromRecord(const tagNTDIR &entry) const;
    Plan PlanRaw(const tagNTDIR &entry) const;
    bool ReadPlain(const Plan &plan, const WriteFn &write, const StopFn &stop, Outcome *outcome) const;
    bool ReadCompressed(const Plan &plan, const WriteFn &write, const StopFn &stop, Outcome *outcome) const;
    void ExpandUnit(const Plan &plan, quint64 unit, std::vector<unsigned char> *out, Outcome *outcome) const;
    // Counts what a read of `wanted` bytes through the runs met; false when
    // nothing of it came from the device and the device no longer answers.
    bool TakeRead(const NtfsVolume::ReadResult &read, quint64 wanted, Outcome *outcome) const;

    std::shared_ptr<const NtfsReadContext> m_context;
};
