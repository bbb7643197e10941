#pragma once

#include <QDateTime>
#include <QFont>
#include <QIcon>
#include <QString>
#include <QtGlobal>

#include "device/VOLUMEINFO.h"

class QTreeWidgetItem;
struct DATETIMEREC;
struct tagNTDIR;

// Makes the rows of the details view. A row is made without a view, so a
// builder can add all of its rows in one batch. Columns: 0 name (tool tip,
// icon, check box), 1 kind, 2 id, 3 parent id, 4 size text, 7 and 8 creation
// and modification texts, 11 recorded check code, 12 and 13 the two dates as
// values, 14 the size in bytes (the size column sorts by it).
class DetailsRows
{
public:
    // fsClass picks the date source of file-system entries.
    explicit DetailsRows(FsClassCode fsClass);

    // A row for a found file or folder. state is the entry's check state in
    // the builder's list mode (1, 2, else unchecked); category is what the
    // kind icon is asked with.
    QTreeWidgetItem *FileRow(const tagNTDIR &record, const QString &name, qint64 id, qint64 parentId,
                             quint8 state, bool alignLeft, quint8 category) const;
    // A folder row of the file list (a group's types, a node's groups). A
    // state other than 1, 2 or 3 leaves the row without a check box.
    QTreeWidgetItem *FolderRow(const QString &name, qint64 id, qint64 parentId, quint8 state) const;

    // Creation and modification dates of an entry as the details view shows
    // them; an invalid date means empty columns.
    struct Dates
    {
        QString CreatedText;
        QString ModifiedText;
        QDateTime Created;
        QDateTime Modified;
    };
    Dates EntryDates(const tagNTDIR &record) const;

    // "Mar 05, 2010 02:07 PM"; false (and nothing set) for a date that is
    // not a real calendar date and time with a four-digit year.
    static bool DateFromRecord(const DATETIMEREC &record, QDateTime *value, QString *text);

    // The kind texts of column 1, translated.
    static QString KindText(bool folder, bool deleted);
    // Entry names are shown with at most 255 UTF-16 units.
    static QString ShownName(const QString &name) { return name.left(255); }

private:
    void Finish(QTreeWidgetItem *row) const;

    FsClassCode m_fsClass;
    QFont m_font;
    QIcon m_folderIcon;
};
