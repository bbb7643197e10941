/*
 * Turns the text lines of a diskutil-style answer into facts about a volume or a whole medium. The
 * two fact readers go through the lines once, pick a rule by the key a line contains, and take the
 * value with RemainderValue or ColonValue; size lines go through ReadSizeLine, and the first one
 * that passes ends the reading. Line order therefore matters: a later line can overrule an earlier
 * one, and lines after the size are not looked at. The remaining functions answer single questions
 * from the same lines and keep no state.
 */
#include "device/DiskutilAnswer.h"

namespace {

const QString kNoFileSystem = QStringLiteral("Not applicable (no file system)");

bool ContainsNoCase(const QString &text, const QString &what)
{
    return text.contains(what, Qt::CaseInsensitive);
}

// File-system code by a personality value; `fallback` when nothing matches.
quint8 FsCodeOfPersonality(const QString &value, quint8 fallback)
{
    if (ContainsNoCase(value, QStringLiteral("HFS+")))
        return 0;
    if (ContainsNoCase(value, QStringLiteral("FAT32")))
        return 2;
    if (ContainsNoCase(value, QStringLiteral("ExFAT")))
        return 3;
    if (ContainsNoCase(value, QStringLiteral("NTFS")))
        return 4;
    if (ContainsNoCase(value, QStringLiteral("APFS")))
        return 5;
    // ReadVolumeFacts passes the code it already has, so an unknown name leaves that unchanged;
    // WholeMediumCode passes a marker to notice the miss.
    return fallback;
}

// File-system code of an unpartitioned medium by its personality value:
// the codes above, and the plain names of the two families they leave out
// (classic HFS with the HFS family, "MS-DOS FAT12/16" with FAT). False for a
// file system the program does not read.
bool WholeMediumCode(const QString &value, quint8 *code)
{
    // No file-system code has this value, so it can stand for "nothing matched".
    const quint8 unknown = 0xff;
    quint8 found = FsCodeOfPersonality(value, unknown);
    if (found == unknown && ContainsNoCase(value, QStringLiteral("HFS")))
        found = 0;
    // Tried only after the exact names, because "ExFAT" contains "FAT" too and would otherwise
    // become 2 instead of 3. "MS-DOS FAT16" matches none of them and gets its 2 here.
    if (found == unknown && ContainsNoCase(value, QStringLiteral("FAT")))
        found = 2;
    if (found == unknown)
        return false;
    *code = found;
    return true;
}

bool IsSizeLine(const QString &line)
{
    return line.contains(QLatin1String("Total Size:")) || line.contains(QLatin1String("Volume Total Space:"));
}

} // namespace

// "   Mount Point:   /Volumes/Data" gives "/Volumes/Data". A line without the key comes back
// whole, only trimmed.
QString DiskutilAnswer::RemainderValue(const QString &line, const QString &key)
{
    QString rest = line;
    rest.remove(key, Qt::CaseInsensitive);
    return rest.trimmed();
}

// "Protocol:    USB" splits into "Protocol" and "   USB"; removing the pair of blanks leaves "
// USB". An odd blank can thus remain, which is why callers that keep a name trim it. A key with
// nothing after its colon has no second part and sets ok to false.
QString DiskutilAnswer::ColonValue(const QString &line, bool *ok)
{
    const QStringList parts = line.split(QStringLiteral(": "), Qt::SkipEmptyParts);
    if (parts.size() < 2) {
        *ok = false;
        return QString();
    }
    *ok = true;
    QString value = parts.at(1);
    value.replace(QLatin1String("  "), QString());
    return value;
}

// Finds the byte count by word position. "Total Size: 500.1 GB (500107862016 Bytes)" has the
// number as word 4 and its unit as word 5; "Volume Total Space:" is one word longer, so there they
// are words 5 and 6. On false, *bytes is left untouched.
bool DiskutilAnswer::ReadSizeLine(const QString &line, quint64 *bytes)
{
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString number;
    QString unit;
    if (line.contains(QLatin1String("Volume Total Space:"))) {
        if (words.size() < 7)
            return false;
        number = words.at(5);
        unit = words.at(6);
        unit.remove(QLatin1Char(')'));
        if (!unit.contains(QLatin1String("Bytes"), Qt::CaseInsensitive))
            return false;
    } else {
        if (words.size() < 6)
            return false;
        number = words.at(4);
        unit = words.at(5);
        unit.remove(QLatin1Char(')'));
        if (!unit.contains(QLatin1Char('B'), Qt::CaseInsensitive))
            return false;
    }
    number.remove(QLatin1Char('('));
    bool ok = false;
    // A number that does not parse still counts as a size line that was read, with 0 bytes; the
    // callers then hide or skip the volume.
    const quint64 value = number.toULongLong(&ok, 10);
    *bytes = ok ? value : 0;
    return true;
}

