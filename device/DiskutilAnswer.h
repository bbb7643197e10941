#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The facts of one volume, read from a "diskutil info"-style answer.
struct VolumeFacts
{
    QString VolumeName;
    QString MountPoint;
    quint64 ByteCount = 0;
    quint8 FsCode = 0; // 0 HFS+, 1 HFSX, 2 FAT, 3 exFAT, 4 NTFS, 5 APFS
    bool Boot = false;
    bool Hidden = false;
    bool NoFileSystem = false;
    bool Removable = false;
    bool Mounted = true;
};

// The facts of an unpartitioned medium, read from the same kind of answer
// with the slightly different rules of the whole-medium path.
struct WholeMediumFacts
{
    QString Name;
    quint8 FsCode = 0; // 0 the HFS family (HFS, HFS+, HFSX), 2 FAT, 3 exFAT, 4 NTFS, 5 APFS
    // For FAT, the kind code the personality names: 11 FAT32, 4 FAT16, 0
    // any other (FAT12, or no version given).
    quint8 FatKindCode = 0;
    bool Skip = false;
    bool NoFileSystem = false;
    // The answer named a file system the program reads; an unknown one
    // (ext4, ISO 9660, ...) leaves it false and FsCode at 0.
    bool KnownFileSystem = false;
};

// Line rules for answers of the "diskutil info" kind. Every function is pure:
// it reads the answer's lines and nothing else.
class DiskutilAnswer
{
public:
    enum class Listing { StartupDisk, Apfs };

    // The line with every occurrence of `key` removed (ignoring case), trimmed.
    static QString RemainderValue(const QString &line, const QString &key);

    // The second part of the line split at ": " (empty parts dropped), with
    // every pair of blanks removed left to right; not trimmed. `ok` is false
    // when the line has fewer than two parts.
    static QString ColonValue(const QString &line, bool *ok);

    // A size line ("Total Size:" or "Volume Total Space:"). Returns true when
    // the line passed its unit test; `bytes` then holds the byte count
    // (0 when the number is not decimal).
    static bool ReadSizeLine(const QString &line, quint64 *bytes);

    // The facts of one volume (volume listings of the start-up disk and of
    // APFS containers).
    static VolumeFacts ReadVolumeFacts(const QStringList &answer, Listing listing);

    // The facts of an unpartitioned medium.
    static WholeMediumFacts ReadWholeMediumFacts(const QStringList &answer);

    // The first line containing `grepPattern` (case-sensitive, as a grep
    // would pick it), with every `key` removed (ignoring case) and trimmed;
    // empty when no line contains the pattern.
    static QString FirstMatchValue(const QStringList &answer, const QString &grepPattern,
                                   const QString &key);

    // Removable by the disk's own answer: an "Ejectable:" line saying yes, or
    // else a "Protocol:" line naming USB.
    static bool IsRemovableAnswer(const QStringList &answer);

    // A mounted disk image other than a sparse bundle.
    static bool IsDiskImageAnswer(const QStringList &answer);
};
