/*
 * Gives the details view rows that keep their values in compact members and produce texts, fonts
 * and dates when data() is asked for them. SetTexts, SetSize and SetDates fill the members; a
 * value stored through the base item takes precedence over the computed one. setData therefore
 * marks columns whose text was stored, and the shortcuts for ids, text lengths and sorting step
 * aside for those. InNameOrder sorts a whole list at once and leaves a rank in its rows, which
 * later comparisons use instead of the names.
 */
#include "results/views/DetailsRowItem.h"

#include "device/FormatSizeText.h"
#include "results/views/DetailsColumn.h"

#include <QFont>
#include <QSize>

#include <algorithm>
#include <deque>

namespace {

constexpr int LastColumn = DetailsColumn::Bytes;
const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// One font serves all rows, built at first use because a QFont needs the application object to
// exist.
const QFont &RowFont()
{
    static const QFont font(QStringLiteral("Lucida Grande"), 11);
    return font;
}

// The kind texts rows have shown, each kept once for the program's life:
// a handful (file, folder, deleted ones, in the languages used).
const QString *SharedKind(const QString &kind)
{
    // Rows hold pointers into this container, so it must be one that leaves its elements in place
    // when it grows; a deque does so for push_back.
    static std::deque<QString> kinds;
    // A null and an empty QString compare equal, so the null state is compared separately to give
    // a row back the kind it was given.
    for (const QString &known : kinds)
        if (known.isNull() == kind.isNull() && known == kind)
            return &known;
    kinds.push_back(kind);
    return &kinds.back();
}

// Clamping keeps an impossible value impossible: a month of 257 becomes 255 and is rejected later,
// where cutting it to a byte would turn it into January.
quint8 FieldByte(quint16 value)
{
    return quint8(std::min<quint16>(value, 255));
}

} // namespace

// Built by Dates() when a date is first asked for, so rows whose dates are not requested don't pay
// for two texts and two QDateTime values.
struct DetailsRowItem::DateTexts
{
    QString CreatedText;
    QString ModifiedText;
    QDateTime Created;
    QDateTime Modified;
};

DetailsRowItem::DetailsRowItem()
    : DetailsRowBase(nullptr)
    , m_textsSet(false)
    , m_folder(false)
    , m_sizeSet(false)
    , m_alignLeft(false)
    , m_noDates(false)
    , m_hasCreated(false)
    , m_hasModified(false)
    , m_iconSet(false)
{
}

// Defaulted here rather than in the class because destroying m_dates needs the complete DateTexts.
DetailsRowItem::~DetailsRowItem() = default;

// Returns false and leaves both outputs untouched when the year lacks four digits or the date or
// time does not exist. The validity check must come before the text is made, since it guarantees a
// month from 1 to 12 for the kMonths index.
bool DetailsRowItem::DateFromRecord(const DATETIMEREC &r, QDateTime *value, QString *text)
{
    if (r.Year < 1000 || r.Year > 9999)
        return false;
    const QDate date(r.Year, r.Month, r.Day);
    const QTime time(r.Hour, r.Minute, r.Second);
    if (!date.isValid() || !time.isValid())
        return false;
    *value = QDateTime(date, time);
    // Hours 0 and 12 both show as 12. A record of 7 March 2021, 15:05 gives "Mar 07, 2021 03:05
    // PM".
    const int hour12 = r.Hour % 12 == 0 ? 12 : r.Hour % 12;
    *text = QString::asprintf("%s %02d, %04d %02d:%02d %s", kMonths[r.Month - 1], int(r.Day), int(r.Year), hour12,
                              int(r.Minute), r.Hour < 12 ? "AM" : "PM");
    return true;
}

// Converts both packed records at the first request and keeps the result until SetDates resets it.
// A missing or invalid date leaves an empty text and an invalid QDateTime, which Computed reports
// as no value.
const DetailsRowItem::DateTexts &DetailsRowItem::Dates() const
{
    if (!m_dates) {
        m_dates = std::make_unique<DateTexts>();
        if (m_hasCreated)
            DateFromRecord(UnpackDate(m_createdRecord), &m_dates->Created, &m_dates->CreatedText);
        if (m_hasModified)
            DateFromRecord(UnpackDate(m_modifiedRecord), &m_dates->Modified, &m_dates->ModifiedText);
    }
    return *m_dates;
}

