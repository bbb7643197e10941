#include "platform/linux/LinuxDestinationFs.h"

#include "platform/linux/MountInfoTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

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

namespace {

using Location = DestinationFs::Location;

QString NodeOf(const QString &sysfsRoot, quint64 device)
{
    return QStringLiteral("%1/dev/block/%2:%3").arg(sysfsRoot).arg(major(device)).arg(minor(device));
}

QString ReadText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.read(8192)).trimmed();
}

// The device numbers of the block devices a sysfs folder lists (slaves/,
// devices/ of a btrfs file system): each entry links to a device's folder.
QList<quint64> ListedDevices(const QString &folder)
{
    QList<quint64> out;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System,
                                                             QDir::Name);
    for (const QFileInfo &entry : entries) {
        bool ok = false;
        const quint64 dev = ParseDevText(entry.filePath() + QStringLiteral("/dev"), &ok);
        if (ok)
            out << dev;
    }
    return out;
}

// The part of a device that the located device covers: bytes [Start,
// Start + Length) (Length 0: to its end); Linear while nothing on the way
// down shuffles sectors.
struct Window
{
    quint64 Start = 0;
    quint64 Length = 0;
    bool Linear = true;
};

// Walks a device down its stack: device-mapper and md devices through their
// slaves, a loop device through its backing file to the file system that
// holds the file, a partition of a stacked disk through that disk, until
// plain partitions and disks are reached. Every walk ends: a device is
// visited once and the stack is at most 16 deep.
class StackResolver
{
public:
    StackResolver(const QString &root, Location *loc) : m_root(root), m_loc(loc) {}

    void Device(quint64 device, bool throughFile, int depth, Window window = Window())
    {
        if (depth > 16 || m_seen.contains(device) || m_seen.size() >= 256)
            return;
        m_seen.insert(device);
        const QString node = NodeOf(m_root, device);
        if (!QFileInfo::exists(node))
            return; // no block device (tmpfs, a network file system): nothing below
        if (!throughFile && !m_loc->Stack.contains(device))
            m_loc->Stack << device;
        if (Below(node, throughFile, depth, window))
            return;
        bool ok = false;
        const quint64 size = ReadNumber(node + QStringLiteral("/size"), &ok);
        DestinationFs::Extent extent;
        extent.Disk = device;
        extent.SectorCount = ok ? size : 0;
        extent.ThroughFile = throughFile;
        if (QFile::exists(node + QStringLiteral("/partition"))) {
            const QString real = QFileInfo(node).canonicalFilePath();
            const QString diskFolder = real.isEmpty() ? QString() : QFileInfo(real).path();
            bool okDisk = false, okStart = false;
            const quint64 disk = ParseDevText(diskFolder + QStringLiteral("/dev"), &okDisk);
            const quint64 start = ReadNumber(node + QStringLiteral("/start"), &okStart);
            if (!okDisk || !okStart)
                return;
            if (IsStackedFolder(diskFolder)) {
                // A partition of a loop, md or device-mapper disk: the
                // window moves by the partition's place on that disk.
                m_loc->Stacked = true;
                Window onDisk = window;
                const quint64 startBytes = start > (~quint64(0) >> 9) ? ~quint64(0) : start << 9;
                if (__builtin_add_overflow(startBytes, window.Start, &onDisk.Start))
                    onDisk.Start = ~quint64(0);
                if (onDisk.Length == 0 && ok)
                    onDisk.Length = size > (~quint64(0) >> 9) ? 0 : size << 9;
                Device(disk, throughFile, depth + 1, onDisk);
                return;
            }
            extent.Disk = disk;
            extent.StartSector = start;
        }
        m_loc->Physical << extent;
    }

