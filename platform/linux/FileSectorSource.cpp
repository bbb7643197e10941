#include "platform/linux/FileSectorSource.h"

#include <QFile>
#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <vector>

// The pages of one file or node at a path that failed a read through the
// cache or past it, sorted; read-ahead leaves them out.
struct FileSectorSource::FailedPages
{
    FailedPages(dev_t d, ino_t i) : device(d), inode(i) {}
    const dev_t device;
    const ino_t inode;
    std::atomic<bool> any{false};
    QMutex mutex; // guards pages
    std::vector<quint64> pages;

    void Add(quint64 at)
    {
        const quint64 page = at / ReadAheadPage * ReadAheadPage;
        QMutexLocker lock(&mutex);
        const auto it = std::lower_bound(pages.begin(), pages.end(), page);
        if (it != pages.end() && *it == page)
            return;
        if (pages.size() >= MostFailedPages)
            pages.erase(pages.begin()); // a read-ahead over it costs a failed read, nothing more
        pages.insert(std::lower_bound(pages.begin(), pages.end(), page), page);
        any.store(true, std::memory_order_relaxed);
    }
    // [*from, *to) cut so that it holds no failed page: the part before the
    // first one (onwards) or after the last one (backwards).
    void Cut(quint64 *from, quint64 *to, bool onwards)
    {
        if (!any.load(std::memory_order_relaxed))
            return;
        QMutexLocker lock(&mutex);
        auto first = std::lower_bound(pages.begin(), pages.end(), *from);
        if (first == pages.end() || *first >= *to)
            return;
        if (onwards) {
            *to = *first;
        } else {
            const auto last = std::lower_bound(first, pages.end(), *to) - 1;
            *from = *last + ReadAheadPage;
        }
    }
};