// Packs the date into 56 bits: the year in the low 16, then month, day, hour, minute and second in
// a byte each. UnpackDate mirrors these shifts, so the two must change together.
quint64 DetailsRowItem::PackDate(const DATETIMEREC &r)
{
    return quint64(r.Year) | quint64(FieldByte(r.Month)) << 16 | quint64(FieldByte(r.Day)) << 24
           | quint64(FieldByte(r.Hour)) << 32 | quint64(FieldByte(r.Minute)) << 40
           | quint64(FieldByte(r.Second)) << 48;
}

DATETIMEREC DetailsRowItem::UnpackDate(quint64 packed)
{
    DATETIMEREC r;
    r.Year = quint16(packed & 0xFFFF);
    r.Month = quint16((packed >> 16) & 0xFF);
    r.Day = quint16((packed >> 24) & 0xFF);
    r.Hour = quint16((packed >> 32) & 0xFF);
    r.Minute = quint16((packed >> 40) & 0xFF);
    r.Second = quint16((packed >> 48) & 0xFF);
    return r;
}

void DetailsRowItem::SetTexts(const QString &name, const QString &kind, qint64 id, qint64 parentId, int checkCode)
{
    m_name = name;
    m_kind = SharedKind(kind);
    m_id = id;
    m_parentId = parentId;
    // Any negative code is kept as -1, which Computed treats as no code.
    m_checkCode = qint8(checkCode < 0 ? -1 : checkCode);
    m_textsSet = true;
    // The rank from an earlier InNameOrder belongs to the old name; 0 makes NameLess compare texts
    // again.
    m_rankGeneration = 0;
}

void DetailsRowItem::SetSize(bool folder, quint64 bytes)
{
    m_folder = folder;
    // A folder counts as 0 bytes when sorting by size, whatever the caller passes, while its size
    // text is "--".
    m_size = folder ? 0 : bytes;
    m_sizeSet = true;
}

void DetailsRowItem::SetDates(const DATETIMEREC *created, const DATETIMEREC *modified, bool noDates)
{
    m_noDates = noDates;
    // Texts built from the previous records must go, or Dates() would keep returning them.
    m_dates.reset();
    m_hasCreated = created != nullptr;
    m_hasModified = modified != nullptr;
    m_createdRecord = PackDate(created ? *created : DATETIMEREC());
    m_modifiedRecord = PackDate(modified ? *modified : DATETIMEREC());
}

// Derives a value from the members for columns up to Bytes. An invalid QVariant means there is
// nothing to show, which is also the answer before the matching setter has run.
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
        if (m_alignLeft && column <= DetailsColumn::ParentId)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        return QVariant();
    case Qt::ToolTipRole:
        if (column == DetailsColumn::Name && m_textsSet && !m_name.isEmpty())
            return m_name;
        return QVariant();
    case Qt::DisplayRole:
        break;
    default:
        return QVariant();
    }
    switch (column) {
    case DetailsColumn::Name:
        return m_textsSet ? QVariant(m_name) : QVariant();
    case DetailsColumn::Kind:
        return m_textsSet ? QVariant(*m_kind) : QVariant();
    case DetailsColumn::Id:
        return m_textsSet ? QVariant(QString::number(m_id)) : QVariant();
    case DetailsColumn::ParentId:
        return m_textsSet ? QVariant(QString::number(m_parentId)) : QVariant();
    case DetailsColumn::CheckCode:
        return m_textsSet && m_checkCode >= 0 ? QVariant(QString::number(m_checkCode)) : QVariant();
    case DetailsColumn::Size:
        if (!m_sizeSet)
            return QVariant();
        // The Size column shows the scaled text and Bytes the plain number; operator< reads the
        // latter when a row has no size of its own to compare.
        return m_folder ? QStringLiteral("--") : SizeText(m_size, 8);
    case DetailsColumn::Bytes:
        return m_sizeSet ? QVariant(QString::number(m_size)) : QVariant();
    case DetailsColumn::Created:
    case DetailsColumn::Modified: {
        // This affects the two text columns alone; the value columns below still return the dates
        // when records were given.
        if (m_noDates)
            return QStringLiteral("--  ");
        const QString &text = column == DetailsColumn::Created ? Dates().CreatedText : Dates().ModifiedText;
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case DetailsColumn::CreatedValue:
    case DetailsColumn::ModifiedValue: {
        // Asking the flags first avoids building the date cache for a row without that date.
        if (!(column == DetailsColumn::CreatedValue ? m_hasCreated : m_hasModified))
            return QVariant();
        const QDateTime &value = column == DetailsColumn::CreatedValue ? Dates().Created : Dates().Modified;
        return value.isValid() ? QVariant(value) : QVariant();
    }
    default:
        return QVariant();
    }
}

