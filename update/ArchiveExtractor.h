#pragma once

#include <QString>
#include <QtGlobal>

// How much an archive may unpack to.
struct ExtractionLimits
{
    qint64 MaxTotalBytes = qint64(2) * 1024 * 1024 * 1024;
    int MaxEntries = 100000;
};

// Unpacks an update archive (ZIP, through libarchive) into an empty folder.
// Only plain files and folders are made, each strictly below the folder:
// the first entry with an absolute path, a ".." part, a link (symbolic or
// hard), a device, a pipe or a socket refuses the whole archive. Files get
// the modes 0644 or 0755 (setuid, setgid and the sticky bit are dropped) and
// are never written over.
class ArchiveExtractor
{
public:
    enum class Refusal {
        None,
        Unreadable,      // not a ZIP archive, broken or cut short
        BadName,         // an empty or over-long name
        AbsolutePath,
        ParentReference,
        Link,
        SpecialFile,     // device, pipe, socket
        TooLarge,
        TooManyEntries,
        WriteFailed,     // the file or folder could not be made (a name used twice)
    };

    using Limits = ExtractionLimits;

    struct Result
    {
        Refusal Reason = Refusal::None;
        QString Entry;  // the entry that was refused
        bool Ok() const { return Reason == Refusal::None; }
    };

    static Result Extract(const QString &archivePath, const QString &destination, const Limits &limits = Limits());

    // The check of one entry's name (a path with "/" between its parts).
    static Refusal CheckName(const QString &name);
};
