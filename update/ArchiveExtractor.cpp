/*
 * Unpacks a ZIP archive entry by entry and stops at the first one it refuses. Extract reads a
 * header, checks the name and then the type, and only then lets MakeFolder or WriteFile touch the
 * disk. The entry count and the byte total run across the whole archive. What was unpacked before
 * a refusal stays on disk, so the caller has to discard the destination folder on failure.
 */
#include "update/ArchiveExtractor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace {

// Counted in UTF-8 bytes, not characters.
constexpr int kMaxNameBytes = 4096;
constexpr size_t kBlock = 64 * 1024;

// Frees the reader on every return path of Extract; archive_read_free also closes the archive.
struct ReaderFree
{
    void operator()(archive *reader) const { archive_read_free(reader); }
};
using Reader = std::unique_ptr<archive, ReaderFree>;

using Refusal = ArchiveExtractor::Refusal;

// Prefers the UTF-8 name and falls back to the raw bytes in the local file name encoding. With
// neither, the empty result is refused by CheckName as BadName.
QString EntryName(archive_entry *entry)
{
    if (const char *utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    if (const char *raw = archive_entry_pathname(entry))
        return QFile::decodeName(raw);
    return QString();
}

// The parts of a checked name that make a path ("." and empty parts dropped).
QString CleanRelative(const QString &name)
{
    // For example "a//./b/" becomes "a/b".
    QStringList parts;
    for (const QString &part : name.split(QLatin1Char('/'))) {
        if (!part.isEmpty() && part != QLatin1String("."))
            parts << part;
    }
    return parts.join(QLatin1Char('/'));
}

Refusal TypeRefusal(archive_entry *entry)
{
    // Tested before the file type, because a hard link entry can carry the type of a regular file.
    if (archive_entry_hardlink(entry) != nullptr)
        return Refusal::Link;
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
    case AE_IFDIR:
        return Refusal::None;
    case AE_IFLNK:
        return Refusal::Link;
    default:
        return Refusal::SpecialFile;
    }
}

// Copies the entry's data into a new file; adds what was written to total.
Refusal WriteFile(archive *reader, const QString &path, bool executable, qint64 &total, qint64 maxTotal)
{
    // An archive need not list a folder before the files in it.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return Refusal::WriteFailed;
    QFile file(path);
    // NewOnly fails on an existing file, so a name that occurs twice ends here as WriteFailed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return Refusal::WriteFailed;
    std::unique_ptr<char[]> block(new char[kBlock]);
    for (;;) {
        const la_ssize_t got = archive_read_data(reader, block.get(), kBlock);
        if (got == 0)
            break;
        // libarchive's warning code is negative too, so a mere warning while reading data also
        // refuses the archive.
        if (got < 0)
            return Refusal::Unreadable;
        // Counts the bytes really unpacked, not the size the header claims, and checks them before
        // writing. Reaching maxTotal exactly is still allowed.
        total += got;
        if (total > maxTotal)
            return Refusal::TooLarge;
        if (file.write(block.get(), got) != got)
            return Refusal::WriteFailed;
    }
    QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                    | QFileDevice::ReadOther;
    if (executable)
        mode |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    // Writes are buffered, so a full disk may only show up in this flush.
    if (!file.setPermissions(mode) || !file.flush())
        return Refusal::WriteFailed;
    file.close();
    return file.error() == QFileDevice::NoError ? Refusal::None : Refusal::WriteFailed;
}

// mkpath also succeeds for an existing folder, so a folder may be listed twice or after its files.
// The mode is set on the last folder of the path only, not on parents made along the way.
Refusal MakeFolder(const QString &path)
{
    QDir dir;
    if (!dir.mkpath(path))
        return Refusal::WriteFailed;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                           | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                           | QFileDevice::ReadOther | QFileDevice::ExeOther)
               ? Refusal::None
               : Refusal::WriteFailed;
}

} // namespace

// Only a whole part ".." is refused: "a..b" passes, while "a/../b" does not, even though it would
// stay inside the folder.
ArchiveExtractor::Refusal ArchiveExtractor::CheckName(const QString &name)
{
    if (name.isEmpty() || name.toUtf8().size() > kMaxNameBytes || name.contains(QChar(0)))
        return Refusal::BadName;
    if (name.startsWith(QLatin1Char('/')))
        return Refusal::AbsolutePath;
    for (const QString &part : name.split(QLatin1Char('/'))) {
        if (part == QLatin1String(".."))
            return Refusal::ParentReference;
    }
    // Names such as "." or "./" have no part left and would mean the destination folder itself.
    return CleanRelative(name).isEmpty() ? Refusal::BadName : Refusal::None;
}

// Only the reader that works from the archive's central directory: an
// archive cut short has none and is refused before anything is unpacked.
ArchiveExtractor::Result ArchiveExtractor::Extract(const QString &archivePath, const QString &destination,
                                                   const Limits &limits)
{
    Result result;
    Reader reader(archive_read_new());
    if (!reader || archive_read_support_format_zip_seekable(reader.get()) != ARCHIVE_OK
        || archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), kBlock)
               != ARCHIVE_OK) {
        result.Reason = Refusal::Unreadable;
        return result;
    }
    const QString root = QDir(destination).absolutePath();
    qint64 total = 0;
    int entries = 0;
    archive_entry *entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // After ARCHIVE_WARN the entry is still usable, so reading goes on.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            result.Reason = Refusal::Unreadable;
            return result;
        }
        // Set before the checks, so that a refusal names the entry it concerns.
        result.Entry = EntryName(entry);
        if (++entries > limits.MaxEntries) {
            result.Reason = Refusal::TooManyEntries;
            return result;
        }
        result.Reason = CheckName(result.Entry);
        if (result.Reason == Refusal::None)
            result.Reason = TypeRefusal(entry);
        if (result.Reason != Refusal::None)
            return result;
        // With ".." and a leading "/" already refused, the joined path lies below root.
        const QString path = root + QLatin1Char('/') + CleanRelative(result.Entry);
        if (archive_entry_filetype(entry) == AE_IFDIR)
            result.Reason = MakeFolder(path);
        else
            result.Reason = WriteFile(reader.get(), path, (archive_entry_perm(entry) & 0100) != 0, total,
                                      limits.MaxTotalBytes);
        if (result.Reason != Refusal::None)
            return result;
    }
    result.Entry.clear();
    return result;
}
