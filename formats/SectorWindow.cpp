/*
 * Serves a stretch of the file from the scan's cached block or from the window's own buffer,
 * dropping the previous result first so that a refused load leaves the cursor empty.
 */
#include "formats/SectorWindow.h"

#include <cstring>
#include <new>

namespace {
// No recogniser reads more than this at once.
constexpr quint64 kMaxWindowBytes = quint64(64) << 20;
}

int SectorWindow::Load(quint64 pos, quint64 byteCount)
{
    m_loaded = false;
    m_valid = 0;
    m_cursor = ByteCursor();
    m_hold.reset();
    m_data = nullptr;
    const quint32 ss = m_ctx.sectorSize;
    if (ss == 0 || byteCount == 0 || byteCount > kMaxWindowBytes)
        return -1;
    const quint64 sectors = (byteCount + ss - 1) / ss;
    const quint64 bytes = sectors * ss;
    // With 512-byte sectors, position 700 and 100 bytes give base 512 and one sector, positions
    // 512 to 1023.
    m_base = (pos / ss) * ss;
    if (ReadCache::BlockPtr block = m_ctx.BlockAt(m_base)) {
        const quint64 within = m_ctx.DeviceByte(m_base) - block->Start;
        if (within + bytes <= block->Valid) {
            m_hold = std::move(block);
            m_data = m_hold->Bytes.data() + within;
            m_cursor = ByteCursor(m_data, size_t(bytes));
            m_loaded = true;
            m_valid = qint64(bytes);
            return int(bytes);
        }
    }
    try {
        if (m_buffer.size() < bytes)
            m_buffer.resize(bytes);
    } catch (const std::bad_alloc &) {
        m_buffer.clear();
        return -1;
    }
    // The buffer is reused, so bytes of an earlier load would otherwise show behind a short read.
    std::memset(m_buffer.data(), 0, bytes);
    const int n = m_ctx.ReadSectors(pos / ss, m_buffer.data(), quint32(bytes));
    m_data = m_buffer.data();
    m_cursor = ByteCursor(m_data, size_t(bytes));
    m_loaded = true;
    m_valid = n <= 0 ? 0 : qMin(qint64(n), qint64(bytes));
    // A negative result is an error and says nothing about the device's end.
    if (n >= 0 && quint64(n) < bytes)
        m_end = qMin(m_end, m_base + quint64(n));
    return n;
}