// Each line goes to the first branch whose key it contains, and a fact no line mentions keeps its
// default from VolumeFacts. The listing kind changes just two rules: the "Mounted:" line and the
// Apple_CoreStorage type count for the start-up disk alone.
VolumeFacts DiskutilAnswer::ReadVolumeFacts(const QStringList &answer, Listing listing)
{
    const bool startup = listing == Listing::StartupDisk;
    VolumeFacts facts;
    for (const QString &line : answer) {
        bool ok = false;
        if (line.contains(QLatin1String("Volume Name:"))) {
            if (ContainsNoCase(RemainderValue(line, QStringLiteral("Volume Name:")), kNoFileSystem))
                facts.NoFileSystem = true;
            const QString value = ColonValue(line, &ok);
            if (ok)
                facts.VolumeName = value.trimmed();
        } else if (line.contains(QLatin1String("Mount Point:"))) {
            facts.MountPoint = RemainderValue(line, QStringLiteral("Mount Point:"));
            if (facts.MountPoint == QLatin1String("/"))
                facts.Boot = true;
            if (facts.MountPoint.startsWith(QLatin1String("/private/var/"), Qt::CaseInsensitive))
                facts.Hidden = true;
        } else if (line.contains(QLatin1String("Mounted:"))) {
            if (startup) {
                const QString value = RemainderValue(line, QStringLiteral("Mounted:"));
                // Compared as a whole, since "Not applicable (no file system)" also begins with
                // "No" and must set NoFileSystem instead.
                if (value.compare(QLatin1String("No"), Qt::CaseInsensitive) == 0)
                    facts.Mounted = false;
                if (ContainsNoCase(value, kNoFileSystem))
                    facts.NoFileSystem = true;
            }
        } else if (line.contains(QLatin1String("Partition Type:"))) {
            const QString value = ColonValue(line, &ok);
            if (!ok)
                continue;
            // Apple_CoreStorage takes back a NoFileSystem set by an earlier line, while a line
            // after it can set the flag again.
            if (ContainsNoCase(value, QStringLiteral("Apple_Boot")))
                facts.NoFileSystem = true;
            else if (ContainsNoCase(value, QStringLiteral("EFI")))
                facts.Hidden = true;
            else if (startup && ContainsNoCase(value, QStringLiteral("Apple_CoreStorage")))
                facts.NoFileSystem = false;
        } else if (line.contains(QLatin1String("File System Personality:"))) {
            const QString value = ColonValue(line, &ok);
            if (ok)
                facts.FsCode = FsCodeOfPersonality(value, facts.FsCode);
        } else if (IsSizeLine(line)) {
            quint64 bytes = 0;
            // A size line that fails its unit test is passed over and the reading goes on; one
            // that passes ends it, even with 0 bytes.
            if (ReadSizeLine(line, &bytes)) {
                facts.ByteCount = bytes;
                if (bytes == 0)
                    facts.Hidden = true;
                break;
            }
        } else if (line.contains(QLatin1String("Ejectable: "))) {
            // A "No" here clears what an earlier "Protocol: " line set, while a USB protocol line
            // further down sets it again.
            const QString value = ColonValue(line, &ok);
            if (ok && value.contains(QLatin1String("Yes")))
                facts.Removable = true;
            if (ok && value.contains(QLatin1String("No")))
                facts.Removable = false;
        } else if (line.contains(QLatin1String("Protocol: "))) {
            const QString value = ColonValue(line, &ok);
            if (ok && value.contains(QLatin1String("USB")))
                facts.Removable = true;
        }
    }
    return facts;
}

