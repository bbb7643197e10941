#include "results/views/DetailsRowItem.h"

#include "device/FormatSizeText.h"

#include <QFont>
#include <QSize>

namespace {

constexpr int LastColumn = 14;
const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

const QFont &RowFont()
{
    static const QFont font(QStringLiteral("Lucida Grande"), 11);
    return font;
}

} // namespace

DetailsRowItem::DetailsRowItem()
    : DetailsRowBase(nullptr)
{
}

bool DetailsRowItem::DateFromRecord(const DATETIMEREC &r, QDateTime *value, QString *text)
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

void DetailsRowItem::LazyDate::Make() const
{
    if (Made)
        return;
    Made = true;
    if (Present)
        DateFromRecord(Record, &Value, &Text);
}

void DetailsRowItem::SetTexts(const QString &name, const QString &kind, qint64 id, qint64 parentId, int checkCode)
{
    m_name = name;
    m_kind = kind;
    m_id = id;
    m_parentId = parentId;
    m_checkCode = checkCode;
    m_textsSet = true;
}

void DetailsRowItem::SetSize(bool folder, quint64 bytes)
{
    m_folder = folder;
    m_size = folder ? 0 : bytes;
    m_sizeSet = true;
}

void DetailsRowItem::SetDates(const DATETIMEREC *created, const DATETIMEREC *modified, bool noDates)
{
    m_noDates = noDates;
    m_created = LazyDate();
    m_modified = LazyDate();
    if (created) {
        m_created.Record = *created;
        m_created.Present = true;
    }
    if (modified) {
        m_modified.Record = *modified;
        m_modified.Present = true;
    }
}

QVariant DetailsRowItem::Computed(int column, int role) const
{
    if (column < 0 || column > LastColumn)
        return QVariant();
    switch (role) {
    case Qt::FontRole:
        return RowFont();
    case Qt::SizeHintRole:
        return QSize(18, 18);
    case Qt::TextAlignmentRole:
        if (m_alignLeft && column <= 3)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        return QVariant();
    case Qt::ToolTipRole:
        if (column == 0 && m_textsSet && !m_name.isEmpty())
            return m_name;
        return QVariant();
    case Qt::DisplayRole:
        break;
    default:
        return QVariant();
    }
    switch (column) {
    case 0:
        return m_textsSet ? QVariant(m_name) : QVariant();
    case 1:
        return m_textsSet ? QVariant(m_kind) : QVariant();
    case 2:
        return m_textsSet ? QVariant(QString::number(m_id)) : QVariant();
    case 3:
        return m_textsSet ? QVariant(QString::number(m_parentId)) : QVariant();
    case 11:
        return m_textsSet && m_checkCode >= 0 ? QVariant(QString::number(m_checkCode)) : QVariant();
    case 4:
        if (!m_sizeSet)
            return QVariant();
        if (m_sizeText.isEmpty())
            m_sizeText = m_folder ? QStringLiteral("--") : SizeText(m_size, 8);
        return m_sizeText;
    case 14:
        return m_sizeSet ? QVariant(QString::number(m_size)) : QVariant();
    case 7:
    case 8: {
        if (m_noDates)
            return QStringLiteral("--  ");
        const LazyDate &d = column == 7 ? m_created : m_modified;
        d.Make();
        return d.Text.isEmpty() ? QVariant() : QVariant(d.Text);
    }
    case 12:
    case 13: {
        const LazyDate &d = column == 12 ? m_created : m_modified;
        d.Make();
        return d.Value.isValid() ? QVariant(d.Value) : QVariant();
    }
    default:
        return QVariant();
    }
}

QVariant DetailsRowItem::data(int column, int role) const
{
    const QVariant stored = QTreeWidgetItem::data(column, role);
    if (stored.isValid())
        return stored;
    return Computed(column, role);
}

const QString &DetailsRowItem::SortKey() const
{
    if (m_sortKey.isNull())
        m_sortKey = m_name.toCaseFolded();
    return m_sortKey;
}

bool DetailsRowItem::operator<(const QTreeWidgetItem &other) const
{
    const QTreeWidget *view = treeWidget();
    const int column = view ? view->sortColumn() : 0;
    if (column == 4) {
        if (const auto *row = dynamic_cast<const DetailsRowItem *>(&other))
            if (m_sizeSet && row->m_sizeSet)
                return m_size < row->m_size;
        return text(14).toLongLong() < other.text(14).toLongLong();
    }
    if (column == 0) {
        const auto *row = dynamic_cast<const DetailsRowItem *>(&other);
        if (row && m_textsSet && row->m_textsSet && QTreeWidgetItem::data(0, Qt::DisplayRole).isNull()
            && row->QTreeWidgetItem::data(0, Qt::DisplayRole).isNull())
            return SortKey() < row->SortKey();
    }
    const int key = KeyColumn(column);
    return QString::compare(text(key), other.text(key), Qt::CaseInsensitive) < 0;
}
