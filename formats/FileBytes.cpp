/*
 * Serves field reads from one held block. At() swaps the block when a position falls outside it,
 * and the other readers go through At(), directly or by way of Get(), which joins pieces across
 * blocks. A returned pointer is good only while its block is held, so the bytes are copied out
 * before the next step.
 */
#include "formats/FileBytes.h"

#include <cstring>

const uchar *FileBytes::At(quint64 pos, quint64 n)
{
    if (n == 0 || pos > ~quint64(0) - n)
        return nullptr;
    if (!m_block || pos < m_first || pos >= m_last) {
        m_block = m_ctx.BlockAt(pos);
        if (!m_block)
            return nullptr;
        const quint64 device = m_ctx.DeviceByte(pos);
        // Unsigned wrap is harmless to the offset below: with the file at device byte 512 of a
        // block starting at 0, position 0 still gives offset 512.
        m_first = pos - (device - m_block->Start);
        m_last = m_first + m_block->Valid;
    }
    if (pos + n > m_last || pos + n > m_ctx.bytesLeft)
        return nullptr;
    return m_block->Bytes.data() + (pos - m_first);
}

bool FileBytes::Get(quint64 pos, void *out, quint64 n)
{
    auto *to = static_cast<uchar *>(out);
    while (n > 0) {
        // Loads the block at `pos`, so that m_last is current for the next line.
        if (!At(pos, 1))
            return false;
        const quint64 take = qMin(n, m_last - pos);
        const uchar *p = At(pos, take);
        // Fails when the piece runs past the range; earlier pieces may already be in `out`.
        if (!p)
            return false;
        std::memcpy(to, p, size_t(take));
        to += take;
        pos += take;
        n -= take;
    }
    return true;
}

QByteArray FileBytes::Bytes(quint64 pos, quint64 n)
{
    if (n > quint64(1) << 24)
        return QByteArray();
    QByteArray out(qsizetype(n), '\0');
    return Get(pos, out.data(), n) ? out : QByteArray();
}

QByteArray FileBytes::UpTo(quint64 pos, quint64 n)
{
    QByteArray out;
    n = qMin<quint64>(n, quint64(1) << 24);
    while (quint64(out.size()) < n && At(pos, 1)) {
        // Clipped to the range as well as the block, so a short tail is returned instead of
        // refused.
        const quint64 take = qMin(n - quint64(out.size()), qMin(m_last, m_ctx.bytesLeft) - pos);
        const uchar *p = At(pos, take);
        if (!p)
            break;
        out.append(reinterpret_cast<const char *>(p), qsizetype(take));
        pos += take;
    }
    return out;
}

bool FileBytes::U16(quint64 pos, bool bigEndian, quint16 &out)
{
    uchar b[2];
    if (!Get(pos, b, 2))
        return false;
    out = bigEndian ? quint16(b[0] << 8 | b[1]) : quint16(b[1] << 8 | b[0]);
    return true;
}

bool FileBytes::U32(quint64 pos, bool bigEndian, quint32 &out)
{
    uchar b[4];
    if (!Get(pos, b, 4))
        return false;
    out = bigEndian ? quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3]
                    : quint32(b[3]) << 24 | quint32(b[2]) << 16 | quint32(b[1]) << 8 | b[0];
    return true;
}

bool FileBytes::Matches(quint64 pos, const char *bytes, quint64 n)
{
    // Patterns over 16 bytes never match.
    uchar buf[16];
    if (n > sizeof buf || !Get(pos, buf, n))
        return false;
    return std::memcmp(buf, bytes, size_t(n)) == 0;
}
