#pragma once

#include <QString>
#include <QtGlobal>

#include <cstddef>

// The one gate through which every byte of a device or image file is read.
// The Linux backend reads files and device nodes; tests put a fake in its
// place (ScopedSectorSource) to serve images from memory and to make chosen
// sectors unreadable. Implementations are thread-safe.
class SectorSource
{
public:
    virtual ~SectorSource() = default;

    // Reads count bytes from byte offset of path into buffer. Returns the
    // number of bytes read: count, fewer at the end of the device or file, 0
    // at or past its end; -1 when the path cannot be opened (buffer untouched)
    // or a read fails. A read of 0 bytes only opens the path: 0 when it is
    // there, -1 when it is gone (a pulled card, a removed node). Never opens
    // anything for writing.
    virtual qint64 ReadAt(const QString &path, quint64 offset, void *buffer, size_t count) = 0;

    // The next stretch of path that may hold other bytes than zeros, from
    // offset on: its first byte (*dataStart, at or after offset) and its end
    // (*dataEnd); every byte from offset up to *dataStart reads as a zero.
    // Both are ~0 when nothing from offset to the end does. False when the
    // source cannot tell (a device node, a read that failed): then any byte
    // may be data. Only a hint for skipping zeros: reads are unchanged.
    virtual bool FindData(const QString &path, quint64 offset, quint64 *dataStart, quint64 *dataEnd)
    {
        Q_UNUSED(path);
        Q_UNUSED(offset);
        Q_UNUSED(dataStart);
        Q_UNUSED(dataEnd);
        return false;
    }

    // Reads count bytes at offset of path past every cache: the answer comes
    // from the device or file itself, never from pages kept in memory (a
    // source whose device stopped responding can still answer cached reads).
    // Results as ReadAt. For the "does the source still answer" probe, made
    // rarely: each call may open the path afresh. Without a way past the
    // cache, an ordinary read.
    virtual qint64 ReadUncached(const QString &path, quint64 offset, void *buffer, size_t count)
    {
        return ReadAt(path, offset, buffer, count);
    }

    // Drops whatever is kept open for path; every path when path is empty.
    virtual void Forget(const QString &path) { Q_UNUSED(path); }
};
