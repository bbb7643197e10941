#pragma once

#include "device/RobustReader.h"
#include "formats/ParserContext.h"
#include "formats/ParserState.h"
#include "formats/ParserTable.h"
#include "formats/tagNTDIR.h"
#include "scan/SignatureIndex.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// The recognition step of the signature sweeps of the FAT, exFAT and NTFS
// readers (the sector sweep of a volume that cannot be read as a file system,
// and the free-cluster sweep after a walk), kept as the raw scan keeps it: one
// ParserState for the whole volume, whose read-ahead holds the sweep's own
// chunk and blocks read around it, whose search marks and recogniser slots
// last from hit to hit; and every hit sized with the bytes left to the
// volume's end, so no find reaches into what follows the volume and no read
// is made outside it.
//
// A sweep opens the engine on its volume, reads each chunk into the buffer
// the engine hands out (ChunkBuffer, then PublishChunk), and asks Check for
// each unit it examines.
class SignatureSweepEngine
{
public:
    // Sizes a hit of a built-in type (ParserTable::Run in the program).
    using RunFn = std::function<ParseOutcome(int typeId, const ParserContext &ctx, tagNTDIR *record,
                                             char *skipFlag, quint8 mode)>;
    // Sizes a hit of a user-defined type: bytes from the hit, at most maxBytes.
    using GrowFn = std::function<quint64(const USERHEADER &h, quint64 maxBytes)>;
    // Reads as a SectorReadFn does, zeros where sectors could not be read,
    // and tells unread of each such stretch (device bytes).
    using BlockReadFn = std::function<int(quint64 sector, void *buffer, quint32 byteCount,
                                          const RobustReader::UnreadFn &unread)>;

    struct Find
    {
        QString TypeName;     // the short form of a paired name ("JPEG" for "JPEG, JPG")
        USERHEADER Header;    // the matching header record
        // Size (at most the bytes left to the volume's end), previews,
        // DateText; Damaged where the volume's end cut it (its end not found
        // before it).
        tagNTDIR Record;
        QString MetadataText; // what the recogniser named the file by, or empty
        bool Skip = false;    // the recogniser knows where the file ends
    };

    // headers: the scan's list in order (enabled flags as chosen); has tells
    // whether run can size a built-in type id.
    SignatureSweepEngine(const QList<USERHEADER> &headers, RunFn run, const std::function<bool(int)> &has,
                         std::function<bool()> aborted);

    // The volume: device sectors [firstSector, endSector) of devicePath, of
    // sectorSize bytes. read answers as ReadDeviceSectors for absolute device
    // sectors; it is asked only for sectors inside the volume. The
    // read-ahead's blocks are read by blockRead when given (so what could not
    // be read is known, NoteUnread), else by read. Forgets what an earlier
    // sweep kept.
    void Open(const QString &devicePath, quint32 sectorSize, quint64 firstSector, quint64 endSector,
              SectorReadFn read, BlockReadFn blockRead = {});
    // Forgets the volume and everything kept for it.
    void Close();
    bool IsOpen() const { return bool(m_read); }

    // A buffer of `bytes` for the sweep's next chunk, which begins at device
    // byte `deviceByte`; valid until the next call. PublishChunk then hands the
    // chunk, `validBytes` of it read, to the recognisers' read-ahead.
    unsigned char *ChunkBuffer(quint64 deviceByte, size_t bytes);
    // The same buffer, not zeroed first: for a caller whose read writes every
    // byte of it (zeros where nothing could be read), as VolumeIo::Read does.
    unsigned char *ChunkBufferToFill(quint64 deviceByte, size_t bytes);
    void PublishChunk(quint64 validBytes);
    // No chunk for the next examinations: the recognisers read through the
    // read-ahead's own blocks.
    void DropChunk();
    // A stretch of device bytes the sweep's own read of a chunk left as zeros.
    void NoteUnread(quint64 deviceByte, quint64 length) { m_state.Cache().NoteUnread(deviceByte, length); }
    // The units of unitBytes to step over after a find at device byte `from`
    // whose size covers `units` of them: all of them, or only up to the end
    // of the first stretch inside them that could not be read
    // (ReadCache::UnitsUpToUnread), so the files behind it are looked at.
    quint64 UnitsUpToUnread(quint64 from, quint64 units, quint64 unitBytes) const
    {
        return m_state.Cache().UnitsUpToUnread(from, units, unitBytes);
    }

    bool IsEmpty() const { return m_index.IsEmpty(); }
    // Whether a file of an enabled type begins at unit (at least 512 bytes),
    // the first bytes of device sector `sector` of the open volume. A
    // user-defined type is sized by grow.
    bool Check(const unsigned char *unit, quint64 sector, const GrowFn &grow, Find *find);

private:
    bool SizeBuiltIn(const USERHEADER &h, quint64 sector, Find *find);

    RunFn m_run;
    std::function<bool()> m_aborted;
    SignatureIndex m_index;
    std::vector<int> m_matches;
    ParserState m_state;
    QString m_path;
    quint32 m_sectorSize = 512;
    quint64 m_endSector = 0;
    SectorReadFn m_read;
    std::shared_ptr<ReadCache::Block> m_chunk;
};
