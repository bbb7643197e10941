#pragma once

#include "TestImages.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

// Disk images for the drive-window tests, made with the real tools
// (sgdisk, mkfs.vfat, mkfs.exfat) and closed with one of our trailers.
namespace TestDiskImages {

inline QString Tool(const QString &name)
{
    return QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
}

inline bool Run(const QString &tool, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(Tool(tool), args);
    // sgdisk ends with a sync of every file system: on a machine busy
    // writing elsewhere that alone may take a minute or more.
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

inline bool HaveTools(const QStringList &tools)
{
    for (const QString &t : tools)
        if (Tool(t).isEmpty())
            return false;
    return true;
}

inline bool MakeSparse(const QString &path, qint64 bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.resize(bytes);
}

inline bool CopyInto(const QString &image, qint64 offset, const QString &source)
{
    QFile in(source), out(image);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::ReadWrite) || !out.seek(offset))
        return false;
    const QByteArray data = in.readAll();
    return out.write(data) == data.size();
}

inline bool AppendTrailer(const QString &image, MediaKindCode kind)
{
    const qint64 bytes = QFileInfo(image).size();
    QFile f(image);
    return f.open(QIODevice::Append)
           && f.write(MakeTrailer(kind, quint64(bytes) / 512).Encode()) == IMAGETRAILER::Size;
}

// A removable-disk image with a GUID table: "PHOTOS" (FAT16, sectors 2048 ..
// 18431), "VIDEOS" (exFAT, 18432 .. 34815) and "Container" (an APFS entry,
// 34816 .. 36863). The trailer follows the 20 MiB of data.
inline bool MakeGptCardImage(const QString &path, const QString &workDir)
{
    const QString exfat = workDir + "/exfat.part";
    return MakeSparse(path, 20 << 20)
           && Run("sgdisk", {"-n", "1:2048:18431", "-t", "1:0700", "-c", "1:PHOTOS", "-n", "2:18432:34815", "-t",
                             "2:0700", "-c", "2:VIDEOS", "-n", "3:34816:36863", "-t", "3:AF0A", "-c",
                             "3:Container", path})
           && Run("mkfs.vfat", {"-F", "16", "-s", "2", "-n", "PHOTOS", "--offset", "2048", path, "8192"})
           && MakeSparse(exfat, 8 << 20) && Run("mkfs.exfat", {"-L", "VIDEOS", exfat})
           && CopyInto(path, qint64(18432) * 512, exfat)
           && AppendTrailer(path, MediaKindCode::ImageRemovableDisk);
}

// A card image without a partition table: FAT16 written at sector 0.
inline bool MakeBareCardImage(const QString &path)
{
    return MakeSparse(path, 16 << 20) && Run("mkfs.vfat", {"-F", "16", "-n", "BARECARD", "-s", "4", path})
           && AppendTrailer(path, MediaKindCode::ImageFixedDisk);
}

} // namespace TestDiskImages
