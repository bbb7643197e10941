#include "imaging/ImageFileWriter.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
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
    if (m_fd >= 0) {
        ::close(m_fd);
        if (!m_tempPath.isEmpty()) // an unfinished replacing copy: the old file stays
            ::unlink(QFile::encodeName(m_tempPath).constData());
    }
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
    // An image is a copy of a whole disk (an unlocked encrypted volume
    // included): only its owner may read it.
    int fd = -1;
    QString tempPath;
    if (!replace) {
        do {
            fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kImageMode);
        } while (fd < 0 && errno == EINTR);
    } else {
        // Only an ordinary file is ever replaced, never a device or a folder.
        struct stat st;
        if (::lstat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode))
            return Fail(EEXIST);
        // The copy goes to a new file beside the old one, which stays whole
        // until the copy is complete and takes its name (Finish).
        const QFileInfo info(path);
        tempPath = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX");
        QByteArray pattern = QFile::encodeName(tempPath);
        do {
            fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            tempPath = QFile::decodeName(pattern);
            if (::fchmod(fd, kImageMode) != 0) {
                const int error = errno;
                ::close(fd);
                ::unlink(pattern.constData());
                return Fail(error);
            }
        }
    }
    if (fd < 0)
        return Fail(errno);
    m_fd = fd;
    m_path = path;
    m_tempPath = tempPath;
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
    if (!m_tempPath.isEmpty()) {
        // The finished copy takes the old file's name in one step.
        if (::rename(QFile::encodeName(m_tempPath).constData(), QFile::encodeName(m_path).constData()) != 0)
            return Fail(errno);
        m_tempPath.clear();
    }
    return Result::Ok;
}

void ImageFileWriter::Discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // A replacing copy removes only its own new file: the old one stays.
    const QString written = m_tempPath.isEmpty() ? m_path : m_tempPath;
    if (!written.isEmpty())
        ::unlink(QFile::encodeName(written).constData());
    m_path.clear();
    m_tempPath.clear();
}
