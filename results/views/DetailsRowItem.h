#pragma once

#include "device/DATETIMEREC.h"
#include "widgets/MyRightTreeWidgetItem.h"

#include <QDateTime>
#include <QString>
#include <QTreeWidgetItem>

using DetailsRowBase = MyRightTreeWidgetItem;

// One row of the details view, light enough for a hundred thousand of them:
// what every row shares (font, size hint, alignment) and what only matters
// once a row is seen (size text, date texts and values, tool tip) is
// answered by data() instead of being stored in every row; date and size
// texts are made when first asked for and then kept. The order is the
// shared row order (the size column by bytes, other columns by their
// case-folded text), compared without building new strings.
class DetailsRowItem : public DetailsRowBase
{
public:
    DetailsRowItem();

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
    bool operator<(const QTreeWidgetItem &other) const override;

    // "Mar 05, 2010 02:07 PM" and the value; false (nothing set) for a
    // record that is not a real date and time with a four-digit year.
    static bool DateFromRecord(const DATETIMEREC &record, QDateTime *value, QString *text);

private:
    struct LazyDate
    {
        DATETIMEREC Record;
        bool Present = false;
        mutable bool Made = false;
        mutable QString Text;
        mutable QDateTime Value;
        void Make() const;
    };
    QVariant Computed(int column, int role) const;
    const QString &SortKey() const;

    QString m_name;
    QString m_kind;
    mutable QString m_sortKey;
    qint64 m_id = 0;
    qint64 m_parentId = 0;
    int m_checkCode = -1;
    bool m_textsSet = false;
    quint64 m_size = 0;
    bool m_folder = false;
    bool m_sizeSet = false;
    bool m_alignLeft = false;
    bool m_noDates = false;
    LazyDate m_created;
    LazyDate m_modified;
    mutable QString m_sizeText;
};
