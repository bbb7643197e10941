#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

struct tagNTDIR;

// Dates of recovered files. Only the modification time can be set on Linux;
// it takes the date the source recorded, to the minute.
namespace SavedFileDates {

// How a file system keeps an entry's dates in its date words.
enum class DateWords {
    Dos,       // FAT: DOS date word and time word, local time
    ExFat,     // exFAT: a 32-bit timestamp (DOS date high, time low) in the date word, local time
    FileTime,  // NTFS: a FILETIME, upper half in the date word, lower half in the time word, UTC
};

// The modification date from the entry's date words: FAT and exFAT to the
// minute, NTFS to the second.
std::optional<QDateTime> FromEntry(const tagNTDIR &record, DateWords words);

// From a capture text "yyyyMMddHHmmss"; empty or unusable text gives none.
std::optional<QDateTime> FromText(const QByteArray &text);

// Sets the date on the file at path, not through a link; a missing date or
// a path that does not resolve changes nothing.
void ApplyToPath(const QString &path, const std::optional<QDateTime> &when);

} // namespace SavedFileDates
