#pragma once

#include "platform/SectorSource.h"

#include <QHash>
#include <QMutex>

#include <functional>
#include <memory>
#include <sys/types.h>

// Reads files and device nodes with pread through one cached read-only
// descriptor per path (O_RDONLY | O_CLOEXEC). A cached descriptor is checked
// against the path (device and inode) when its file or node was unlinked
// (removed, or replaced by another at the path), when its last check is
// older than RevalidateMs (a link at the path may point elsewhere now), on
// every read of no bytes (the "is it there" probe), and after every read
// that failed or came back short; so a file replaced at the same path, or a
// device node made again, is opened afresh (a short read is then made again
// through the new descriptor). A descriptor whose read failed is dropped.
// A device node is read past the page cache (O_DIRECT, in pieces of at
// most DirectPieceBytes asked one after another): a read through the cache
// that meets a bad sector fails twice (the kernel reads the page, then again
// to report it), and a disk asks the rest of a longer request again from the
// sector that failed; so a bad sector costs the one request that met it.
// Nothing is read ahead of such reads (ReadsStraightFromMedium: the readers
// do it). A device node that refuses O_DIRECT is read through the cache
// without the kernel's read-ahead (POSIX_FADV_RANDOM): a failed read-ahead
// has every page of it asked again, one failed read each; small reads that
// follow one another have the next stretch brought in ahead of them instead
// (POSIX_FADV_WILLNEED), whose failure costs one. What is brought in ahead
// starts at the page after the read (the read asks its own pages) and never
// covers a page a read of the path failed: a read ahead of a bad page would
// fail it once more for nothing.
// A read that comes back short before the end the file or device had when
// it was opened failed there (the kernel gives the pages before a failed
// one): it is not asked again from there, which would only fail the page
// again.
// Holes of a sparse file are not read: their zeros are written without a
// copy from the kernel.
class FileSectorSource : public SectorSource
{
public:
    static constexpr int MaxOpenPaths = 64;
    static constexpr qint64 RevalidateMs = 200;
    // Reads of at least this many bytes from a regular file look for a hole
    // at their start (a sparse image), whose zeros need not be read.
    static constexpr size_t HoleCheckBytes = 64 * 1024;
    // What a device node's small reads that follow one another have read
    // ahead of them where it is read through the cache (the kernel's
    // read-ahead is off for device nodes).
    static constexpr size_t ReadAheadBytes = 128 * 1024;
    // A page of the kernel's cache: the unit of what is brought in ahead.
    static constexpr quint64 ReadAheadPage = 4096;
    // The most a device node is asked at once past the cache.
    static constexpr size_t DirectPieceBytes = 128 * 1024;
    // Pages a read failed that are kept for a path at most (the oldest go).
    static constexpr size_t MostFailedPages = 1024;
    // Milliseconds of a monotonic clock.
    using Clock = std::function<qint64()>;

    FileSectorSource();
    // With a clock of the caller's (tests).
    explicit FileSectorSource(Clock clock);
    ~FileSectorSource() override;

    qint64 ReadAt(const QString &path, quint64 offset, void *buffer, size_t count) override;
    // Where the read fails, the bytes before the first page that failed
    // (through the cache; past it, not told).
    qint64 ReadUpToFailure(const QString &path, quint64 offset, void *buffer, size_t count,
                           quint64 *readWell) override;
    // For a regular file read already (nothing is opened to answer): the
    // kernel's count of the range's pages in its cache (cachestat), or,
    // before that call, which of them a mapping of the file finds there
    // (mincore: for the reader's own files only, the kernel says every page
    // of another's is held).
    quint64 CachedBytes(const QString &path, quint64 offset, size_t count) override;
    // A regular file's data and holes as the file system keeps them
    // (SEEK_DATA, SEEK_HOLE); false for a device node.
    bool FindData(const QString &path, quint64 offset, quint64 *dataStart, quint64 *dataEnd) override;
    // Through a descriptor opened with O_DIRECT and an aligned buffer (the
    // page cache is not asked): kept beside the cached one of a path read
    // through the cache, else one of its own; where the file system refuses
    // O_DIRECT, an ordinary descriptor after its cached pages of the range
    // were dropped (POSIX_FADV_DONTNEED).
    qint64 ReadUncached(const QString &path, quint64 offset, void *buffer, size_t count) override;
    // A device node's logical sector size; 512 for a file.
    quint32 UncachedUnit(const QString &path) override;
    // Files are read through the kernel's page cache; device nodes past it
    // (O_DIRECT), where they take it.
    bool ReadsThroughCache(const QString &path) override;
    bool ReadsStraightFromMedium(const QString &path) override;
    // A device node by its device number, the disk's sequence number and
    // its size; a file by its file system, inode and size.
    bool IdentifyMedium(const QString &path, SourceMedium *medium) override;
    void Forget(const QString &path) override;

    // Number of descriptors kept open now (for tests).
    int OpenCount() const;

private:
    struct Handle;
    struct FailedPages;
    // The descriptor for path; checked against the path first when `check`
    // or when its last check is too old.
    std::shared_ptr<Handle> Acquire(const QString &path, bool check);
    void Drop(const QString &path, const std::shared_ptr<Handle> &handle);
    static void ReadAheadOf(Handle &handle, quint64 offset, size_t count);
    // Whether the cache holds every page of [offset, offset + count) of
    // handle's regular file.
    static bool PagesHeld(Handle &handle, quint64 offset, size_t count);
    // The pages of path that failed a read, shared by its descriptors while
    // the same file or node is at the path.
    std::shared_ptr<FailedPages> FailedPagesOf(const QString &path, dev_t device, ino_t inode);
    // The bytes read through handle: count, fewer at the end, -1 on a
    // failure (*readWell: the bytes before it).
    static qint64 Read(const Handle &handle, quint64 offset, void *buffer, size_t count, quint64 *readWell);
    // handle's file or node opened with O_DIRECT (kept in it from the first
    // call on); below 0 where that cannot be had now.
    static int DirectDescriptor(Handle &handle, const QByteArray &native);
    // A read of the path's node: a device node's past the page cache where
    // it takes O_DIRECT, else through the cache (Read).
    static qint64 ReadNode(Handle &handle, const QString &path, quint64 offset, void *buffer, size_t count,
                           quint64 *readWell);

    Clock m_clock;
    mutable QMutex m_mutex;
    QHash<QString, std::shared_ptr<Handle>> m_handles;
    QHash<QString, std::shared_ptr<FailedPages>> m_failedPages;
};