struct FileSectorSource::Handle
{
    explicit Handle(int descriptor) : fd(descriptor) {}
    ~Handle()
    {
        if (mapped)
            ::munmap(mapped, size_t(mappedBytes));
        if (fd >= 0)
            ::close(fd);
        const int direct = directFd.load(std::memory_order_relaxed);
        if (direct >= 0)
            ::close(direct);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    int fd = -1;
    // The same file or node opened with O_DIRECT at its first read past the
    // cache, kept as long as fd (a removable disk's open asks the reader for
    // its medium: once a read of a found file's data would be too often).
    // NoDirect: not opened yet; DirectRefused: O_DIRECT is not taken there.
    static constexpr int NoDirect = -1;
    static constexpr int DirectRefused = -2;
    std::atomic<int> directFd{NoDirect};
    dev_t device = 0;
    ino_t inode = 0;
    bool regular = false; // a regular file, which may have holes
    quint64 bytes = 0;    // its size when opened (0: not known)
    std::atomic<qint64> checkedAt{0}; // clock time of the last check against the path
    bool blockDevice = false; // a device node: read without the kernel's read-ahead
    quint32 logicalSector = 512; // a device node's smallest read past the cache
    // Where the last reads through it ended, one for each of a few streams
    // of reads that follow one another (a walk's folders, the first
    // clusters of their files); the next to be taken over.
    static constexpr int Streams = 4;
    std::atomic<quint64> readEnd[Streams] = {};
    std::atomic<quint64> readStart[Streams] = {}; // where the stream's last read began
    std::atomic<quint64> broughtTo[Streams] = {};  // how far read-ahead was asked of it, that way
    std::atomic<unsigned> nextStream{0};
    std::shared_ptr<FailedPages> failedPages;
    // A regular file mapped (never touched) to ask which of its pages the
    // cache holds, where the kernel cannot be asked otherwise; made at the
    // first question. ownFile: the kernel tells the truth of its pages (a
    // file that is not the reader's own reads as held whole).
    QMutex mapMutex;
    bool ownFile = false;
    void *mapped = nullptr;
    quint64 mappedBytes = 0;
};

namespace {

bool SameFile(const struct stat &st, dev_t device, ino_t inode)
{
    return st.st_dev == device && st.st_ino == inode;
}

qint64 MonotonicMs()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

FileSectorSource::FileSectorSource() : FileSectorSource(Clock(MonotonicMs)) {}

FileSectorSource::FileSectorSource(Clock clock) : m_clock(clock ? std::move(clock) : Clock(MonotonicMs)) {}

FileSectorSource::~FileSectorSource() = default;

std::shared_ptr<FileSectorSource::Handle> FileSectorSource::Acquire(const QString &path, bool check)
{
    const qint64 now = m_clock();
    if (!check) {
        std::shared_ptr<Handle> cached;
        {
            QMutexLocker lock(&m_mutex);
            const auto it = m_handles.constFind(path);
            if (it != m_handles.cend()) {
                const qint64 checkedAt = (*it)->checkedAt.load(std::memory_order_relaxed);
                if (now >= checkedAt && now - checkedAt < RevalidateMs)
                    cached = *it;
            }
        }
        // A file or node removed, or replaced by another (its own one
        // unlinked), shows at once in its link count: no path to look up.
        struct stat own;
        if (cached && ::fstat(cached->fd, &own) == 0 && own.st_nlink > 0)
            return cached;
    }
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    const bool exists = ::stat(native.constData(), &st) == 0;
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_handles.find(path);
        if (it != m_handles.end()) {
            if (exists && SameFile(st, (*it)->device, (*it)->inode)) {
                (*it)->checkedAt.store(now, std::memory_order_relaxed);
                return *it;
            }
            m_handles.erase(it);
        }
    }
    if (!exists)
        return nullptr;
    int fd;
    do {
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return nullptr;
    auto handle = std::make_shared<Handle>(fd);
    struct stat opened;
    if (::fstat(fd, &opened) != 0)
        return nullptr;
    handle->device = opened.st_dev;
    handle->inode = opened.st_ino;
    handle->regular = S_ISREG(opened.st_mode);
    if (handle->regular) {
        handle->bytes = quint64(qMax<off_t>(opened.st_size, 0));
        handle->ownFile = ::geteuid() == 0 || opened.st_uid == ::geteuid();
    } else if (S_ISBLK(opened.st_mode)) {
        quint64 bytes = 0;
        if (::ioctl(fd, BLKGETSIZE64, &bytes) == 0)
            handle->bytes = bytes;
        // No read-ahead past what is asked: where a read-ahead fails (a bad
        // sector, a medium that died), the kernel asks every page of it
        // again one by one, and a failing medium may take a second or more
        // for each (a read of 1 MiB then costs some 260 failed reads). The
        // readers ask for what they need in large requests.
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
        handle->blockDevice = true;
        int logical = 0;
        if (::ioctl(fd, BLKSSZGET, &logical) == 0 && logical >= 512 && logical <= 65536)
            handle->logicalSector = quint32(logical);
    }
    handle->checkedAt.store(now, std::memory_order_relaxed);

    QMutexLocker lock(&m_mutex);
    if (m_handles.size() >= MaxOpenPaths)
        m_handles.clear(); // readers still holding a handle keep it open until they finish
    m_handles.insert(path, handle);
    handle->failedPages = FailedPagesOf(path, handle->device, handle->inode);
    return handle;
}

std::shared_ptr<FileSectorSource::FailedPages> FileSectorSource::FailedPagesOf(const QString &path, dev_t device,
                                                                              ino_t inode)
{
    // Called with m_mutex held.
    std::shared_ptr<FailedPages> &known = m_failedPages[path];
    if (!known || known->device != device || known->inode != inode) {
        if (!known && m_failedPages.size() > MaxOpenPaths) {
            m_failedPages.clear();
            return m_failedPages[path] = std::make_shared<FailedPages>(device, inode);
        }
        known = std::make_shared<FailedPages>(device, inode);
    }
    return known;
}

void FileSectorSource::Drop(const QString &path, const std::shared_ptr<Handle> &handle)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_handles.find(path);
    if (it != m_handles.end() && *it == handle)
        m_handles.erase(it);
}

qint64 FileSectorSource::Read(const Handle &handle, quint64 offset, void *buffer, size_t count, quint64 *readWell)
{
    char *out = static_cast<char *>(buffer);
    size_t done = 0;
    *readWell = 0;
    if (handle.regular && count >= HoleCheckBytes && offset <= quint64(LLONG_MAX)) {
        // A hole of a sparse image file reads as zeros: they are written
        // here instead of copied out of the kernel. Only a hole at the start
        // of the range is looked for; reads go on from the data after it.
        const off_t data = ::lseek(handle.fd, off_t(offset), SEEK_DATA);
        if (data < 0 && errno == ENXIO) {
            // No data from offset to the file's end (or offset is past it).
            struct stat st;
            if (::fstat(handle.fd, &st) == 0) {
                const quint64 size = quint64(qMax<off_t>(st.st_size, 0));
                const size_t zeros = offset >= size ? 0 : size_t(qMin<quint64>(count, size - offset));
                std::memset(out, 0, zeros);
                return qint64(zeros);
            }
        } else if (data > off_t(offset)) {
            done = size_t(qMin<quint64>(count, quint64(data) - offset));
            std::memset(out, 0, done);
        }
    }
    while (done < count) {
        const quint64 at = offset + done;
        if (at > quint64(LLONG_MAX))
            break;
        const ssize_t n = ::pread(handle.fd, out + done, count - done, off_t(at));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *readWell = done;
            return -1;
        }
        if (n == 0)
            break; // end of the file or device
        done += size_t(n);
        if (done < count && handle.bytes != 0 && offset + done < handle.bytes) {
            // Short before the end: the kernel gave the pages before one
            // that failed. Asked again from there, it would fail that page
            // again (and through a page cache, read it twice to do so).
            *readWell = done;
            return -1;
        }
    }
    return qint64(done);
}