// Follows the same line-by-line scheme as ReadVolumeFacts, but what hides a volume there sets Skip
// here, and the "Mounted:" and Apple_CoreStorage rules hold without a listing kind.
WholeMediumFacts DiskutilAnswer::ReadWholeMediumFacts(const QStringList &answer)
{
    WholeMediumFacts facts;
    for (const QString &line : answer) {
        bool ok = false;
        if (line.contains(QLatin1String("Volume Name:"))) {
            if (ContainsNoCase(RemainderValue(line, QStringLiteral("Volume Name:")), kNoFileSystem))
                facts.NoFileSystem = true;
            const QString value = ColonValue(line, &ok);
            if (ok)
                facts.Name = value.trimmed();
        } else if (line.contains(QLatin1String("Mount Point:"))) {
            if (RemainderValue(line, QStringLiteral("Mount Point:"))
                    .startsWith(QLatin1String("/private/var/"), Qt::CaseInsensitive))
                facts.Skip = true;
        } else if (line.contains(QLatin1String("Mounted:"))) {
            if (ContainsNoCase(RemainderValue(line, QStringLiteral("Mounted:")), kNoFileSystem))
                facts.NoFileSystem = true;
        } else if (line.contains(QLatin1String("Partition Type:"))) {
            const QString value = ColonValue(line, &ok);
            if (!ok)
                continue;
            if (ContainsNoCase(value, QStringLiteral("Apple_Boot")))
                facts.NoFileSystem = true;
            else if (ContainsNoCase(value, QStringLiteral("EFI")))
                facts.Skip = true;
            else if (ContainsNoCase(value, QStringLiteral("Apple_CoreStorage")))
                facts.NoFileSystem = false;
        } else if (line.contains(QLatin1String("File System Personality:"))
                   || line.contains(QLatin1String("File System:"))) {
            const QString value = ColonValue(line, &ok);
            if (ok) {
                // Each such line decides KnownFileSystem anew. For a name that is not recognised
                // it becomes false, and FsCode keeps its former value.
                facts.KnownFileSystem = WholeMediumCode(value, &facts.FsCode);
                // "MS-DOS FAT32" gives kind 11 beside FsCode 2; "MS-DOS FAT12" gives 0 beside the
                // same FsCode.
                facts.FatKindCode = ContainsNoCase(value, QStringLiteral("FAT32"))   ? 11
                                    : ContainsNoCase(value, QStringLiteral("FAT16")) ? 4
                                                                                     : 0;
            }
        } else if (IsSizeLine(line)) {
            quint64 bytes = 0;
            if (ReadSizeLine(line, &bytes)) {
                if (bytes == 0)
                    facts.Skip = true;
                break;
            }
        }
    }
    return facts;
}

// The pattern is matched as plain text, not as a regular expression. An empty result can also mean
// that the line was found with nothing besides the key.
QString DiskutilAnswer::FirstMatchValue(const QStringList &answer, const QString &grepPattern,
                                        const QString &key)
{
    for (const QString &line : answer) {
        if (line.contains(grepPattern))
            return RemainderValue(line, key);
    }
    return QString();
}

bool DiskutilAnswer::IsRemovableAnswer(const QStringList &answer)
{
    // An "Ejectable:" line saying no does not settle the matter: the second pass still makes a USB
    // disk removable. Both passes search the whole line, so the spacing after the colon is of no
    // account.
    for (const QString &line : answer) {
        if (line.contains(QLatin1String("Ejectable:")) && ContainsNoCase(line, QStringLiteral("Yes")))
            return true;
    }
    for (const QString &line : answer) {
        if (line.contains(QLatin1String("Protocol:")) && ContainsNoCase(line, QStringLiteral("USB")))
            return true;
    }
    return false;
}

// Two passes, because the media name that rules a sparse bundle out may stand before or after the
// line that makes the answer a candidate. "Protocol: Disk Image" alone gives true; together with
// the sparse bundle media name it gives false.
bool DiskutilAnswer::IsDiskImageAnswer(const QStringList &answer)
{
    bool candidate = false;
    for (const QString &line : answer)
        candidate = candidate || line.contains(QLatin1String("Disk Image"));
    if (!candidate)
        return false;
    for (const QString &line : answer) {
        if (line.contains(QLatin1String("Device / Media Name:"))
            && ContainsNoCase(line, QStringLiteral("Apple sparse bundle disk image media")))
            return false;
    }
    return true;
}
