/*
 * Turns the text answers of the system's disk tools into nodes and strings by looking for labels
 * in their lines. The two volume readers trim the answer, drop its blank lines and walk the rest
 * with one position that only moves forward, so a line a search has passed is not read again. Each
 * search covers a fixed number of lines, and a group or container with no physical disk found
 * within them gives no node. Nothing is kept between calls.
 */
#include "device/StorageListings.h"

#include "platform/DeviceNaming.h"

namespace {

bool Has(const QString &line, const char *what)
{
    return line.contains(QLatin1String(what), Qt::CaseInsensitive);
}

// Lines trimmed, empty ones passed over: the listing readers walk these.
QStringList NonEmptyTrimmed(const QStringList &answer)
{
    // Blank lines must go because the searches count lines: a gap in the answer would use up part
    // of the 10 looked at.
    QStringList lines;
    for (const QString &raw : answer) {
        const QString line = raw.trimmed();
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

// Looks for a line satisfying `match` within the `count` lines from `*pos`.
// On return `*pos` stands behind the last line looked at; the result is the
// index of the line found or -1.
template <typename Match>
int FindWithin(const QStringList &lines, int *pos, int count, Match match)
{
    const int end = qMin<qsizetype>(lines.size(), qsizetype(*pos) + count);
    for (int i = *pos; i < end; ++i) {
        if (match(lines.at(i))) {
            *pos = i + 1;
            return i;
        }
    }
    *pos = end;
    return -1;
}

// Value of a "key: value" line of the storage listing: the second part of the
// line split at ":" (empty parts dropped), trimmed; empty when there is none.
QString ColonPart(const QString &line)
{
    // "Disk: disk2" gives "disk2"; a bare "Disk:" has only one part and gives an empty string,
    // which the disk lookups take as no disk.
    const QStringList parts = line.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return parts.size() >= 2 ? parts.at(1).trimmed() : QString();
}

// Fills the logical-volume part of a node; returns with `*pos` behind the
// last line used.
void ReadLogicalVolume(const QStringList &lines, int *pos, CSVOLUMENODE *node)
{
    // The searches follow the order of the listing, each starting where the one before ended. An
    // early return leaves the logical fields empty, and the caller still adds the node with its
    // physical disk.
    if (FindWithin(lines, pos, 10, [](const QString &l) { return Has(l, "Logical Volume Family"); }) < 0)
        return;
    const auto encryption = [](const QString &l) {
        return Has(l, "Encryption Type:") && (Has(l, "AES-XTS") || Has(l, "None"));
    };
    if (FindWithin(lines, pos, 10, encryption) < 0)
        return;
    const auto logical = [](const QString &l) {
        // Group and family lines contain "Logical Volume" too, so they are ruled out before the
        // rest of a line is taken as the identifier.
        return Has(l, "Logical Volume") && !Has(l, "Logical Volume Group") && !Has(l, "Logical Volume Family");
    };
    const int lv = FindWithin(lines, pos, 10, logical);
    if (lv < 0)
        return;
    const QString &line = lines.at(lv);
    const int at = line.indexOf(QLatin1String("Logical Volume"), 0, Qt::CaseInsensitive);
    // 14 is the length of "Logical Volume": in "+-> Logical Volume ABC" it is found at 4, and the
    // text from 18 on, trimmed, is "ABC".
    node->LvUuid = line.mid(at + 14).trimmed().left(64);
    const int end = qMin<qsizetype>(lines.size(), qsizetype(*pos) + 8);
    for (int i = *pos; i < end; ++i) {
        const QString &l = lines.at(i);
        *pos = i + 1;
        if (Has(l, "Disk:")) {
            const QString value = ColonPart(l);
            if (!value.isEmpty() && !Has(value, "None"))
                node->LvDisk = value.left(24);
        } else if (Has(l, "LV Name:")) {
            // The name ends the walk, so a disk line is taken only when it comes before the name.
            node->LvName = ColonPart(l).left(128);
            return;
        }
    }
}

// The rest of an APFS listing line: key and every "|" removed, trimmed.
QString ApfsRest(const QString &line, const char *key)
{
    QString rest = line;
    rest.remove(QLatin1String(key));
    rest.remove(QLatin1Char('|'));
    return rest.trimmed();
}

} // namespace

QList<CSVOLUMENODE> StorageListings::ReadCoreStorageList(const QStringList &answer)
{
    const QStringList lines = NonEmptyTrimmed(answer);
    QList<CSVOLUMENODE> nodes;
    int pos = 0;
    while (pos < lines.size()) {
        // The position moves on whether or not the line matches, which is what brings the loop to
        // its end.
        if (!Has(lines.at(pos++), "Logical Volume Group"))
            continue;
        if (FindWithin(lines, &pos, 10, [](const QString &l) { return Has(l, "Physical Volume"); }) < 0)
            continue;
        const int disk = FindWithin(lines, &pos, 10, [](const QString &l) { return Has(l, "Disk:"); });
        if (disk < 0 || ColonPart(lines.at(disk)).isEmpty())
            continue;
        CSVOLUMENODE node;
        node.PvDisk = ColonPart(lines.at(disk)).left(24);
        ReadLogicalVolume(lines, &pos, &node);
        nodes.append(node);
    }
    return nodes;
}

QList<APFSVOLUMENODE> StorageListings::ReadApfsList(const QStringList &answer)
{
    const QStringList lines = NonEmptyTrimmed(answer);
    QList<APFSVOLUMENODE> nodes;
    int pos = 0;
    while (pos < lines.size()) {
        const QString &line = lines.at(pos++);
        if (!Has(line, "APFS Container Reference:"))
            continue;
        const QString container = ApfsRest(line, "APFS Container Reference:");
        if (container.isEmpty())
            continue;
        const auto store = [](const QString &l) {
            // A store line with nothing behind its label does not match, so the search goes on to
            // the next one.
            return Has(l, "APFS Physical Store Disk:") && !ApfsRest(l, "APFS Physical Store Disk:").isEmpty();
        };
        const int s = FindWithin(lines, &pos, 10, store);
        if (s < 0)
            continue;
        const QString storeDisk = ApfsRest(lines.at(s), "APFS Physical Store Disk:");
        const QString wholeDisk = DeviceNaming::WholeDiskOfPartition(storeDisk);
        const int end = qMin<qsizetype>(lines.size(), qsizetype(pos) + 50);
        // Walks with the outer position itself, so lines used for this container's volumes are not
        // read again as possible containers.
        for (; pos < end; ++pos) {
            const QString &l = lines.at(pos);
            // Leaves the position on this line, so the outer loop goes on from the start of the
            // next container.
            if (Has(l, "+-- Container disk"))
                break;
            if (!Has(l, "APFS Volume Disk (Role):"))
                continue;
            const QString rest = ApfsRest(l, "APFS Volume Disk (Role):");
            if (rest.isEmpty())
                continue;
            APFSVOLUMENODE node;
            node.ContainerDisk = container.left(24);
            node.StoreWholeDisk = wholeDisk.left(24);
            node.StoreDisk = storeDisk.left(24);
            // "disk1s1 (Data)" is cut at the bracket and gives "disk1s1". value(0) gives an empty
            // string where the split leaves no part.
            node.VolumeDisk = rest.split(QLatin1Char('('), Qt::SkipEmptyParts).value(0).trimmed().left(24);
            nodes.append(node);
        }
    }
    return nodes;
}

QStringList StorageListings::ReadRegistryValues(const QStringList &answer, const QString &key)
{
    QStringList values;
    for (const QString &raw : answer) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || !line.contains(key))
            continue;
        const QStringList parts = line.split(key);
        // A line that starts with the key has an empty first part and is passed over, as is one
        // holding the key twice, which splits into three.
        if (parts.size() != 2 || parts.at(0).isEmpty() || parts.at(1).isEmpty())
            continue;
        QString value = parts.at(1);
        value.remove(QLatin1Char('"'));
        values.append(value.trimmed());
    }
    return values;
}