void FileSectorSource::ReadAheadOf(Handle &handle, quint64 offset, size_t count)
{
    if (!handle.blockDevice)
        return;
    const quint64 end = offset + count;
    if (count >= ReadAheadBytes || end > quint64(LLONG_MAX) - ReadAheadBytes)
        return;
    // Small reads that follow one another (a walk's structures, the first
    // cluster of each file in turn, onwards or backwards) have the next
    // stretch brought in ahead of them, as the kernel's read-ahead would: a
    // stretch that fails there costs one failed read, not one for each of
    // its pages.
    // Files saved from the last to the first follow one another backwards.
    for (int k = 0; k < Handle::Streams; ++k) {
        const quint64 last = handle.readEnd[k].load(std::memory_order_relaxed);
        const quint64 first = handle.readStart[k].load(std::memory_order_relaxed);
        const bool onwards = offset >= last && offset - last <= ReadAheadBytes;
        const bool backwards = !onwards && end <= first && first - end <= ReadAheadBytes;
        if (!onwards && !backwards)
            continue;
        handle.readEnd[k].store(end, std::memory_order_relaxed);
        handle.readStart[k].store(offset, std::memory_order_relaxed);
        // A whole stretch at a time, once the reads come within half of one
        // of the edge of what was brought in (the kernel reads only pages
        // it does not hold: a stretch asked again page by page would be
        // read a page at a time).
        const quint64 edge = handle.broughtTo[k].load(std::memory_order_relaxed);
        if (onwards) {
            if (edge > end && edge - end > ReadAheadBytes / 2)
                return;
            // From the page after the read's own: the read asks its pages.
            const quint64 from = (qMax(edge, end) + ReadAheadPage - 1) / ReadAheadPage * ReadAheadPage;
            handle.broughtTo[k].store(from + ReadAheadBytes, std::memory_order_relaxed);
            quint64 first = from;
            quint64 last = from + ReadAheadBytes;
            if (handle.failedPages)
                handle.failedPages->Cut(&first, &last, true);
            if (last > first)
                ::posix_fadvise(handle.fd, off_t(first), off_t(last - first), POSIX_FADV_WILLNEED);
        } else {
            if (edge < offset && offset - edge > ReadAheadBytes / 2)
                return;
            const quint64 to = qMin(edge == 0 ? offset : edge, offset) / ReadAheadPage * ReadAheadPage;
            const quint64 from = to > ReadAheadBytes ? to - ReadAheadBytes : 0;
            handle.broughtTo[k].store(from, std::memory_order_relaxed);
            quint64 first = from;
            quint64 last = to;
            if (handle.failedPages)
                handle.failedPages->Cut(&first, &last, false);
            if (last > first)
                ::posix_fadvise(handle.fd, off_t(first), off_t(last - first), POSIX_FADV_WILLNEED);
        }
        return;
    }
    // A stream of its own, in place of the one taken over longest ago.
    const unsigned k = handle.nextStream.fetch_add(1, std::memory_order_relaxed) % Handle::Streams;
    handle.readEnd[k].store(end, std::memory_order_relaxed);
    handle.readStart[k].store(offset, std::memory_order_relaxed);
    handle.broughtTo[k].store(0, std::memory_order_relaxed);
}

