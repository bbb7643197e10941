#include "platform/linux/FileSectorSource.h"

#include <QFile>
#include <QMutexLocker>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

struct FileSectorSource::Handle
{
    explicit Handle(int descriptor) : fd(descriptor) {}
    ~Handle()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
};

namespace {

bool SameFile(const struct stat &st, dev_t device, ino_t inode)
{
    return st.st_dev == device && st.st_ino == inode;
}

} // namespace

std::shared_ptr<FileSectorSource::Handle> FileSectorSource::Acquire(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    const bool exists = ::stat(native.constData(), &st) == 0;
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_handles.find(path);
        if (it != m_handles.end()) {
            if (exists && SameFile(st, (*it)->device, (*it)->inode))
                return *it;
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

    QMutexLocker lock(&m_mutex);
    if (m_handles.size() >= MaxOpenPaths)
        m_handles.clear(); // readers still holding a handle keep it open until they finish
    m_handles.insert(path, handle);
    return handle;
}

void FileSectorSource::Drop(const QString &path, const std::shared_ptr<Handle> &handle)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_handles.find(path);
    if (it != m_handles.end() && *it == handle)
        m_handles.erase(it);
}

qint64 FileSectorSource::ReadAt(const QString &path, quint64 offset, void *buffer, size_t count)
{
    std::shared_ptr<Handle> handle = Acquire(path);
    if (!handle)
        return -1;
    if (count == 0 || offset > quint64(LLONG_MAX))
        return 0;
    char *out = static_cast<char *>(buffer);
    size_t done = 0;
    while (done < count) {
        const quint64 at = offset + done;
        if (at > quint64(LLONG_MAX))
            break;
        const ssize_t n = ::pread(handle->fd, out + done, count - done, off_t(at));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Drop(path, handle);
            return -1;
        }
        if (n == 0)
            break; // end of the file or device
        done += size_t(n);
    }
    return qint64(done);
}

void FileSectorSource::Forget(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    if (path.isEmpty())
        m_handles.clear();
    else
        m_handles.remove(path);
}

int FileSectorSource::OpenCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_handles.size());
}
