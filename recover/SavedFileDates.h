#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

struct tagNTDIR;

// Dates of recovered files. Only the modification time can be set on Linux;
// it takes the date the source recorded, to the minute.
namespace SavedFileDates {

// From the entry's date words: FAT time and date words, or (fileTimeWords)
// the upper half of a FILETIME, which gives the day.
std::optional<QDateTime> FromEntry(const tagNTDIR &record, bool fileTimeWords);

// From a capture text "yyyyMMddHHmmss"; empty or unusable text gives none.
std::optional<QDateTime> FromText(const QByteArray &text);

// Sets the date on the file at path, not through a link; a missing date or
// a path that does not resolve changes nothing.
void ApplyToPath(const QString &path, const std::optional<QDateTime> &when);

} // namespace SavedFileDates