QList<SERIALNODE> StorageListings::PairSerials(const QStringList &models, const QStringList &serials)
{
    QList<SERIALNODE> nodes;
    if (models.size() != serials.size())
        return nodes;
    for (int i = 0; i < models.size(); ++i) {
        SERIALNODE node;
        node.Model = models.at(i).left(127);
        // A model is cut to 127 characters, but a serial of 128 or more is left empty instead of
        // cut. The node is added all the same, so index i still stands for the same disk.
        node.Serial = serials.at(i).toLatin1().size() >= 128 ? QString() : serials.at(i);
        nodes.append(node);
    }
    return nodes;
}

bool StorageListings::VersionNeedsProtectionCheck(const QString &versionText)
{
    // Found anywhere in the text, so "10.13.6" counts as 10.13.
    return versionText.contains(QLatin1String("10.13"), Qt::CaseInsensitive)
           || versionText.contains(QLatin1String("10.14"), Qt::CaseInsensitive);
}

bool StorageListings::IsIntegrityProtectionOn(const QString &versionText, const QStringList &statusAnswer)
{
    if (!VersionNeedsProtectionCheck(versionText))
        return false;
    bool flag = false;
    bool statusOn = false;
    // Taken as on unless a line says otherwise, so an answer without that line leaves the overall
    // status to decide.
    bool fileSystemProtections = true;
    for (const QString &line : statusAnswer) {
        if (line.contains(QLatin1String("System Integrity Protection status:"))) {
            QString value = line;
            // With the label removed, only the value is searched. "disabled" is tested last and
            // wins where both words appear.
            value.remove(QLatin1String("System Integrity Protection status:"), Qt::CaseInsensitive);
            if (Has(value, "enabled"))
                flag = statusOn = true;
            if (Has(value, "disabled"))
                flag = statusOn = false;
        } else if (line.contains(QLatin1String("Filesystem Protections:"))) {
            QString value = line;
            value.remove(QLatin1String("Filesystem Protections:"), Qt::CaseInsensitive);
            if (Has(value, "enabled"))
                fileSystemProtections = true;
            if (Has(value, "disabled"))
                fileSystemProtections = false;
        }
    }
    // Status enabled with file system protections disabled counts as off. Without a status line
    // the result is off as well.
    if (statusOn && !fileSystemProtections)
        flag = false;
    return flag;
}

QStringList StorageListings::ReadListingIdentifiers(const QStringList &answer)
{
    QStringList identifiers;
    for (const QString &line : answer) {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A line ending in "500 GB disk1s1" gives "disk1s1". Heading lines are not told apart:
        // their last word is listed too.
        if (!words.isEmpty() && !identifiers.contains(words.last()))
            identifiers.append(words.last());
    }
    return identifiers;
}
