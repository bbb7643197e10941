#include "app/DiskImageOpener.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool DiskImageOpener::ReadTrailer(int fd, IMAGETRAILER *trailer)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size < IMAGETRAILER::Size)
        return false;
    QByteArray bytes(IMAGETRAILER::Size, '\0');
    const off_t at = st.st_size - IMAGETRAILER::Size;
    if (::pread(fd, bytes.data(), size_t(bytes.size()), at) != IMAGETRAILER::Size)
        return false;
    return IMAGETRAILER::Decode(bytes, trailer);
}

bool DiskImageOpener::ReadTrailer(const QString &path, IMAGETRAILER *trailer)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ReadTrailer(fd, trailer);
    ::close(fd);
    return ok;
}

bool DiskImageOpener::HoldsPartitionMap(MediaKindCode kind)
{
    return kind == MediaKindCode::ImageFixedDisk || kind == MediaKindCode::ImageRemovableDisk
           || kind == MediaKindCode::ImageIpodDisk;
}

bool DiskImageOpener::IsPlausibleSectorSize(quint32 bytes)
{
    return bytes >= 512 && bytes <= 65536 && (bytes & (bytes - 1)) == 0;
}

DiskImageOpener::Outcome DiskImageOpener::ReadImageRecord(const QString &path, VOLUMEINFO *record)
{
    if (!path.endsWith(QLatin1String(".dmg")) || path.size() > VOLUMEINFO::DevicePathMaxUnits)
        return Outcome::UndefinedFormat;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Outcome::UndefinedFormat;
    IMAGETRAILER trailer;
    const bool read = ReadTrailer(fd, &trailer);
    ::close(fd);
    if (!read || !trailer.HasOurSignature())
        return Outcome::ForeignImage;
    if (!IsPlausibleSectorSize(trailer.SourceSectorSize))
        return Outcome::UndefinedFormat;

    const auto kind = static_cast<MediaKindCode>(trailer.ImageType);
    const bool ipod = kind == MediaKindCode::ImageIpodDisk || kind == MediaKindCode::ImageIpodVolume;
    VOLUMEINFO r;
    r.SetDisplayName(path);
    r.SetDevicePath(path);
    r.ImageTime = trailer.CreatedText;
    r.MediaKind = kind;
    r.ParentNumber = 0;
    r.FsClass = static_cast<FsClassCode>(trailer.FsClassCode);
    r.SectorSize = trailer.SourceSectorSize;
    r.SizeBytes = trailer.UnitCount * (ipod ? trailer.SourceSectorSize : 512u);
    r.IpodMedia = ipod;
    if (kind == MediaKindCode::ImageVolume) {
        r.StartSector = 0;
        r.HfsStartSector = 2;
    }
    *record = r;
    return Outcome::Accepted;
}
