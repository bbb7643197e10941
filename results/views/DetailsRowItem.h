#pragma once

#include "device/DATETIMEREC.h"
#include "widgets/MyRightTreeWidgetItem.h"

#include <QDateTime>
#include <QIcon>
#include <QList>
#include <QString>
#include <QTreeWidgetItem>

#include <memory>
#include <typeinfo>

using DetailsRowBase = MyRightTreeWidgetItem;

// One row of the details view, light enough for a million of them: what
// every row shares (font, size hint, alignment) and every text but the name
// and kind is answered by data() from the row's numbers instead of being
// stored in every row. Only the date texts are kept once asked for (a row
// that was seen or sorted by date). The order is the shared row order (the
// size column by bytes, other columns by their case-folded text), compared
// without building new strings. A text set on a column (setText) wins over
// the one the row makes. Until the row joins a view its check state and
// icon are kept in the row's own fields; once in a view, a change takes the
// usual item storage, so the view hears of it as of any item's change.
class DetailsRowItem final : public DetailsRowBase
{
public:
    DetailsRowItem();
    ~DetailsRowItem() override;

    // Columns 0 (name and tool tip), 1 (kind), 2 and 3 (ids) and 11 (check
    // code), answered from the row until a text is set there.
    void SetTexts(const QString &name, const QString &kind, qint64 id, qint64 parentId, int checkCode);
    // A file of size bytes: "--" and "0" for a folder.
    void SetSize(bool folder, quint64 bytes);
    // The two dates; null leaves that pair of columns empty. With
    // noDates both date texts are "--  " and the values empty.
    void SetDates(const DATETIMEREC *created, const DATETIMEREC *modified, bool noDates = false);
    // Left and vertically centred text in columns 0 to 3.
    void SetAlignedLeft(bool aligned) { m_alignLeft = aligned; }

    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant &value) override;
    bool operator<(const QTreeWidgetItem &other) const override;

    // "Mar 05, 2010 02:07 PM" and the value; false (nothing set) for a
    // record that is not a real date and time with a four-digit year.
    static bool DateFromRecord(const DATETIMEREC &record, QDateTime *value, QString *text);

    // The row as this class, or null when it is another kind of item: a
    // type check, cheaper than a cast that searches the class tree, for the
    // comparisons of a sort.
    static const DetailsRowItem *Of(const QTreeWidgetItem *row)
    {
        return row && typeid(*row) == typeid(DetailsRowItem) ? static_cast<const DetailsRowItem *>(row) : nullptr;
    }
    static DetailsRowItem *Of(QTreeWidgetItem *row)
    {
        return row && typeid(*row) == typeid(DetailsRowItem) ? static_cast<DetailsRowItem *>(row) : nullptr;
    }

    // The number in column 2 of any row (0 when it is not a number),
    // without making the text for a row of this class.
    static qint64 IdOf(const QTreeWidgetItem *row);
    // The number of characters of a column's text lies in [*low, *high],
    // known without making the text; false when the row cannot tell
    // cheaply (a text set on the column, a column without a rule).
    bool TextLengthBounds(int column, qsizetype *low, qsizetype *high) const;
    // The rows in the order sorting by name gives (equal names in the given
    // order, either way), each row given its rank among the names so that
    // sorting them by name again compares two numbers. Empty when a row is
    // not of this class with its own name.
    static QList<QTreeWidgetItem *> InNameOrder(const QList<QTreeWidgetItem *> &rows, Qt::SortOrder order);

    // The characters of SizeText(bytes, 8), mostly counted without making it.
    static qsizetype SizeTextLength(quint64 bytes);

    // A date record in eight bytes: the year whole, the other fields in a
    // byte each, a field past 255 kept as 255. No field of a real date and
    // time is past 59, so the record unpacked gives the same date or none.
    static quint64 PackDate(const DATETIMEREC &record);
    static DATETIMEREC UnpackDate(quint64 packed);

private:
    struct DateTexts;
    QVariant Computed(int column, int role) const;
    const DateTexts &Dates() const;
    bool TextStored(int column) const { return column >= 0 && column < 32 && (m_storedTexts >> column) & 1u; }
    bool NameLess(const DetailsRowItem &other) const;
    QVariant OwnRole(int column, int role) const;

    // The fields a sort by name reads first, beside each other.
    // The name's rank among the rows ranked together (InNameOrder); a
    // generation of 0 for none.
    quint32 m_rankGeneration = 0;
    quint32 m_rank = 0;
    // Columns with a text set on them (bit n for column n).
    quint32 m_storedTexts = 0;
    qint8 m_checkCode = -1;
    // 0 for no check box, else the Qt::CheckState + 1.
    quint8 m_checkState = 0;
    bool m_textsSet : 1;
    bool m_folder : 1;
    bool m_sizeSet : 1;
    bool m_alignLeft : 1;
    bool m_noDates : 1;
    bool m_hasCreated : 1;
    bool m_hasModified : 1;
    bool m_iconSet : 1;
    QString m_name;
    // One of the few kind texts, shared by every row that shows it.
    const QString *m_kind = nullptr;
    QIcon m_icon;
    qint64 m_id = 0;
    qint64 m_parentId = 0;
    quint64 m_size = 0;
    // The two date records packed (PackDate).
    quint64 m_createdRecord = 0;
    quint64 m_modifiedRecord = 0;
    // Made when a date column is first asked for.
    mutable std::unique_ptr<DateTexts> m_dates;
};
