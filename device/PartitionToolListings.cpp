#include "device/PartitionToolListings.h"

#include "platform/DeviceNaming.h"

namespace {

QStringList Columns(const QString &line)
{
    return line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// One partition row of an MBR listing.
struct MbrRow
{
    quint64 Start = 0;
    QString Number;
    QString Type1;
    QString Type2;
};

bool ReadMbrRow(const QString &line, MbrRow *row)
{
    const QStringList cols = Columns(line);
    if (cols.size() < 11)
        return false;
    // A start that fills its field is printed joined to the bracket.
    const QString start = cols.at(9).size() == 1 ? cols.at(10) : cols.at(9).mid(1);
    row->Start = start.toULongLong();
    row->Number = cols.at(0);
    row->Number.remove(QLatin1Char(':'));
    row->Number.remove(QLatin1Char('*'));
    row->Type1 = cols.value(12);
    row->Type2 = cols.value(13);
    if (row->Type1.compare(QLatin1String("Extended"), Qt::CaseInsensitive) != 0) {
        row->Type1 = cols.value(13);
        row->Type2 = cols.value(14);
    }
    return true;
}

bool Is(const QString &word, const char *what)
{
    return word.compare(QLatin1String(what), Qt::CaseInsensitive) == 0;
}

QList<MbrRow> ReadMbrRows(const QStringList &listing)
{
    QList<MbrRow> rows;
    for (int i = 5; i < listing.size(); ++i) {
        MbrRow row;
        if (ReadMbrRow(listing.at(i), &row))
            rows.append(row);
    }
    return rows;
}

FDISKNODE *FindNode(QList<FDISKNODE> *nodes, quint64 start, const QString &devicePath)
{
    for (FDISKNODE &node : *nodes) {
        if (node.StartSector == start && node.DevicePath == devicePath)
            return &node;
    }
    return nullptr;
}

} // namespace

QString PartitionToolListings::FindApplePartitionName(const QStringList &listing, const QString &diskName,
                                                      quint64 startSector)
{
    const QString full = QString::number(startSector);
    const QString half = QString::number(qint64(startSector) / 2);
    for (const QString &line : listing) {
        const QStringList words = Columns(line);
        for (const QString &word : words) {
            if (word == full || word == half) {
                QString number = words.first();
                number.remove(QLatin1Char(':'));
                return DeviceNaming::PartitionName(diskName, number);
            }
        }
    }
    return QString();
}

int PartitionToolListings::FindGptPartitionNumber(const QStringList &listing, quint64 startSector, bool countRows)
{
    int count = 0;
    for (int i = 0; i < listing.size(); ++i) {
        const QString &line = listing.at(i);
        if (line.contains(QLatin1String("MBR part")))
            continue;
        const QStringList cols = Columns(line);
        if (cols.isEmpty())
            continue;
        const quint64 start = cols.at(0).toULongLong();
        const bool gptRow = line.contains(QLatin1String("GPT part"));
        if (start == startSector && gptRow && cols.size() >= 4)
            return countRows ? count + 1 : cols.at(2).toInt();
        if (start != startSector || gptRow) {
            if (gptRow && cols.size() >= 3)
                ++count;
            continue;
        }
        // The start matched a row that is not a partition row: the partition
        // may be the row that follows it.
        if (++i >= listing.size())
            break;
        const QString &next = listing.at(i);
        const QStringList nextCols = Columns(next);
        if (nextCols.size() >= 3 && nextCols.at(0).toLongLong() > qint64(startSector)
            && next.contains(QLatin1String("GPT part")))
            return count + 1;
    }
    return 0;
}

QString PartitionToolListings::FindListingIdentifier(const QStringList &listing, const QString &diskName, int number)
{
    if (number <= 0)
        return QString();
    for (const QString &line : listing) {
        const QStringList cols = Columns(line);
        if (cols.size() < 2)
            continue;
        if (DeviceNaming::PartitionNumber(diskName, cols.last()) == number)
            return cols.last();
    }
    return QString();
}

void PartitionToolListings::ReadMbrListingNames(const QStringList &listing, const QString &devicePath,
                                                const QString &diskName, QList<FDISKNODE> *nodes)
{
    const QList<MbrRow> rows = ReadMbrRows(listing);
    bool lbaExtended = false;
    for (const MbrRow &row : rows)
        lbaExtended = lbaExtended || (Is(row.Type1, "Extended") && Is(row.Type2, "LBA"));

    uint running = 0;
    uint lastAssigned = 0;
    int extendedRows = 0;
    bool inExtended = false;
    for (const MbrRow &row : rows) {
        const bool extended = Is(row.Type1, "Extended")
                              && (Is(row.Type2, "DOS") || (lbaExtended && Is(row.Type2, "LBA")));
        bool assign = false;
        if (extended) {
            ++extendedRows;
            if (extendedRows == 1) {
                running = row.Number.toUInt();
                assign = true;
            } else if (lbaExtended) {
                running = lastAssigned;
                assign = true;
            }
        }
        // Ordinary rows, and later extended rows outside LBA mode, are numbered
        // upward once the first extended row has been met.
        if (!assign)
            assign = inExtended;
        FDISKNODE *node = FindNode(nodes, row.Start, devicePath);
        if (assign) {
            if (node) {
                ++running;
                node->BsdName = DeviceNaming::PartitionName(diskName, QString::number(running)).left(23);
                lastAssigned = running;
            }
            inExtended = true;
        } else if (node) {
            node->BsdName = DeviceNaming::PartitionName(diskName, row.Number).left(23);
            lastAssigned = row.Number.toUInt();
        }
    }
}
