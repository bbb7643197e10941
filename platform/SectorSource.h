#pragma once

#include <QString>
#include <QtGlobal>

#include <cstddef>

// What tells one medium at a path from another put there later: a card
// changed in its reader, a loop device attached to another file, an image
// file replaced or cut to another size.
struct SourceMedium
{
    bool Present = false; // something opens at the path
    quint64 Device = 0;   // a device node's device number; a file's file system's
    quint64 Inode = 0;    // a file's inode; 0 for a device node
    quint64 Sequence = 0; // the disk's sequence number, counted up for each new medium (0: not known)
    quint64 Bytes = 0;    // its size

    bool operator==(const SourceMedium &o) const
    {
        return Present == o.Present && Device == o.Device && Inode == o.Inode && Sequence == o.Sequence
               && Bytes == o.Bytes;
    }
    bool operator!=(const SourceMedium &o) const { return !(*this == o); }
};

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

    // Said by ReadUpToFailure where it cannot tell how far a failed read came.
    static constexpr quint64 FailureNotPlaced = ~quint64(0);

    // As ReadAt; where the read fails (-1), *readWell is told how many bytes
    // from offset came whole before the failure, in buffer (through a page
    // cache: the pages before the first one that failed), so that they need
    // not be asked again; FailureNotPlaced where the source cannot tell.
    virtual qint64 ReadUpToFailure(const QString &path, quint64 offset, void *buffer, size_t count,
                                   quint64 *readWell)
    {
        if (readWell)
            *readWell = FailureNotPlaced;
        return ReadAt(path, offset, buffer, count);
    }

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
    // Results as ReadAt. For the "does the source still answer" probe, for a
    // sector whose read through the cache failed, and for a found file's data
    // (a bad sector there costs one failed read, not the cache's two). Without
    // a way past the cache, an ordinary read.
    virtual qint64 ReadUncached(const QString &path, quint64 offset, void *buffer, size_t count)
    {
        return ReadAt(path, offset, buffer, count);
    }

    // Whether the cache that ReadAt reads path through (ReadsThroughCache)
    // holds every byte of [offset, offset + count) now: count when it does,
    // so that a read of them through it asks nothing of the medium, else 0
    // (also where the source cannot tell). Asks nothing of the medium; only a
    // hint for where to read them (a page may leave the cache meanwhile).
    virtual quint64 CachedBytes(const QString &path, quint64 offset, size_t count)
    {
        Q_UNUSED(path);
        Q_UNUSED(offset);
        Q_UNUSED(count);
        return 0;
    }

    // The fewest bytes a read of path past the cache asks of the medium: a
    // read of less (or of a piece of one such block) asks the whole block,
    // and where one of its bytes is bad, fails whole. A device's logical
    // sector.
    virtual quint32 UncachedUnit(const QString &path)
    {
        Q_UNUSED(path);
        return 512;
    }

    // Whether ReadAt reads path through a cache that ReadUncached goes past,
    // one that fails more than the bytes asked for when a read of it fails
    // (the kernel's page cache fails a whole page for one bad sector): a
    // read that failed is then worth making again past the cache.
    virtual bool ReadsThroughCache(const QString &path)
    {
        Q_UNUSED(path);
        return false;
    }

    // Whether every read of path goes straight to the medium, with nothing
    // read ahead of it and nothing kept (a disk read past the page cache):
    // its readers then read ahead of small reads that follow one another
    // themselves. Such a path is not read through a cache (ReadsThroughCache).
    virtual bool ReadsStraightFromMedium(const QString &path)
    {
        Q_UNUSED(path);
        return false;
    }

    // The medium at path now (*medium; Present false when nothing opens
    // there). False when the source cannot tell one medium from another.
    // Opens the path afresh: for the rare moments that ask (a judgement of
    // the source, the start of a piece of work).
    virtual bool IdentifyMedium(const QString &path, SourceMedium *medium)
    {
        Q_UNUSED(path);
        Q_UNUSED(medium);
        return false;
    }

    // Drops whatever is kept open for path; every path when path is empty.
    virtual void Forget(const QString &path) { Q_UNUSED(path); }
};