QVariant DetailsRowItem::OwnRole(int column, int role) const
{
    if (column != DetailsColumn::Name)
        return QVariant();
    // The state is kept plus one so that 0 can mean no check box: Qt::Checked, which is 2, is held
    // as 3.
    if (role == Qt::CheckStateRole && m_checkState != 0)
        return int(m_checkState - 1);
    if (role == Qt::DecorationRole && m_iconSet)
        return m_icon;
    return QVariant();
}

// Looks in the base item first, so an explicitly stored value wins, then in the row's own check
// state and icon, and computes the rest.
QVariant DetailsRowItem::data(int column, int role) const
{
    const QVariant stored = QTreeWidgetItem::data(column, role);
    if (stored.isValid())
        return stored;
    if (column == DetailsColumn::Name && (role == Qt::CheckStateRole || role == Qt::DecorationRole))
        return OwnRole(column, role);
    return Computed(column, role);
}

void DetailsRowItem::setData(int column, int role, const QVariant &value)
{
    // The mark is set even if the base item ends up with no value, and setData does not take it
    // back. The limit of 32 keeps the shift within the mask.
    if ((role == Qt::DisplayRole || role == Qt::EditRole) && column >= 0 && column < 32)
        m_storedTexts |= 1u << column;
    // The compact members take a check state or icon just while the base item holds none. Once the
    // base has a value, data() would find that one first, so later changes must go there too.
    if (column == DetailsColumn::Name && (role == Qt::CheckStateRole || role == Qt::DecorationRole)
        && !QTreeWidgetItem::data(column, role).isValid()) {
        if (!treeWidget()) {
            // Not in a view yet: nobody to tell.
            if (role == Qt::CheckStateRole) {
                m_checkState = value.isValid() ? quint8(value.toInt() + 1) : 0;
            } else {
                m_icon = value.value<QIcon>();
                m_iconSet = value.isValid();
            }
            return;
        }
        // In a view: an unchanged value is no change, as for any item.
        if (OwnRole(column, role) == value)
            return;
    }
    // The base item stores the value and tells the view about the change. From then on its copy
    // hides the one in m_checkState or m_icon.
    QTreeWidgetItem::setData(column, role, value);
}

// Takes the number straight from the member when it is what the Id column shows; otherwise it
// parses the text, and a text that is no number gives 0.
qint64 DetailsRowItem::IdOf(const QTreeWidgetItem *row)
{
    if (const auto *own = Of(row))
        if (own->m_textsSet && !own->TextStored(DetailsColumn::Id))
            return own->m_id;
    return row->text(DetailsColumn::Id).toLongLong();
}

