#pragma once

#include "platform/FileStamp.h"

#include <QByteArray>
#include <QString>

#include <optional>

class LocalClock;
struct tagNTDIR;

// Dates of recovered files. Only the modification time can be set on Linux;
// it takes the date the source recorded, to the source's own precision.
namespace SavedFileDates {

// How a file system keeps an entry's dates in its date words.
enum class DateWords {
    Dos,       // FAT: DOS date word and time word, local time, 2-second steps
    ExFat,     // exFAT: a 32-bit timestamp (DOS date high, time low) in the date word, and its
               // 10 ms count and UTC offset in the time word (ExFatTimeExtra); local time
               // unless the offset is valid
    FileTime,  // NTFS: a FILETIME, upper half in the date word, lower half in the time word, UTC
};

// The modification date from the entry's date words, built from their
// fields: FAT to its 2-second step, exFAT to 10 ms (exact where it kept its
// UTC offset), NTFS to 100 ns. Local times are read in the clock's zone. A
// date that is no real date (a zero date word, day 0, an NTFS time before
// 1970) gives none.
std::optional<FileStamp> FromEntry(const tagNTDIR &record, DateWords words, LocalClock &clock);
// The same in the machine's time zone.
std::optional<FileStamp> FromEntry(const tagNTDIR &record, DateWords words);

// From a capture text "yyyyMMddHHmmss" (local time, to the second); empty or
// unusable text gives none, seconds above 59 are left out.
std::optional<FileStamp> FromText(const QByteArray &text, LocalClock &clock);
std::optional<FileStamp> FromText(const QByteArray &text);

// The date a saved file of the entry gets: a find by content (which has no
// date words) its capture date, any other entry its file system's date.
std::optional<FileStamp> ForEntry(const tagNTDIR &record, DateWords words);

// Sets the date on the file at path, not through a link; a missing date or
// a path that does not resolve changes nothing. The savers date the files
// they write through their open handles (RecoveredFile::Finish); this serves
// callers that hold only a path.
void ApplyToPath(const QString &path, const std::optional<FileStamp> &when);

} // namespace SavedFileDates
