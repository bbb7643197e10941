/*
 * Makes disk images in two ways: installed command-line tools format a sparse file, or
 * partition-table and HFS sectors are laid out byte by byte in memory. A finished file system can
 * be copied into a larger image at its partition's offset, while hand-made sectors are returned
 * for the caller to place. Create an image before filling it, since creating it again empties it.
 * Failures come back as false.
 */
#include "DiskImageBuilder.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>

QString DiskImageBuilder::Tool(const QString &name)
{
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
    return path;
}

QString DiskImageBuilder::MissingTool(const QStringList &tools)
{
    for (const QString &tool : tools)
        if (Tool(tool).isEmpty())
            return tool;
    return QString();
}

bool DiskImageBuilder::Run(const QString &tool, const QStringList &args, const QByteArray &input)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A tool that isn't installed gives an empty path here, so the start fails and the caller sees
    // false.
    process.start(Tool(tool), args);
    if (!process.waitForStarted(10000))
        return false;
    if (!input.isEmpty())
        process.write(input);
    // Ends the tool's standard input once the script is written. A tool that reads until end of
    // input would otherwise wait until the timeout.
    process.closeWriteChannel();
    // sfdisk and sgdisk end with a sync of every file system: on a machine
    // busy writing elsewhere that alone may take a minute or more.
    if (!process.waitForFinished(600000))
        return false;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(tool), process.readAll().constData());
        return false;
    }
    return true;
}

bool DiskImageBuilder::MakeFile(const QString &path, quint64 bytes)
{
    QFile file(path);
    // Truncating before the resize makes every byte read as zero, which CopyInto relies on when it
    // skips blocks.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.resize(qint64(bytes));
}

bool DiskImageBuilder::WriteAt(const QString &path, quint64 offset, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.seek(qint64(offset)) && file.write(bytes) == bytes.size();
}

bool DiskImageBuilder::CopyInto(const QString &image, quint64 offset, const QString &source)
{
    QFile in(source);
    QFile out(image);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::ReadWrite))
        return false;
    const QByteArray zeros(65536, '\0');
    quint64 at = offset;
    while (!in.atEnd()) {
        const QByteArray block = in.read(65536);
        // Before the end of the source an empty read means an error; going on would loop forever,
        // as the position no longer moves.
        if (block.isEmpty())
            return false;
        // Zeros are skipped, not written, so the target range must already hold zeros, and zeros
        // at the tail don't lengthen the image. Comparing with left() handles a short last block:
        // a 70000-byte source gives blocks of 65536 and 4464 bytes.
        if (block != zeros.left(block.size()) && (!out.seek(qint64(at)) || out.write(block) != block.size()))
            return false;
        at += quint64(block.size());
    }
    return true;
}

bool DiskImageBuilder::MakeFileSystem(const QString &path, const QString &kind, const QString &label, quint64 bytes,
                                      const QStringList &extraArgs)
{
    if (!MakeFile(path, bytes))
        return false;
    if (kind == QLatin1String("fat16"))
        return Run("mkfs.vfat", QStringList{"-F", "16", "-n", label} + extraArgs + QStringList{path});
    if (kind == QLatin1String("fat32"))
        return Run("mkfs.vfat", QStringList{"-F", "32", "-n", label} + extraArgs + QStringList{path});
    if (kind == QLatin1String("exfat"))
        return Run("mkfs.exfat", QStringList{"-L", label} + extraArgs + QStringList{path});
    if (kind == QLatin1String("ntfs"))
        return Run("mkntfs", QStringList{"-F", "-Q", "-L", label, "-s", "512"} + extraArgs + QStringList{path});
    return false;
}

QByteArray DiskImageBuilder::HfsPlusHeader(const char *signature, quint32 blockBytes, quint32 totalBlocks)
{
    QByteArray sector(512, '\0');
    sector.replace(0, 2, signature);
    qToBigEndian<quint16>(4, sector.data() + 2);
    qToBigEndian<quint32>(blockBytes, sector.data() + 40);
    qToBigEndian<quint32>(totalBlocks, sector.data() + 44);
    return sector;
}