qint64 FileSectorSource::ReadAt(const QString &path, quint64 offset, void *buffer, size_t count)
{
    quint64 readWell = 0;
    return ReadUpToFailure(path, offset, buffer, count, &readWell);
}

qint64 FileSectorSource::ReadUpToFailure(const QString &path, quint64 offset, void *buffer, size_t count,
                                         quint64 *readWell)
{
    quint64 well = 0;
    quint64 &told = readWell ? *readWell : well;
    told = 0;
    // A read of no bytes asks whether the path is there now: always checked.
    std::shared_ptr<Handle> handle = Acquire(path, count == 0);
    if (!handle)
        return -1;
    if (count == 0 || offset > quint64(LLONG_MAX))
        return 0;
    qint64 n = ReadNode(*handle, path, offset, buffer, count, &told);
    if (n >= 0 && size_t(n) == count)
        return n;
    // A failed or short read may come from a node replaced since the last
    // check: check now, and read again through a new descriptor if so.
    std::shared_ptr<Handle> fresh = Acquire(path, true);
    if (!fresh) {
        Drop(path, handle);
        told = 0;
        return -1;
    }
    if (fresh != handle) {
        handle = std::move(fresh);
        n = ReadNode(*handle, path, offset, buffer, count, &told);
    }
    if (n < 0) {
        if (handle->failedPages && told != FailureNotPlaced)
            handle->failedPages->Add(offset + told);
        Drop(path, handle);
    }
    return n;
}

quint64 FileSectorSource::CachedBytes(const QString &path, quint64 offset, size_t count)
{
    std::shared_ptr<Handle> handle;
    {
        // Only a file read already: nothing is opened to answer.
        QMutexLocker lock(&m_mutex);
        handle = m_handles.value(path);
    }
    if (!handle || !handle->regular || count == 0 || offset >= handle->bytes || count > handle->bytes - offset)
        return 0;
    return PagesHeld(*handle, offset, count) ? count : 0;
}

