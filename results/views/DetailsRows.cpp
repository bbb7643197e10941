#include "results/views/DetailsRows.h"

#include "device/DATETIMEREC.h"
#include "device/DateConversion.h"
#include "results/model/tagNTDIR.h"
#include "results/views/CheckCodes.h"
#include "results/views/KindIcons.h"
#include "results/views/SizeTexts.h"

#include <QCoreApplication>
#include <QTreeWidgetItem>

#if __has_include("app/MyRightTreeWidgetItem.h")
#include "app/MyRightTreeWidgetItem.h"
using DetailsRowItem = MyRightTreeWidgetItem;
#else
namespace {
// Until the shared row class is part of the build: the size column sorts by
// the byte count of column 14, every other column by its text.
class DetailsRowItem : public QTreeWidgetItem
{
public:
    explicit DetailsRowItem(QTreeWidget *view)
        : QTreeWidgetItem(view)
    {
    }
    bool operator<(const QTreeWidgetItem &other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (column == 4)
            return text(14).toLongLong() < other.text(14).toLongLong();
        return text(column).toLower() < other.text(column).toLower();
    }
};
} // namespace
#endif

namespace {

constexpr Qt::ItemFlags RowFlags = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
constexpr int LastColumn = 14;
const QSize RowSize(18, 18);

const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

QString Tr(const char *text)
{
    return QCoreApplication::translate("ScanResults", text);
}

} // namespace

DetailsRows::DetailsRows(FsClassCode fsClass)
    : m_fsClass(fsClass)
    , m_font(QStringLiteral("Lucida Grande"), 11)
    , m_folderIcon(KindIcons::Picture(KindIcons::Folder))
{
}

QString DetailsRows::KindText(bool folder, bool deleted)
{
    if (folder)
        return deleted ? Tr("Deleted Folder") : Tr("Folder");
    return deleted ? Tr("Deleted File") : Tr("File");
}

bool DetailsRows::DateFromRecord(const DATETIMEREC &r, QDateTime *value, QString *text)
{
    if (r.Year < 1000 || r.Year > 9999)
        return false;
    const QDate date(r.Year, r.Month, r.Day);
    const QTime time(r.Hour, r.Minute, r.Second);
    if (!date.isValid() || !time.isValid())
        return false;
    *value = QDateTime(date, time);
    const int hour12 = r.Hour % 12 == 0 ? 12 : r.Hour % 12;
    *text = QString::asprintf("%s %02d, %04d %02d:%02d %s", kMonths[r.Month - 1], int(r.Day), int(r.Year), hour12,
                              int(r.Minute), r.Hour < 12 ? "AM" : "PM");
    return true;
}

DetailsRows::Dates DetailsRows::EntryDates(const tagNTDIR &record) const
{
    Dates dates;
    DATETIMEREC created, modified;
    const bool fsEntry = !record.FoundBySignature;
    if (m_fsClass == FsClassCode::Fat && fsEntry) {
        if (record.CreatedTime != 0 || record.CreatedDate != 0) {
            DosDateTimeToDate(&created, record.CreatedTime, record.CreatedDate);
            DateFromRecord(created, &dates.Created, &dates.CreatedText);
        }
        if (record.ModifiedTime != 0 || record.ModifiedDate != 0) {
            DosDateTimeToDate(&modified, record.ModifiedTime, record.ModifiedDate);
            DateFromRecord(modified, &dates.Modified, &dates.ModifiedText);
        }
        return dates;
    }
    if ((m_fsClass == FsClassCode::ExFat || m_fsClass == FsClassCode::Ntfs) && fsEntry) {
        FileTimeToDate(&created, 0, record.CreatedDate);
        FileTimeToDate(&modified, 0, record.ModifiedDate);
        DateFromRecord(created, &dates.Created, &dates.CreatedText);
        DateFromRecord(modified, &dates.Modified, &dates.ModifiedText);
        return dates;
    }
    if (record.DateText.isEmpty()) {
        dates.CreatedText = dates.ModifiedText = QStringLiteral("--  ");
        return dates;
    }
    DateStringToDate(&created, QString::fromLatin1(record.DateText));
    DateFromRecord(created, &dates.Created, &dates.CreatedText);
    dates.Modified = dates.Created;
    dates.ModifiedText = dates.CreatedText;
    return dates;
}

void DetailsRows::Finish(QTreeWidgetItem *row) const
{
    for (int c = 0; c <= LastColumn; ++c) {
        row->setData(c, Qt::FontRole, m_font);
        row->setData(c, Qt::SizeHintRole, RowSize);
    }
}

QTreeWidgetItem *DetailsRows::FileRow(const tagNTDIR &record, const QString &name, qint64 id, qint64 parentId,
                                      quint8 state, bool alignLeft, quint8 category) const
{
    QTreeWidgetItem *row = new DetailsRowItem(nullptr);
    row->setFlags(RowFlags);
    const bool folder = record.IsFolder();
    row->setText(0, name);
    row->setToolTip(0, name);
    row->setText(1, KindText(folder, record.Deleted != 0));
    if (folder) {
        row->setText(4, QStringLiteral("--"));
        row->setText(14, QStringLiteral("0"));
    } else {
        row->setText(4, SizeTexts::GetSizeText(qint64(record.Size)));
        row->setText(14, QString::number(record.Size));
    }
    const QIcon icon = KindIcons::GetKindIcon(name, record.Flags, record.Deleted, category);
    if (!icon.isNull())
        row->setIcon(0, icon);
    row->setText(2, QString::number(id));
    row->setText(3, QString::number(parentId));
    const Dates dates = EntryDates(record);
    row->setText(7, dates.CreatedText);
    row->setText(8, dates.ModifiedText);
    if (dates.Created.isValid())
        row->setData(12, Qt::DisplayRole, dates.Created);
    if (dates.Modified.isValid())
        row->setData(13, Qt::DisplayRole, dates.Modified);
    if (alignLeft)
        for (int c = 0; c <= 3; ++c)
            row->setTextAlignment(c, Qt::AlignLeft | Qt::AlignVCenter);
    row->setCheckState(0, CheckCodes::FromEntryState(state));
    row->setText(11, QString::number(CheckCodes::CodeFromEntryState(state)));
    Finish(row);
    return row;
}

QTreeWidgetItem *DetailsRows::FolderRow(const QString &name, qint64 id, qint64 parentId, quint8 state) const
{
    QTreeWidgetItem *row = new DetailsRowItem(nullptr);
    row->setFlags(RowFlags);
    row->setText(0, name);
    row->setTextAlignment(0, Qt::AlignVCenter);
    row->setText(1, KindText(true, false));
    row->setTextAlignment(1, Qt::AlignVCenter);
    if (state >= 1 && state <= 3) {
        row->setCheckState(0, CheckCodes::FromEntryState(state));
        row->setText(11, QString::number(CheckCodes::CodeFromEntryState(state)));
    }
    row->setIcon(0, m_folderIcon);
    row->setText(2, QString::number(id));
    row->setText(3, QString::number(parentId));
    row->setText(4, QStringLiteral("--"));
    row->setTextAlignment(4, Qt::AlignVCenter);
    if (!name.isEmpty())
        row->setToolTip(0, name);
    row->setText(14, QStringLiteral("0"));
    Finish(row);
    return row;
}
