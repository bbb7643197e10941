#pragma once

#include <QIcon>
#include <QString>
#include <QtGlobal>

#include "device/DATETIMEREC.h"
#include "device/LocalClock.h"
#include "device/VOLUMEINFO.h"

#include <optional>

class DetailsRowItem;
class QTreeWidgetItem;
struct tagNTDIR;

// Makes the rows of the details view. A row is made without a view, so a
// builder can add all of its rows in one batch. Columns: 0 name (tool tip,
// icon, check box), 1 kind, 2 id, 3 parent id, 4 size text, 7 and 8 creation
// and modification texts, 11 recorded check code, 12 and 13 the two dates as
// values, 14 the size in bytes (the size column sorts by it); every column
// has the font "Lucida Grande" 11 and the size hint 18 x 18.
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

    // Where an entry's dates come from: FAT date and time words (a pair of
    // zero words gives no date), an exFAT timestamp, an NTFS file time shown
    // in local time (a zero one gives no date), or the capture-date text of a
    // signature find ("--  " when it has none).
    struct Dates
    {
        DATETIMEREC Created;
        DATETIMEREC Modified;
        bool HasCreated = false;
        bool HasModified = false;
        bool NoDateText = false;
    };
    Dates EntryDates(const tagNTDIR &record) const;

    // The kind texts of column 1, translated.
    static QString KindText(bool folder, bool deleted);
    // Entry names are shown with at most 255 UTF-16 units.
    static QString ShownName(const QString &name) { return name.left(255); }

private:
    QIcon KindIcon(const QString &name, quint8 flags, quint8 deleted, quint8 category) const;

    FsClassCode m_fsClass;
    QIcon m_folderIcon;
    QString m_kinds[4]; // file, deleted file, folder, deleted folder
    // The icon of the last extension asked for: rows of one folder mostly share it.
    mutable QString m_lastIconKey;
    mutable QIcon m_lastIcon;
    // NTFS times are UTC: shown in the machine's zone.
    mutable std::optional<LocalClock> m_clock;
};