bool FileSectorSource::PagesHeld(Handle &handle, quint64 offset, size_t count)
{
    const quint64 page = quint64(::sysconf(_SC_PAGESIZE));
    const quint64 first = offset / page * page;
    const quint64 pages = (offset + count - first + page - 1) / page;
#ifndef __NR_cachestat
#define __NR_cachestat 451 // the same number on every architecture
#endif
    struct
    {
        quint64 off;
        quint64 len;
    } range{first, pages * page};
    struct
    {
        quint64 cache, dirty, writeback, evicted, recentlyEvicted;
    } stat{};
    if (::syscall(__NR_cachestat, handle.fd, &range, &stat, 0) == 0)
        return stat.cache >= pages;
    if (errno != ENOSYS || !handle.ownFile)
        return false;
    // A kernel before cachestat: mincore of the file mapped.
    QMutexLocker lock(&handle.mapMutex);
    if (!handle.mapped) {
        void *mapped = ::mmap(nullptr, size_t(handle.bytes), PROT_READ, MAP_SHARED, handle.fd, 0);
        if (mapped == MAP_FAILED)
            return false;
        handle.mapped = mapped;
        handle.mappedBytes = handle.bytes;
    }
    if (first + pages * page > (handle.mappedBytes + page - 1) / page * page)
        return false;
    std::vector<unsigned char> held(static_cast<size_t>(pages));
    if (::mincore(static_cast<char *>(handle.mapped) + first, size_t(pages * page), held.data()) != 0)
        return false;
    return std::all_of(held.begin(), held.end(), [](unsigned char p) { return (p & 1) != 0; });
}

bool FileSectorSource::FindData(const QString &path, quint64 offset, quint64 *dataStart, quint64 *dataEnd)
{
    if (!dataStart || !dataEnd || offset > quint64(LLONG_MAX))
        return false;
    const std::shared_ptr<Handle> handle = Acquire(path, false);
    if (!handle || !handle->regular)
        return false;
    const off_t data = ::lseek(handle->fd, off_t(offset), SEEK_DATA);
    if (data < 0) {
        if (errno != ENXIO)
            return false;
        // No data from offset to the file's end (or offset is past it).
        *dataStart = *dataEnd = ~quint64(0);
        return true;
    }
    const off_t hole = ::lseek(handle->fd, data, SEEK_HOLE);
    if (hole < data)
        return false;
    *dataStart = qMax<quint64>(quint64(data), offset);
    *dataEnd = hole > data ? quint64(hole) : *dataStart + 1;
    return true;
}