QByteArray DiskImageBuilder::HfsMasterDirectoryBlock(const QString &name, quint32 blockBytes, quint16 firstBlock,
                                                     int embeddedStartBlock)
{
    QByteArray sector(512, '\0');
    sector.replace(0, 2, "BD");
    qToBigEndian<quint32>(blockBytes, sector.data() + 20);
    qToBigEndian<quint16>(firstBlock, sector.data() + 28);
    // The name is a length byte at 36 followed by at most 27 bytes, so it ends by byte 63.
    const QByteArray text = name.toLatin1().left(27);
    sector[36] = char(text.size());
    sector.replace(37, text.size(), text);
    if (embeddedStartBlock >= 0) {
        sector.replace(124, 2, "H+");
        qToBigEndian<quint16>(quint16(embeddedStartBlock), sector.data() + 126);
    }
    return sector;
}

QByteArray DiskImageBuilder::AppleMapEntry(quint32 entryCount, quint32 firstBlock, quint32 blockCount,
                                           const QString &name, const QString &type, int sectorSize)
{
    QByteArray entry(sectorSize, '\0');
    entry.replace(0, 2, "PM");
    qToBigEndian<quint32>(entryCount, entry.data() + 4);
    qToBigEndian<quint32>(firstBlock, entry.data() + 8);
    qToBigEndian<quint32>(blockCount, entry.data() + 12);
    // Cut to the 32 bytes between offsets 16 and 48, so a long name can't run into the type.
    const QByteArray n = name.toLatin1().left(32);
    entry.replace(16, n.size(), n);
    const QByteArray t = type.toLatin1().left(32);
    entry.replace(48, t.size(), t);
    return entry;
}

QByteArray DiskImageBuilder::PartitionTable(const QList<Slot> &entries)
{
    QByteArray sector(512, '\0');
    for (int i = 0; i < entries.size() && i < 4; ++i) {
        // The fourth slot starts at 446 + 48 = 494 and ends at 510, right where the signature
        // begins, so further entries are dropped.
        char *slot = sector.data() + 446 + 16 * i;
        slot[4] = char(entries[i].Type);
        qToLittleEndian<quint32>(entries[i].First, slot + 8);
        qToLittleEndian<quint32>(entries[i].Count, slot + 12);
    }
    sector[510] = char(0x55);
    sector[511] = char(0xAA);
    return sector;
}

const QByteArray DiskImageBuilder::BasicDataType = QByteArray::fromHex("A2A0D0EBE5B9334487C068B6B72699C7");

QByteArray DiskImageBuilder::GptEntry(const QByteArray &type, quint64 first, quint64 last, const QString &name)
{
    QByteArray entry(128, '\0');
    entry.replace(0, 16, type);
    entry.replace(16, 16, QByteArray(16, '\x11'));
    qToLittleEndian<quint64>(first, entry.data() + 32);
    qToLittleEndian<quint64>(last, entry.data() + 40);
    // 36 UTF-16 units from byte 56 take 72 bytes and end at 128, the size of the entry.
    for (int i = 0; i < name.size() && i < 36; ++i)
        qToLittleEndian<quint16>(name.at(i).unicode(), entry.data() + 56 + 2 * i);
    return entry;
}

QByteArray DiskImageBuilder::GptStart(quint32 count, const QList<QByteArray> &entries)
{
    // MBR and header take 1024 bytes, so the appended entries begin at sector 2, the number stored
    // at offset 72 of the header. The count is independent of the entries passed: a test can claim
    // 128 and supply one.
    QByteArray bytes = PartitionTable({{0xEE, 1, 0xFFFFFFFF}});
    QByteArray header(512, '\0');
    header.replace(0, 8, "EFI PART");
    qToLittleEndian<quint64>(2, header.data() + 72);
    qToLittleEndian<quint32>(count, header.data() + 80);
    qToLittleEndian<quint32>(128, header.data() + 84);
    bytes += header;
    for (const QByteArray &e : entries)
        bytes += e;
    return bytes;
}