    // A file system with no block device of its own (btrfs) mounted from
    // member: every member device of that file system.
    void FileSystemMembers(quint64 member, int depth)
    {
        QList<quint64> members{member};
        const QFileInfoList systems =
            QDir(m_root + QStringLiteral("/fs/btrfs")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &fs : systems) {
            const QList<quint64> listed = ListedDevices(fs.filePath() + QStringLiteral("/devices"));
            if (listed.contains(member)) {
                members = listed;
                break;
            }
        }
        if (members.size() > 1)
            m_loc->Stacked = true;
        for (quint64 m : members)
            Device(m, false, depth + 1, Window{0, 0, members.size() == 1});
    }

private:
    static bool IsStackedFolder(const QString &folder)
    {
        return !ReadText(folder + QStringLiteral("/loop/backing_file")).isEmpty()
               || !QDir(folder + QStringLiteral("/slaves")).isEmpty(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    }

    // The devices under node, when it has any; true when it was stacked.
    bool Below(const QString &node, bool throughFile, int depth, const Window &window)
    {
        QString backing = ReadText(node + QStringLiteral("/loop/backing_file"));
        if (!backing.isEmpty()) {
            m_loc->Stacked = true;
            // The kernel marks a backing file removed since with " (deleted)".
            struct stat st;
            if (::stat(QFile::encodeName(backing).constData(), &st) != 0
                && backing.endsWith(QLatin1String(" (deleted)")))
                backing.chop(10);
            if (::stat(QFile::encodeName(backing).constData(), &st) == 0) {
                const DestinationFs::FileId file{quint64(st.st_dev), quint64(st.st_ino)};
                if (!m_loc->BackingFiles.contains(file))
                    m_loc->BackingFiles << file;
                m_loc->BackingSpans << SpanOf(node, file, window);
                Device(st.st_dev, true, depth + 1);
            }
            return true;
        }
        const QList<quint64> slaves = ListedDevices(node + QStringLiteral("/slaves"));
        if (slaves.isEmpty())
            return false;
        m_loc->Stacked = true;
        for (quint64 slave : slaves)
            Device(slave, throughFile, depth + 1, Window{0, 0, false});
        return true;
    }

    // The bytes of file that the loop device at node serves (its offset and
    // size limit), narrowed to the window when that maps onto it in order.
    static DestinationFs::FileSpan SpanOf(const QString &node, const DestinationFs::FileId &file,
                                          const Window &window)
    {
        bool ok = false;
        const quint64 offset = ReadNumber(node + QStringLiteral("/loop/offset"), &ok);
        DestinationFs::FileSpan span;
        span.File = file;
        span.Offset = ok ? offset : 0;
        const quint64 limit = ReadNumber(node + QStringLiteral("/loop/sizelimit"), &ok);
        span.Length = ok ? limit : 0;
        span.Linear = window.Linear;
        if (!window.Linear || (window.Start == 0 && window.Length == 0))
            return span;
        if (span.Length != 0 && window.Start >= span.Length)
            return span; // a window past the device's end: the whole device
        DestinationFs::FileSpan narrowed = span;
        if (__builtin_add_overflow(span.Offset, window.Start, &narrowed.Offset))
            return span;
        const quint64 left = span.Length == 0 ? 0 : span.Length - window.Start;
        narrowed.Length = window.Length == 0 ? left : (left == 0 ? window.Length : qMin(window.Length, left));
        return narrowed;
    }

    QString m_root;
    Location *m_loc;
    QSet<quint64> m_seen;
};

// The block device a file system without a node of its own was mounted
// from, by the mount table; 0 when none.
quint64 MountedFrom(quint64 device)
{
    const QString number = QStringLiteral("%1:%2").arg(major(device)).arg(minor(device));
    // The table is kept: a range over a member of a temporary would read it after it died.
    const MountInfoTable table = MountInfoTable::ReadSystemTable();
    for (const MountEntry &m : table.Entries()) {
        if (m.DevNumber != number || !m.Source.startsWith(QLatin1String("/dev/")))
            continue;
        struct stat st;
        if (::stat(QFile::encodeName(m.Source).constData(), &st) == 0 && S_ISBLK(st.st_mode))
            return st.st_rdev;
    }
    return 0;
}

} // namespace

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
    const QString sys = QStringLiteral("/sys");
    const quint64 member = QFileInfo::exists(NodeOf(sys, st.st_dev)) ? 0 : MountedFrom(st.st_dev);
    Location loc = LocateDeviceNumber(st.st_dev, sys, member);
    if (S_ISREG(st.st_mode))
        loc.File = FileId{quint64(st.st_dev), quint64(st.st_ino)};
    return loc;
}

DestinationFs::Location LinuxDestinationFs::LocateDeviceNumber(quint64 device, const QString &sysfsRoot,
                                                              quint64 mountedFrom)
{
    Location loc;
    loc.Valid = true;
    loc.Device = device;
    loc.Disk = device;
    const QString node = NodeOf(sysfsRoot, device);
    bool ok = false;
    // sysfs counts sizes and starts in 512-byte units whatever the sector size.
    const quint64 size = ReadNumber(node + QStringLiteral("/size"), &ok);
    loc.SectorCount = ok ? size : 0;
    QString diskFolder = node;
    StackResolver stack(sysfsRoot, &loc);
    if (QFileInfo::exists(node))
        stack.Device(device, false, 0);
    else if (mountedFrom != 0)
        stack.FileSystemMembers(mountedFrom, 0);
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