namespace {

// Alignment of O_DIRECT buffers, and the largest of offsets and lengths: a
// memory page, which every logical block size up to it divides. A device
// node is read in its own logical blocks, so that a read of one sector
// touches no other; a regular file in 512-byte ones where its file system
// takes them (a medium served through FUSE: a sector beside a bad one then
// reads), else in pages.
constexpr size_t DirectAlign = 4096;
constexpr size_t SmallestDirectUnit = 512;

size_t DirectUnit(int fd)
{
    struct stat st;
    int logical = 0;
    if (::fstat(fd, &st) == 0 && S_ISBLK(st.st_mode) && ::ioctl(fd, BLKSSZGET, &logical) == 0 && logical >= 512
        && size_t(logical) <= DirectAlign && DirectAlign % size_t(logical) == 0)
        return size_t(logical);
    return SmallestDirectUnit;
}

// The unit a descriptor of a node whose logical sector is `logical` reads
// in past the cache (DirectUnit, without asking the descriptor).
size_t DirectUnitOf(bool blockDevice, quint32 logical)
{
    return blockDevice && logical <= DirectAlign && DirectAlign % logical == 0 ? logical : SmallestDirectUnit;
}

// Windows of direct reads up to this size are kept by each thread.
constexpr size_t MostKeptWindowBytes = size_t(4) << 20;

struct FreeBytes
{
    void operator()(char *bytes) const { ::free(bytes); }
};

// An aligned window of at least `bytes` for a direct read: the one this
// thread keeps from one read to the next (made and let go for every read,
// each cost a mapping of its own, and its letting go a flush of every
// processor's page tables: a third of the time of a disk's walk), or, past
// MostKeptWindowBytes, one of its own in *own. Null when none can be had.
char *DirectWindow(size_t bytes, std::unique_ptr<char, FreeBytes> *own)
{
    thread_local std::unique_ptr<char, FreeBytes> kept;
    thread_local size_t keptBytes = 0;
    std::unique_ptr<char, FreeBytes> &window = bytes <= MostKeptWindowBytes ? kept : *own;
    if (&window == own || keptBytes < bytes) {
        void *made = nullptr;
        if (::posix_memalign(&made, DirectAlign, bytes) != 0)
            return nullptr;
        window.reset(static_cast<char *>(made));
        if (&window == &kept)
            keptBytes = bytes;
    }
    return window.get();
}

struct Descriptor
{
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int fd;
};

int OpenReadOnly(const QByteArray &native, int extraFlags)
{
    int fd;
    do {
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | extraFlags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// pread until count bytes, the end, or a failure (-1 with errno kept).
qint64 ReadFully(int fd, quint64 offset, char *out, size_t count)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, out + done, count - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += size_t(n);
    }
    return qint64(done);
}

// span bytes at first (both aligned to unit) read into window with
// O_DIRECT: the bytes up to the end, -1 on a failure (errno kept).
qint64 ReadAligned(int fd, quint64 first, char *window, size_t span, size_t unit)
{
    qint64 n = 0;
    while (quint64(n) < span) {
        const ssize_t got = ::pread(fd, window + n, span - size_t(n), off_t(first) + n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        n += got;
        if (got == 0 || got % qint64(unit) != 0)
            break; // the end: a read from there would be unaligned
    }
    return n;
}

// count bytes at offset read with O_DIRECT in blocks of unit: into buffer
// itself where it and the range are aligned, else through a window; -2 when
// the descriptor or the kernel refuses direct reads of it so.
qint64 ReadDirectIn(int fd, quint64 offset, void *buffer, size_t count, size_t unit)
{
    const quint64 first = offset / unit * unit;
    const quint64 span = (offset - first + count + unit - 1) / unit * unit;
    if (span > (quint64(1) << 30))
        return -2;
    const bool inPlace = first == offset && span == count && quintptr(buffer) % DirectAlign == 0;
    std::unique_ptr<char, FreeBytes> own;
    char *window = inPlace ? static_cast<char *>(buffer) : DirectWindow(size_t(span), &own);
    if (!window)
        return -2;
    qint64 n = ReadAligned(fd, first, window, size_t(span), unit);
    if (n < 0 && errno == EINVAL)
        return -2; // an alignment the device does not take
    if (n < 0 || inPlace)
        return n < 0 ? n : qint64(qMin<quint64>(quint64(n), count));
    const quint64 skip = offset - first;
    n = quint64(n) > skip ? qint64(qMin<quint64>(quint64(n) - skip, count)) : 0;
    std::memcpy(buffer, window + skip, size_t(n));
    return n;
}

// count bytes at offset read with O_DIRECT, in the smallest window the
// descriptor takes (its unit: 0 where it is not known); -2 when it takes none.
qint64 ReadDirect(int fd, quint64 offset, void *buffer, size_t count, size_t unit = 0)
{
    if (unit == 0)
        unit = DirectUnit(fd);
    const qint64 n = ReadDirectIn(fd, offset, buffer, count, unit);
    if (n != -2 || unit == DirectAlign)
        return n;
    return ReadDirectIn(fd, offset, buffer, count, DirectAlign);
}

// As ReadDirect, in pieces of at most `piece` bytes asked one after another:
// a loop device asks the rest of a request again from a piece that failed,
// so a bad sector in a longer request would fail twice.
qint64 ReadDirectInPieces(int fd, quint64 offset, void *buffer, size_t count, size_t piece, size_t unit)
{
    char *out = static_cast<char *>(buffer);
    size_t done = 0;
    while (done < count) {
        const size_t ask = qMin(count - done, piece);
        const qint64 n = ReadDirect(fd, offset + done, out + done, ask, unit);
        if (n < 0)
            return n == -2 && done > 0 ? -1 : n;
        done += size_t(n);
        if (size_t(n) < ask)
            break; // the end of the device
    }
    return qint64(done);
}

} // namespace

qint64 FileSectorSource::ReadUncached(const QString &path, quint64 offset, void *buffer, size_t count)
{
    if (offset > quint64(LLONG_MAX) - (quint64(1) << 31) || count > (size_t(1) << 29) || (!buffer && count))
        return -1;
    const QByteArray native = QFile::encodeName(path);
    bool refused = false; // the file system is known to refuse O_DIRECT
    if (count > 0) {
        // A path read through the cache already has its direct descriptor
        // kept beside the cached one; a path never read is not held open.
        bool known = false;
        {
            QMutexLocker lock(&m_mutex);
            known = m_handles.contains(path);
        }
        const std::shared_ptr<Handle> handle = known ? Acquire(path, false) : nullptr;
        const int direct = handle ? DirectDescriptor(*handle, native) : Handle::NoDirect;
        if (direct >= 0) {
            const qint64 n = ReadDirect(direct, offset, buffer, count,
                                        DirectUnitOf(handle->blockDevice, handle->logicalSector));
            if (n == -1 && handle->failedPages)
                handle->failedPages->Add(offset); // a read ahead of it through the cache would fail it again
            if (n != -2)
                return n;
        }
        refused = direct == Handle::DirectRefused && handle->directFd.load() == Handle::DirectRefused;
    }
    if (!refused) {
        const Descriptor direct(OpenReadOnly(native, O_DIRECT));
        if (direct.fd >= 0) {
            if (count == 0)
                return 0;
            const qint64 n = ReadDirect(direct.fd, offset, buffer, count);
            struct stat st;
            if (n == -1 && ::fstat(direct.fd, &st) == 0) {
                std::shared_ptr<FailedPages> failed;
                {
                    QMutexLocker lock(&m_mutex);
                    failed = FailedPagesOf(path, st.st_dev, st.st_ino);
                }
                failed->Add(offset); // a read ahead of it through the cache would fail it again
            }
            if (n != -2)
                return n;
        } else if (errno != EINVAL) {
            return -1; // gone, or not to be opened at all
        }
    }
    // O_DIRECT refused (tmpfs, some FUSE mounts): drop the range's cached
    // pages, then read.
    const Descriptor plain(OpenReadOnly(native, 0));
    if (plain.fd < 0)
        return -1;
    if (count == 0)
        return 0;
    ::posix_fadvise(plain.fd, off_t(offset), off_t(count), POSIX_FADV_DONTNEED);
    return ReadFully(plain.fd, offset, static_cast<char *>(buffer), count);
}

qint64 FileSectorSource::ReadNode(Handle &handle, const QString &path, quint64 offset, void *buffer, size_t count,
                                  quint64 *readWell)
{
    if (handle.blockDevice) {
        // A disk is read past the page cache: a bad sector then costs the
        // one read that met it, where through the cache the kernel reads
        // the page that failed and once more to report it. The direct
        // descriptor is opened at the first read.
        int direct = handle.directFd.load(std::memory_order_acquire);
        if (direct == Handle::NoDirect)
            direct = DirectDescriptor(handle, QFile::encodeName(path));
        if (direct >= 0) {
            const qint64 n = ReadDirectInPieces(direct, offset, buffer, count, DirectPieceBytes,
                                                DirectUnitOf(true, handle.logicalSector));
            if (n != -2) {
                // Which of its sectors failed is not told.
                *readWell = n < 0 ? FailureNotPlaced : 0;
                return n;
            }
        }
    }
    ReadAheadOf(handle, offset, count);
    return Read(handle, offset, buffer, count, readWell);
}

int FileSectorSource::DirectDescriptor(Handle &handle, const QByteArray &native)
{
    const int known = handle.directFd.load(std::memory_order_acquire);
    if (known != Handle::NoDirect)
        return known;
    const int opened = OpenReadOnly(native, O_DIRECT);
    if (opened < 0 && errno == EINVAL) {
        int expected = Handle::NoDirect;
        handle.directFd.compare_exchange_strong(expected, Handle::DirectRefused, std::memory_order_acq_rel);
        return Handle::DirectRefused;
    }
    struct stat st;
    if (opened < 0 || ::fstat(opened, &st) != 0 || !SameFile(st, handle.device, handle.inode)) {
        // Refused, or another file at the path now: read afresh this once.
        if (opened >= 0)
            ::close(opened);
        return Handle::DirectRefused;
    }
    int expected = Handle::NoDirect;
    if (handle.directFd.compare_exchange_strong(expected, opened, std::memory_order_acq_rel))
        return opened;
    ::close(opened); // another thread opened it first
    return expected;
}

quint32 FileSectorSource::UncachedUnit(const QString &path)
{
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_handles.constFind(path);
        if (it != m_handles.cend())
            return (*it)->logicalSector;
    }
    // Not read yet: asked of a descriptor of its own, kept no longer (a
    // reader made for a path must not hold its device open).
    const Descriptor opened(OpenReadOnly(QFile::encodeName(path), 0));
    struct stat st;
    int logical = 0;
    if (opened.fd >= 0 && ::fstat(opened.fd, &st) == 0 && S_ISBLK(st.st_mode)
        && ::ioctl(opened.fd, BLKSSZGET, &logical) == 0 && logical >= 512 && logical <= 65536)
        return quint32(logical);
    return 512;
}