namespace {

qsizetype Digits(quint64 value)
{
    // Starts at one because zero is also written with a digit.
    qsizetype digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// The characters of the unit part of a size text: " KB", " MB", " GB" as translated.
qsizetype UnitLength(int shift)
{
    // One whole unit is written with the single digit 1, so dropping one character leaves the
    // unit: 4 - 1 = 3 for "1 KB".
    return SizeText(quint64(1) << shift, 8).size() - 1;
}

} // namespace

// Counted from the whole part of the scaled value and its eight significant
// digits rounded half up, trailing zeros dropped, at most two decimals kept.
// Values below one unit and of a million units or more are left to the text.
qsizetype DetailsRowItem::SizeTextLength(quint64 bytes)
{
    // The unit lengths are measured at the first call and reused afterwards.
    static const qsizetype units[3] = {UnitLength(10), UnitLength(20), UnitLength(30)};
    const int unit = bytes >= (quint64(1) << 30) ? 2 : bytes >= (quint64(1) << 20) ? 1 : 0;
    const int shift = 10 * (unit + 1);
    quint64 whole = bytes >> shift;
    if (whole == 0 || whole >= 1000000)
        return SizeText(bytes, 8).size();
    const quint64 rest = bytes & ((quint64(1) << shift) - 1);
    const qsizetype wholeDigits = Digits(whole);
    // The whole part has one to six digits here, leaving two to seven places. The scale thus stays
    // at ten million or less, and the product below fits in 64 bits.
    const int places = int(8 - wholeDigits);
    quint64 scale = 1;
    for (int i = 0; i < places; ++i)
        scale *= 10;
    // rest / 2^shift to `places` decimals, a half rounded up.
    const quint64 rounded = ((rest * scale) * 2 + (quint64(1) << shift)) >> (shift + 1);
    int decimals = 0;
    // The fraction rounded up to a full unit: one byte below 10 GB has 9 as its whole part,
    // becomes 10 and loses its decimals, which changes the digit count.
    if (rounded == scale) {
        ++whole;
    } else if (rounded != 0) {
        // Trailing zeros are not shown. For 1536 bytes, rounded is 5000000 with seven places; six
        // zeros go, one decimal stays, and the length is 1 + 2 + 3 = 6, as in "1.5 KB".
        quint64 r = rounded;
        decimals = places;
        while (r % 10 == 0) {
            r /= 10;
            --decimals;
        }
    }
    return Digits(whole) + (decimals == 0 ? 0 : 1 + std::min(decimals, 2)) + units[unit];
}

// Gives the length of a column's text without building it, with low equal to high because the
// count is exact. False means the length is not known here, either because a stored text replaces
// the computed one or because the column is not covered.
bool DetailsRowItem::TextLengthBounds(int column, qsizetype *low, qsizetype *high) const
{
    if (TextStored(column))
        return false;
    switch (column) {
    case DetailsColumn::Name:
    case DetailsColumn::Kind:
        *low = *high = m_textsSet ? (column == DetailsColumn::Name ? m_name : *m_kind).size() : 0;
        return true;
    case DetailsColumn::Size:
        if (!m_sizeSet || m_folder)
            *low = *high = m_sizeSet ? 2 : 0;
        else
            *low = *high = SizeTextLength(m_size);
        return true;
    default:
        return false;
    }
}

namespace {

// The case-folded texts compared by UTF-16 units, folded one character at a
// time while both are ASCII; anything else is folded whole.
bool FoldedLess(const QString &a, const QString &b)
{
    const qsizetype common = std::min(a.size(), b.size());
    const QChar *pa = a.constData();
    const QChar *pb = b.constData();
    for (qsizetype i = 0; i < common; ++i) {
        char16_t ca = pa[i].unicode();
        char16_t cb = pb[i].unicode();
        // The characters before this one were equal after folding, so starting over with the whole
        // texts gives the same order. A character of this sort behind the first difference is not
        // reached: "abé" and "ac" are decided at b and c.
        if (ca >= 0x80 || cb >= 0x80)
            return a.toCaseFolded() < b.toCaseFolded();
        if (ca >= u'A' && ca <= u'Z')
            ca = char16_t(ca + (u'a' - u'A'));
        if (cb >= u'A' && cb <= u'Z')
            cb = char16_t(cb + (u'a' - u'A'));
        if (ca != cb)
            return ca < cb;
    }
    // One text is the other's start: the longer one folds longer too.
    if (a.size() < b.size())
        return true;
    // Equal names land here too; neither may be less than the other, as sorting requires.
    return false;
}

} // namespace

bool DetailsRowItem::NameLess(const DetailsRowItem &other) const
{
    // Ranks are comparable when both rows got them from the same InNameOrder call. Rows without a
    // rank, or from different calls, are compared by name, which gives the same order.
    if (m_rankGeneration != 0 && m_rankGeneration == other.m_rankGeneration)
        return m_rank < other.m_rank;
    return FoldedLess(m_name, other.m_name);
}

QList<QTreeWidgetItem *> DetailsRowItem::InNameOrder(const QList<QTreeWidgetItem *> &rows, Qt::SortOrder order)
{
    // The first sixteen characters, case-folded, as one 128-bit number when
    // they are all ASCII: two such numbers that differ order the names. The
    // row is found by its place in the list, which also breaks ties, so the
    // sort keeps equal names in their given order without a second buffer.
    struct Key
    {
        quint64 High = 0;
        quint64 Low = 0;
        quint32 Index = 0;
        bool Ascii = true;
    };
    std::vector<Key> keys(size_t(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const auto *row = Of(rows.at(i));
        // A single row whose shown name is not m_name makes the whole call give up with an empty
        // list, before any rank is written. A caller has to tell this from an empty input.
        if (!row || !row->m_textsSet || row->TextStored(DetailsColumn::Name))
            return {};
        Key &key = keys[size_t(i)];
        key.Index = quint32(i);
        const QChar *name = row->m_name.constData();
        const qsizetype length = std::min<qsizetype>(row->m_name.size(), 16);
        for (qsizetype c = 0; c < 16; ++c) {
            // Short names are padded with zeros, which puts "ab" before "abc".
            char16_t unit = c < length ? name[c].unicode() : 0;
            if (unit >= 0x80) {
                key.Ascii = false;
                break;
            }
            if (unit >= u'A' && unit <= u'Z')
                unit = char16_t(unit + (u'a' - u'A'));
            // Eight characters go into each half with the first in the highest byte, so comparing
            // numbers compares texts: "Ab" starts High with 0x6162.
            quint64 &half = c < 8 ? key.High : key.Low;
            half = (half << 8) | unit;
        }
    }
    // The cast relies on the loop above having accepted all rows as DetailsRowItem.
    const auto rowAt = [&](const Key &key) { return static_cast<DetailsRowItem *>(rows.at(key.Index)); };
    const auto less = [&](const Key &a, const Key &b) {
        if (a.Ascii && b.Ascii && (a.High != b.High || a.Low != b.Low))
            return a.High != b.High ? a.High < b.High : a.Low < b.Low;
        // Reached when the keys are equal, as for long names with the same first sixteen
        // characters, or when one of them met a non-ASCII character and is incomplete.
        return FoldedLess(rowAt(a)->m_name, rowAt(b)->m_name);
    };
    const bool ascending = order == Qt::AscendingOrder;
    // Before: its name comes first in the order asked for; else, for equal
    // names, it came first in the list.
    const auto before = [&](const Key &a, const Key &b) {
        // Descending order swaps the operands instead of reversing the result, so equal names keep
        // their given order in both directions.
        if (ascending ? less(a, b) : less(b, a))
            return true;
        if (ascending ? less(b, a) : less(a, b))
            return false;
        return a.Index < b.Index;
    };
    std::sort(keys.begin(), keys.end(), before);

    static quint32 generations = 0;
    // After the counter wraps round, 0 has to be skipped because it marks a row without a rank.
    if (++generations == 0)
        ++generations;
    QList<QTreeWidgetItem *> ordered;
    ordered.reserve(rows.size());
    // Equal names share a rank; ranks grow with the name either way.
    quint32 rank = ascending ? 0 : quint32(keys.size());
    // Ascending a, b, b get ranks 0, 1, 1; descending b, b, a get 3, 3, 2. The larger name has the
    // larger rank both times, so NameLess need not know the sort order.
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i > 0 && (ascending ? less(keys[i - 1], keys[i]) : less(keys[i], keys[i - 1])))
            rank = ascending ? rank + 1 : rank - 1;
        DetailsRowItem *row = rowAt(keys[i]);
        row->m_rank = rank;
        row->m_rankGeneration = generations;
        ordered.append(row);
    }
    return ordered;
}

// Compares by the view's sort column, or by name for a row outside a view. Sizes and names use the
// members where both rows allow it and fall back to the column texts otherwise.
bool DetailsRowItem::operator<(const QTreeWidgetItem &other) const
{
    const QTreeWidget *view = treeWidget();
    const int column = view ? view->sortColumn() : 0;
    if (column == DetailsColumn::Size) {
        if (const auto *row = Of(&other))
            if (m_sizeSet && row->m_sizeSet)
                return m_size < row->m_size;
        // A row without a size has an empty Bytes text, which parses as 0.
        return text(DetailsColumn::Bytes).toLongLong() < other.text(DetailsColumn::Bytes).toLongLong();
    }
    if (column == DetailsColumn::Name) {
        const auto *row = Of(&other);
        if (row && m_textsSet && row->m_textsSet && !TextStored(DetailsColumn::Name)
            && !row->TextStored(DetailsColumn::Name))
            return NameLess(*row);
    }
    // KeyColumn names the column whose text stands in for the sorted one. A QDateTime read through
    // text() is in ISO form, so with the four-digit years that DateFromRecord accepts, text order
    // is also date order.
    const int key = KeyColumn(column);
    return QString::compare(text(key), other.text(key), Qt::CaseInsensitive) < 0;
}
