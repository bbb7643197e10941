#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Builds small disk images for the walk tests: file systems and partition
// tables with the real tools (mkfs.vfat, mkfs.exfat, mkntfs, sfdisk, sgdisk),
// run through QProcess with argument lists; HFS structures and Apple
// partition maps, which no tool here writes, from bytes.
class DiskImageBuilder
{
public:
    // The path of a tool, searched in PATH and the sbin folders; empty when
    // it is not installed.
    static QString Tool(const QString &name);

    // The first of `tools` that is missing; empty when all are there.
    static QString MissingTool(const QStringList &tools);

    // Runs a tool; true when it exited with status 0.
    static bool Run(const QString &tool, const QStringList &args, const QByteArray &input = {});

    // A sparse file of `bytes` bytes (made anew).
    static bool MakeFile(const QString &path, quint64 bytes);

    // Writes bytes at a byte offset of a file, keeping the rest.
    static bool WriteAt(const QString &path, quint64 offset, const QByteArray &bytes);

    // Copies the whole of `source` into `image` at a byte offset, skipping
    // blocks of zeros so the image stays sparse.
    static bool CopyInto(const QString &image, quint64 offset, const QString &source);

    // A file holding one file system made by its tool: kind "fat16",
    // "fat32", "exfat" or "ntfs".
    static bool MakeFileSystem(const QString &path, const QString &kind, const QString &label, quint64 bytes,
                               const QStringList &extraArgs = {});

    // Sector of an HFS+ ("H+") or HFSX ("HX") volume header.
    static QByteArray HfsPlusHeader(const char *signature, quint32 blockBytes, quint32 totalBlocks);

    // Sector of an HFS master directory block; with `embeddedStartBlock` >= 0
    // it wraps an HFS+ volume starting at that allocation block.
    static QByteArray HfsMasterDirectoryBlock(const QString &name, quint32 blockBytes, quint16 firstBlock,
                                              int embeddedStartBlock);

    // One Apple partition map entry (one sector of `sectorSize` bytes).
    static QByteArray AppleMapEntry(quint32 entryCount, quint32 firstBlock, quint32 blockCount, const QString &name,
                                    const QString &type, int sectorSize = 512);

    // A partition table sector (MBR or extended boot record) with up to four
    // slots {type, first sector, sector count} and the boot signature.
    struct Slot { quint8 Type; quint32 First; quint32 Count; };
    static QByteArray PartitionTable(const QList<Slot> &entries);

    // One GUID partition entry and the start of a GUID-partitioned disk with
    // 512-byte sectors: protective MBR, a header claiming `count` entries,
    // then the entries from sector 2.
    static QByteArray GptEntry(const QByteArray &type, quint64 first, quint64 last, const QString &name);
    static QByteArray GptStart(quint32 count, const QList<QByteArray> &entries);
    static const QByteArray BasicDataType; // as stored on disk
};
