#pragma once

#include "formats/ParserContext.h"

#include <QByteArray>
#include <QtGlobal>

// Reads single fields of the found file at file positions straight from the
// scan's read-ahead, keeping the block in hand: the reader for walks that
// step through a file a few bytes at a time (chunks, sub-blocks, segments).
// Every read fails closed: false (or the fallback) where the bytes are not
// all there (past BytesLeft(), past the device's end, an unreadable stretch).
class FileBytes
{
public:
    explicit FileBytes(const ParserContext &ctx) : m_ctx(ctx) {}

    // The `n` bytes at `pos` when they lie in one block, else null.
    const uchar *At(quint64 pos, quint64 n);
    // Copies the `n` bytes at `pos` (across blocks); false when not all are there.
    bool Get(quint64 pos, void *out, quint64 n);
    QByteArray Bytes(quint64 pos, quint64 n);
    // The bytes from `pos` on, at most `n` (at most 16 MiB): as many as can
    // be read before the end of the range, the device or a failed stretch.
    QByteArray UpTo(quint64 pos, quint64 n);

    bool U8(quint64 pos, quint8 &out) { return Get(pos, &out, 1); }
    bool U16(quint64 pos, bool bigEndian, quint16 &out);
    bool U32(quint64 pos, bool bigEndian, quint32 &out);
    quint32 U32Or(quint64 pos, bool bigEndian, quint32 fallback = 0)
    {
        U32(pos, bigEndian, fallback);
        return fallback;
    }
    bool Matches(quint64 pos, const char *bytes, quint64 n);

private:
    const ParserContext &m_ctx;
    ReadCache::BlockPtr m_block;
    quint64 m_first = 0; // file positions the block holds: [m_first, m_last)
    quint64 m_last = 0;
};
