#include "platform/linux/LinuxDestinationFs.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using Result = DestinationFs::Result;

Result FromErrno(int error)
{
    switch (error) {
    case EEXIST:
        return Result::Exists;
    case ENOENT:
    case ENOTDIR:
        return Result::NotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return Result::NoSpace;
    default:
        return Result::Failed;
    }
}

void Set(Result *out, Result value)
{
    if (out)
        *out = value;
}

// Characters that FAT, exFAT and NTFS destinations refuse.
QString ReplaceForeignCharacters(const QString &name)
{
    QString out = name;
    for (QChar c : QStringLiteral("\\:*?\"<>|"))
        out.replace(c, QLatin1Char('_'));
    return out;
}

// Runs create(name); when the file system refuses the name's characters,
// once more with them replaced.
template <typename Create>
int CreateWithFallback(const QString &name, Result *result, QString *createdName, Create create)
{
    QString used = name;
    int fd = create(used);
    if (fd < 0 && errno == EINVAL) {
        const QString replaced = ReplaceForeignCharacters(name);
        if (replaced != name) {
            used = replaced;
            fd = create(used);
        }
    }
    if (fd < 0) {
        Set(result, FromErrno(errno));
        return -1;
    }
    if (createdName)
        *createdName = used;
    Set(result, Result::Ok);
    return fd;
}

quint64 ReadNumber(const QString &path, bool *ok)
{
    QFile file(path);
    *ok = false;
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().trimmed().toULongLong(ok);
}

// "8:17" -> device number.
quint64 ParseDevText(const QString &path, bool *ok)
{
    QFile file(path);
    *ok = false;
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = file.readAll().trimmed().split(':');
    if (parts.size() != 2)
        return 0;
    bool okMajor = false;
    bool okMinor = false;
    const uint maj = parts[0].toUInt(&okMajor);
    const uint min = parts[1].toUInt(&okMinor);
    *ok = okMajor && okMinor;
    return makedev(maj, min);
}

} // namespace

int LinuxDestinationFs::OpenFolder(const QString &path, Result *result)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Set(result, fd < 0 ? FromErrno(errno) : Result::Ok);
    return fd;
}

int LinuxDestinationFs::MakeFolder(int parent, const QString &name, Result *result, QString *createdName)
{
    return CreateWithFallback(name, result, createdName, [parent](const QString &n) {
        const QByteArray encoded = QFile::encodeName(n);
        if (::mkdirat(parent, encoded.constData(), 0755) != 0 && errno != EEXIST)
            return -1;
        // An existing folder is used as it is; a link or a file of that name
        // is not (O_NOFOLLOW fails on a link, O_DIRECTORY on a file).
        const int fd = ::openat(parent, encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && (errno == ELOOP || errno == ENOTDIR))
            errno = EEXIST;
        return fd;
    });
}

int LinuxDestinationFs::CreateFile(int parent, const QString &name, Result *result, QString *createdName)
{
    return CreateWithFallback(name, result, createdName, [parent](const QString &n) {
        return ::openat(parent, QFile::encodeName(n).constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    });
}

Result LinuxDestinationFs::Write(int file, const char *data, qint64 length)
{
    while (length > 0) {
        const ssize_t n = ::write(file, data, static_cast<size_t>(length));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return FromErrno(errno);
        }
        if (n == 0)
            return Result::NoSpace;
        data += n;
        length -= n;
    }
    return Result::Ok;
}

namespace {
// Access and modification time alike.
void ToTimes(const FileStamp &when, timespec times[2])
{
    times[0].tv_sec = static_cast<time_t>(when.Seconds);
    times[0].tv_nsec = static_cast<long>(when.Nanoseconds % 1000000000u);
    times[1] = times[0];
}
} // namespace

Result LinuxDestinationFs::SetModified(int file, const FileStamp &when)
{
    timespec times[2];
    ToTimes(when, times);
    return ::futimens(file, times) == 0 ? Result::Ok : FromErrno(errno);
}

Result LinuxDestinationFs::SetModifiedAt(int parent, const QString &name, const FileStamp &when)
{
    timespec times[2];
    ToTimes(when, times);
    return ::utimensat(parent, QFile::encodeName(name).constData(), times, AT_SYMLINK_NOFOLLOW) == 0
               ? Result::Ok
               : FromErrno(errno);
}

Result LinuxDestinationFs::Close(int handle)
{
    if (handle < 0)
        return Result::Failed;
    return ::close(handle) == 0 ? Result::Ok : FromErrno(errno);
}

Result LinuxDestinationFs::Remove(int parent, const QString &name)
{
    return ::unlinkat(parent, QFile::encodeName(name).constData(), 0) == 0 ? Result::Ok : FromErrno(errno);
}

bool LinuxDestinationFs::Exists(int parent, const QString &name)
{
    struct stat st;
    return ::fstatat(parent, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<quint64> LinuxDestinationFs::FreeBytes(const QString &path)
{
    struct statvfs st;
    if (::statvfs(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return static_cast<quint64>(st.f_bavail) * static_cast<quint64>(st.f_frsize);
}

DestinationFs::Location LinuxDestinationFs::Locate(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    if (S_ISBLK(st.st_mode)) {
        Location loc = LocateDeviceNumber(st.st_rdev, QStringLiteral("/sys"));
        loc.IsBlockDevice = true;
        return loc;
    }
    return LocateDeviceNumber(st.st_dev, QStringLiteral("/sys"));
}

DestinationFs::Location LinuxDestinationFs::LocateDeviceNumber(quint64 device, const QString &sysfsRoot)
{
    Location loc;
    loc.Valid = true;
    loc.Device = device;
    loc.Disk = device;
    const QString node = QStringLiteral("%1/dev/block/%2:%3").arg(sysfsRoot).arg(major(device)).arg(minor(device));
    bool ok = false;
    // sysfs counts sizes and starts in 512-byte units whatever the sector size.
    const quint64 size = ReadNumber(node + QStringLiteral("/size"), &ok);
    loc.SectorCount = ok ? size : 0;
    QString diskFolder = node;
    const quint64 start = ReadNumber(node + QStringLiteral("/start"), &ok);
    if (ok && QFile::exists(node + QStringLiteral("/partition"))) {
        // A partition: its folder lies inside the folder of its disk.
        const QString real = QFileInfo(node).canonicalFilePath();
        const quint64 disk = real.isEmpty() ? 0 : ParseDevText(QFileInfo(real).path() + QStringLiteral("/dev"), &ok);
        if (real.isEmpty() || !ok)
            return loc;
        loc.Disk = disk;
        loc.StartSector = start;
        diskFolder = QFileInfo(real).path();
    }
    const quint64 block = ReadNumber(diskFolder + QStringLiteral("/queue/logical_block_size"), &ok);
    if (ok && block >= 512 && block <= 65536)
        loc.LogicalSectorSize = quint32(block);
    return loc;
}
