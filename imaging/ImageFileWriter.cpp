#include "imaging/ImageFileWriter.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// One write call never asks for more than this; the loop goes on.
constexpr quint64 kMaxWriteBytes = quint64(1) << 30;
// Read and write for the owner only.
constexpr mode_t kImageMode = S_IRUSR | S_IWUSR;
} // namespace

ImageFileWriter::~ImageFileWriter()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

ImageFileWriter::Result ImageFileWriter::Fail(int error)
{
    m_error = QString::fromLocal8Bit(std::strerror(error));
    if (error == ENOSPC || error == EDQUOT)
        return Result::NoSpace;
    if (error == EEXIST)
        return Result::Exists;
    return Result::Failed;
}

ImageFileWriter::Result ImageFileWriter::Create(const QString &path, bool replace)
{
    if (m_fd >= 0 || path.isEmpty())
        return Result::Failed;
    const QByteArray name = QFile::encodeName(path);
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
    if (!replace) {
        flags |= O_EXCL;
    } else {
        // Only an ordinary file is ever replaced, never a device or a folder.
        struct stat st;
        if (::lstat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode))
            return Fail(EEXIST);
    }
    // An image is a copy of a whole disk (an unlocked encrypted volume
    // included): only its owner may read it.
    int fd = -1;
    do {
        fd = ::open(name.constData(), flags, kImageMode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return Fail(errno);
    if (replace) {
        // A replaced file keeps its inode and so its mode: narrow it before a
        // byte of the copy goes in, and leave the old file whole when that
        // cannot be done.
        struct stat st;
        int error = 0;
        if (::fstat(fd, &st) != 0)
            error = errno;
        else if (!S_ISREG(st.st_mode))
            error = EEXIST;
        else if (::fchmod(fd, kImageMode) != 0)
            error = errno;
        if (error != 0) {
            ::close(fd);
            return Fail(error);
        }
        int rc = 0;
        do {
            rc = ::ftruncate(fd, 0);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            const int error = errno;
            ::close(fd);
            return Fail(error);
        }
    }
    m_fd = fd;
    m_path = path;
    m_written = 0;
    return Result::Ok;
}

ImageFileWriter::Result ImageFileWriter::Write(const void *data, quint64 length)
{
    if (m_fd < 0)
        return Result::Failed;
    const char *at = static_cast<const char *>(data);
    while (length > 0) {
        const ssize_t n = ::write(m_fd, at, size_t(qMin(length, kMaxWriteBytes)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Fail(errno);
        }
        if (n == 0)
            return Fail(ENOSPC); // a write that takes nothing: no room left
        at += n;
        length -= quint64(n);
        m_written += quint64(n);
    }
    return Result::Ok;
}

ImageFileWriter::Result ImageFileWriter::TruncateTo(quint64 length)
{
    if (m_fd < 0 || length > m_written)
        return Result::Failed;
    int rc = 0;
    do {
        rc = ::ftruncate(m_fd, off_t(length));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0 || ::lseek(m_fd, off_t(length), SEEK_SET) < 0)
        return Fail(errno);
    m_written = length;
    return Result::Ok;
}

ImageFileWriter::Result ImageFileWriter::Finish()
{
    if (m_fd < 0)
        return Result::Failed;
    int rc = 0;
    do {
        rc = ::fsync(m_fd);
    } while (rc != 0 && errno == EINTR);
    const int syncError = rc != 0 ? errno : 0;
    const int closed = ::close(m_fd);
    const int closeError = closed != 0 ? errno : 0;
    m_fd = -1;
    if (syncError != 0)
        return Fail(syncError);
    if (closeError != 0 && closeError != EINTR)
        return Fail(closeError);
    return Result::Ok;
}

void ImageFileWriter::Discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_path.isEmpty())
        ::unlink(QFile::encodeName(m_path).constData());
    m_path.clear();
}
