#pragma once

#include "app/DriveTreeBuilder.h"

#include <QHash>
#include <QList>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

// The rows of a drive list (the drive window's and the Create Image
// window's), made from the rows DriveTreeBuilder works out and brought up to
// date in place after each reload of the device list.
//
// A row shown before (its disk, volume or image at the same place) keeps its
// item, and with it its place in the list, its selection and whether it is
// open; only its texts and its record are refreshed. Rows whose records are
// no longer listed go; new rows come where the rows given put them, among
// the rows kept.
//
// While the user aims at the list (holdMoves), nothing is done that would
// move a row on the screen: a row whose record went stays where it is,
// greyed, and can no longer be chosen; a new row that would come above a row
// in view, or a note that would make a row in view taller, waits. Release()
// does what waited.
class DriveRows
{
public:
    explicit DriveRows(QTreeWidget *tree);

    // Brings the list to rows (top-level rows in the order to show them).
    void Show(const QList<DriveTreeRow> &rows, bool holdMoves);
    // Whether changes wait for the user to stop aiming at the list.
    bool Waiting() const { return m_waiting; }
    // The rows last given, shown whole.
    void Release();
    void Clear();

    // The record a row shows; null for a row that is not in the list or
    // whose record went.
    VolumeRef RecordOf(const QTreeWidgetItem *row) const;
    bool Went(const QTreeWidgetItem *row) const;
    QTreeWidgetItem *RowOf(const VolumeRef &record) const;
    // The record that a row showing shown before the last Show() shows now:
    // null when that row went. (A volume of another card put in at the same
    // place is another row: its disk's row is.)
    VolumeRef Successor(const VolumeRef &shown) const;
    // The records of the top-level rows, top down (rows that went left out).
    QList<VolumeRef> TopRecords() const;

    // Breaks every note into lines that fit a column width wide, each
    // indented as the column's texts are, and makes its row as tall as they
    // need.
    void FitNotes(int width);
    // The height of a row whose note is note, at the note column's width.
    int HeightFor(const QTreeWidgetItem *row, const QString &note) const;

private:
    void ShowChildren(QTreeWidgetItem *parent, const QList<DriveTreeRow> &rows, bool holdMoves);
    QTreeWidgetItem *Match(QTreeWidgetItem *parent, const DriveTreeRow &row) const;
    QTreeWidgetItem *Add(QTreeWidgetItem *parent, int index, const DriveTreeRow &row);
    void Refresh(QTreeWidgetItem *item, const DriveTreeRow &row, bool holdMoves);
    void Fill(QTreeWidgetItem *item, const DriveTreeRow &row);
    void SetNote(QTreeWidgetItem *item, const DriveTreeRow &row);
    void MarkWent(QTreeWidgetItem *item);
    void Forget(QTreeWidgetItem *item);
    // Whether a change at index among parent's children (a row coming
    // there, or the row there going or changing height) would move a row
    // in view: the first row shown after that place.
    bool MovesRowInView(QTreeWidgetItem *parent, int index) const;
    bool InViewOrAbove(const QTreeWidgetItem *row) const;
    QTreeWidgetItem *FirstRowFrom(QTreeWidgetItem *parent, int index) const;
    QTreeWidgetItem *Child(QTreeWidgetItem *parent, int index) const;
    int ChildCount(QTreeWidgetItem *parent) const;

    QTreeWidget *m_tree;
    QHash<const QTreeWidgetItem *, VolumeRef> m_records;
    // Rows whose records went, with the record they showed: a disk that
    // comes back at its place while they wait takes its row again.
    QHash<const QTreeWidgetItem *, VolumeRef> m_went;
    QList<DriveTreeRow> m_lastRows;
    QHash<const VOLUMEINFO *, VolumeRef> m_successors; // of the last Show()
    bool m_waiting = false;
};