bool FileSectorSource::ReadsThroughCache(const QString &path)
{
    return !ReadsStraightFromMedium(path);
}

bool FileSectorSource::ReadsStraightFromMedium(const QString &path)
{
    // A device node, unless it refused O_DIRECT.
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_handles.constFind(path);
        if (it != m_handles.cend())
            return (*it)->blockDevice && (*it)->directFd.load(std::memory_order_acquire) != Handle::DirectRefused;
    }
    // Not read yet: asked of a descriptor of its own, kept no longer.
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::stat(native.constData(), &st) != 0 || !S_ISBLK(st.st_mode))
        return false;
    const Descriptor direct(OpenReadOnly(native, O_DIRECT));
    return direct.fd >= 0;
}

bool FileSectorSource::IdentifyMedium(const QString &path, SourceMedium *medium)
{
    if (!medium)
        return false;
    *medium = SourceMedium();
    // Opened afresh: a removable disk's open looks for a changed medium.
    const Descriptor opened(OpenReadOnly(QFile::encodeName(path), 0));
    struct stat st;
    if (opened.fd < 0 || ::fstat(opened.fd, &st) != 0)
        return true; // nothing there now
    medium->Present = true;
    if (S_ISREG(st.st_mode)) {
        medium->Device = quint64(st.st_dev);
        medium->Inode = quint64(st.st_ino);
        medium->Bytes = quint64(qMax<off_t>(st.st_size, 0));
        return true;
    }
    medium->Device = quint64(st.st_rdev);
    if (S_ISBLK(st.st_mode)) {
        quint64 bytes = 0;
        if (::ioctl(opened.fd, BLKGETSIZE64, &bytes) == 0)
            medium->Bytes = bytes;
#ifdef BLKGETDISKSEQ
        __u64 sequence = 0;
        if (::ioctl(opened.fd, BLKGETDISKSEQ, &sequence) == 0)
            medium->Sequence = quint64(sequence);
#endif
    } else {
        const off_t end = ::lseek(opened.fd, 0, SEEK_END);
        medium->Bytes = end > 0 ? quint64(end) : 0;
    }
    return true;
}

void FileSectorSource::Forget(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    if (path.isEmpty()) {
        m_handles.clear();
        m_failedPages.clear();
    } else {
        m_handles.remove(path);
        m_failedPages.remove(path);
    }
}

int FileSectorSource::OpenCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_handles.size());
}
