#pragma once

#include "device/ByteCursor.h"
#include "formats/ParserContext.h"

#include <QtGlobal>

#include <vector>

// A window of whole sectors of the found file, addressed by byte positions
// counted from the file's first byte. Load reads the sectors that hold a
// position, and the cursor reads fields at file positions through Offset().
// Where the scan's read-ahead holds them all in one block, the window reads
// them there without a copy; otherwise into a zero-filled buffer of its own
// (so bytes that did not arrive read as zero). Keep windows small (a few
// sectors): a search over a stretch of the file is ParserContext::Find.
class SectorWindow
{
public:
    explicit SectorWindow(const ParserContext &ctx) : m_ctx(ctx) {}

    // Reads `byteCount` bytes, rounded up to whole sectors, from the sector
    // holding file position `pos`. Returns the read's result (bytes read, 0 at
    // the end, -1 on error); -1 as well when the buffer cannot be had or the
    // count is out of range.
    int Load(quint64 pos, quint64 byteCount);

    // File position of the buffer's first byte.
    quint64 Base() const { return m_base; }
    // Place of a file position in the buffer (negative or past the end when
    // the buffer does not hold it).
    qint64 Offset(quint64 pos) const
    {
        return pos < m_base ? -1 : (pos - m_base > quint64(m_cursor.Size()) ? qint64(m_cursor.Size()) + 1
                                                                             : qint64(pos - m_base));
    }
    // True when the buffer holds the `need` bytes at file position `pos`.
    bool Holds(quint64 pos, qint64 need) const { return m_loaded && m_cursor.Has(Offset(pos), need); }
    const ByteCursor &Cursor() const { return m_cursor; }
    const uchar *Data() const { return m_data; }
    qint64 Size() const { return qint64(m_cursor.Size()); }
    quint32 SectorSize() const { return m_ctx.sectorSize; }
    // Bytes of the buffer that the last read delivered (0 after a failed one).
    qint64 Valid() const { return m_valid; }
    // File position where the device ends, as far as the loads so far have
    // shown (a load that came back short); ~0 while none has.
    quint64 KnownEnd() const { return m_end; }

private:
    const ParserContext &m_ctx;
    std::vector<uchar> m_buffer;
    ReadCache::BlockPtr m_hold; // the read-ahead block read in place
    const uchar *m_data = nullptr;
    ByteCursor m_cursor;
    quint64 m_base = 0;
    qint64 m_valid = 0;
    quint64 m_end = ~quint64(0);
    bool m_loaded = false;
};
