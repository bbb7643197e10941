/*
 * Searches window by window, carrying on only while each window arrives whole or reaches the
 * limit.
 */
#include "formats/ForwardSearch.h"

#include <cstring>

bool ForwardSearch::Find(quint64 from, quint64 limit, const QByteArray &pattern, quint64 &at)
{
    const quint64 n = quint64(pattern.size());
    // Half a window at most, so a pattern fits even when the window's base lies somewhat before
    // `pos`.
    if (n == 0 || n > kWindowBytes / 2)
        return false;
    quint64 pos = from;
    while (pos < limit && limit - pos >= n) {
        if (m_ctx.Aborted() || m_win.Load(pos, kWindowBytes) <= 0)
            return false;
        // Only the bytes that arrived and lie before the limit are searched.
        const quint64 valid = quint64(m_win.Valid());
        const quint64 first = pos - m_win.Base();
        if (valid <= first)
            return false;
        const quint64 stop = qMin(m_win.Base() + valid, limit);
        const quint64 span = stop - pos;
        if (span < n)
            return false;
        const void *hit = memmem(m_win.Data() + first, size_t(span), pattern.constData(), size_t(n));
        if (hit) {
            at = pos + quint64(static_cast<const uchar *>(hit) - (m_win.Data() + first));
            return true;
        }
        if (stop < m_win.Base() + quint64(m_win.Size()) && stop != limit)
            return false; // the device ended inside this window
        // Backs up so a match across the border is seen whole: with 4 bytes and a stop at 65536,
        // the next search starts at 65533.
        pos = stop - (n - 1);
    }
    return false;
}
