/*
 * Brings the items of a tree widget in line with a list of wanted rows without rebuilding it.
 * Show() walks the levels through ShowChildren(), which pairs items with rows by Match(), removes
 * or greys the items left over, refreshes the paired ones and adds the rest; FitNotes() then sets
 * line breaks and heights. A listed item has its record in m_records, a greyed one in m_went, and
 * both tables must follow whatever is done to the items. Changes held back set m_waiting, and
 * Release() runs the last rows again without holding.
 */
#include "app/DriveRows.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QIcon>
#include <QStyle>
#include <QTextLayout>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

// The height of a row of a drive list (one with a long note: more).
constexpr int kDriveListRowHeight = 30;
// Where a row keeps its note (column 3).
constexpr int kDriveNoteRole = Qt::UserRole + 1;
// The flags MarkWent() takes from a row and Refresh() gives back.
constexpr Qt::ItemFlags kChoosable = Qt::ItemIsSelectable | Qt::ItemIsEnabled;

// A font of the forms: its size in points of a 72-dpi screen, so as many pixels.
QFont DriveListFont(int points, bool bold)
{
    QFont font(QStringLiteral("Lucida Grande"));
    font.setPixelSize(points);
    font.setBold(bold);
    return font;
}

QString NoteIndent()
{
    return QStringLiteral("  ");
}

// The room a column gives its text on either side.
int CellMargin(const QTreeWidget *tree)
{
    return tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
}

// A note broken into lines at word boundaries, each at most room wide.
QStringList NoteLines(const QString &note, const QFont &font, int room)
{
    QTextLayout layout(note, font);
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(wrap);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Setting the width is what fills the line, so its start and length are read only
        // afterwards. A narrow column can leave a room of zero or less, hence at least 1.
        line.setLineWidth(qMax(1, room));
        lines << note.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

bool ChildrenShown(const QTreeWidgetItem *parent)
{
    // A null parent means the top level, which is always shown. One closed row anywhere above is
    // enough to hide the children.
    for (const QTreeWidgetItem *p = parent; p; p = p->parent())
        if (!p->isExpanded())
            return false;
    return true;
}

} // namespace

DriveRows::DriveRows(QTreeWidget *tree) : m_tree(tree) {}

void DriveRows::Show(const QList<DriveTreeRow> &rows, bool holdMoves)
{
    m_lastRows = rows;
    // Reset before the walk, so that the flag tells only what this pass held back.
    m_waiting = false;
    m_successors.clear();
    ShowChildren(nullptr, rows, holdMoves);
    FitNotes(m_tree->header()->sectionSize(3));
}

void DriveRows::Release()
{
    if (m_waiting)
        Show(m_lastRows, false);
}

void DriveRows::Clear()
{
    // This deletes the items, so the tables keyed by their addresses have to be emptied along with
    // it.
    m_tree->clear();
    m_records.clear();
    m_went.clear();
    m_lastRows.clear();
    m_successors.clear();
    m_waiting = false;
}

// The rows given take the items shown at their places; the items left over
// go, or wait greyed; new rows come after the row that comes before them.
void DriveRows::ShowChildren(QTreeWidgetItem *parent, const QList<DriveTreeRow> &rows, bool holdMoves)
{
    QList<QTreeWidgetItem *> items;
    for (const DriveTreeRow &row : rows) {
        QTreeWidgetItem *item = Match(parent, row);
        // One entry for each row, null where a new item is needed. Where two rows match the same
        // item, the first takes it and the second counts as new.
        items << (items.contains(item) ? nullptr : item);
    }
    // Backwards, so that a deletion does not shift the indexes still to be visited.
    for (int i = ChildCount(parent) - 1; i >= 0; --i) {
        QTreeWidgetItem *shown = Child(parent, i);
        if (items.contains(shown))
            continue;
        // What counts is the row after the one that goes: the last row of the list moves nothing
        // and can be deleted even while moves are held.
        if (holdMoves && MovesRowInView(parent, i + 1)) {
            MarkWent(shown);
            m_waiting = true;
        } else {
            // Before the delete, as a later item could be given the same address and would then
            // find the old record.
            Forget(shown);
            delete shown;
        }
    }
    int place = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (QTreeWidgetItem *item = items[i]) {
            Refresh(item, rows[i], holdMoves);
            ShowChildren(item, rows[i].children, holdMoves);
            // The index is asked for afresh because insertions shift it. With A and C shown and A,
            // B, C wanted, A sets place to 1, B goes in at 1, and C is then found at 2.
            place = (parent ? parent->indexOfChild(item) : m_tree->indexOfTopLevelItem(item)) + 1;
        } else if (holdMoves && MovesRowInView(parent, place)) {
            m_waiting = true;
        } else {
            Add(parent, place++, rows[i]);
        }
    }
}

QTreeWidgetItem *DriveRows::Match(QTreeWidgetItem *parent, const DriveTreeRow &row) const
{
    for (int i = 0; i < ChildCount(parent); ++i) {
        QTreeWidgetItem *item = Child(parent, i);
        // Greyed items are compared too, by the record they last showed, so a disk that comes back
        // gets its old row.
        const VolumeRef shown = m_records.contains(item) ? m_records.value(item) : m_went.value(item);
        if (shown && DriveTreeBuilder::SamePlace(*shown, *row.record))
            return item;
    }
    return nullptr;
}

QTreeWidgetItem *DriveRows::Add(QTreeWidgetItem *parent, int index, const DriveTreeRow &row)
{
    auto *item = new QTreeWidgetItem();
    if (parent)
        parent->insertChild(index, item);
    else
        m_tree->insertTopLevelItem(index, item);
    m_records.insert(item, row.record);
    Fill(item, row);
    SetNote(item, row);
    for (qsizetype i = 0; i < row.children.size(); ++i)
        Add(item, int(i), row.children[i]);
    using Kind = DriveTreeRow::Kind;
    // Expanding works only on an item that is already in the tree, so it follows the insertion.
    // Disks and disk images are opened even when they have no volumes yet.
    if (!row.children.isEmpty() || row.kind == Kind::FixedDisk || row.kind == Kind::RemovableDisk
        || row.kind == Kind::DiskImage)
        item->setExpanded(true);
    return item;
}

// A row shown before shows its fresh record; a note that would make it
// taller or shorter waits while rows in view would move.
void DriveRows::Refresh(QTreeWidgetItem *item, const DriveTreeRow &row, bool holdMoves)
{
    // The old record's address is only a key and is not followed later. A greyed row has no entry
    // in m_records, so its return is not recorded as a succession.
    if (const VolumeRef before = m_records.value(item))
        m_successors.insert(before.get(), row.record);
    m_went.remove(item);
    m_records.insert(item, row.record);
    item->setFlags(item->flags() | kChoosable);
    Fill(item, row);
    const QString shownNote = item->data(3, kDriveNoteRole).toString();
    if (row.note == shownNote) {
        // Needed though the note is the same: Fill() has just written the file system over the
        // note's text and replaced the tooltip.
        SetNote(item, row);
        return;
    }
    QTreeWidgetItem *parent = item->parent();
    const int index = parent ? parent->indexOfChild(item) : m_tree->indexOfTopLevelItem(item);
    // Both heights are worked out at the present column width, so a new wording that needs as many
    // lines is shown at once.
    const bool resized = HeightFor(item, row.note) != HeightFor(item, shownNote);
    // The rows under it move: its own volumes, or the rows after it.
    const bool moves = item->childCount() > 0 && ChildrenShown(item) ? InViewOrAbove(item->child(0))
                                                                       : MovesRowInView(parent, index + 1);
    // Only the note is held back; the name, size and record are already the fresh ones.
    DriveTreeRow kept = row;
    if (holdMoves && resized && moves) {
        kept.note = shownNote;
        m_waiting = true;
    }
    SetNote(item, kept);
}

void DriveRows::Fill(QTreeWidgetItem *item, const DriveTreeRow &row)
{
    using Kind = DriveTreeRow::Kind;
    const bool image = row.kind == Kind::DiskImage || row.kind == Kind::VolumeImage;
    item->setText(0, row.name);
    item->setText(1, QString::number(row.record->DeviceNumber));
    item->setText(2, QString(21, QLatin1Char(' ')) + row.sizeText);
    item->setTextAlignment(2, Qt::AlignLeft | Qt::AlignVCenter);
    // With a note, SetNote() replaces this text, so it has to run after Fill().
    item->setText(3, row.HasFileSystemColumn() ? QStringLiteral("  ") + row.fileSystem : QString());
    item->setText(4, row.HasFileSystemColumn() ? QStringLiteral("4") : QString());
    item->setTextAlignment(3, Qt::AlignLeft | Qt::AlignVCenter);
    item->setIcon(0, QIcon(image ? QStringLiteral(":/images/img_ImageIcn.png")
                                 : QStringLiteral(":/images/img_Drive.png")));
    item->setFont(0, DriveListFont(row.kind == Kind::RemovableDisk ? 12 : 11, row.IsTopLevel()));
    item->setFont(2, DriveListFont(11, false));
    item->setFont(3, DriveListFont(11, false));
    item->setToolTip(0, row.HasToolTip() ? row.name : QString());
    // A row is as tall as the tallest hint among its columns. This one is the floor, and the hint
    // for the note in column 3 can only raise it.
    item->setSizeHint(0, QSize(30, kDriveListRowHeight));
}

// Said on the disk's own row, where its volumes are listed.
void DriveRows::SetNote(QTreeWidgetItem *item, const DriveTreeRow &row)
{
    // The note is kept unbroken under its own role, because the column's text gets line breaks
    // that depend on the width.
    item->setData(3, kDriveNoteRole, row.note);
    item->setToolTip(3, row.note);
    if (row.note.isEmpty()) {
        // An invalid size takes back the height an earlier note asked for.
        item->setSizeHint(3, QSize());
        return;
    }
    item->setText(3, NoteIndent() + row.note);
    item->setToolTip(0, row.HasToolTip() ? row.name + QLatin1Char('\n') + row.note : row.note);
}

// Greyed, and no longer chosen or choosable; its volumes with it.
void DriveRows::MarkWent(QTreeWidgetItem *item)
{
    for (int i = 0; i < item->childCount(); ++i)
        MarkWent(item->child(i));
    // take() moves the record, so an item is never in both tables. A row greyed by an earlier pass
    // has nothing left to take and keeps its entry in m_went.
    if (m_records.contains(item))
        m_went.insert(item, m_records.take(item));
    item->setSelected(false);
    item->setFlags(item->flags() & ~kChoosable);
    item->setToolTip(0, QCoreApplication::translate("PhotoRecoveryWindow", "No longer attached."));
}

void DriveRows::Forget(QTreeWidgetItem *item)
{
    for (int i = 0; i < item->childCount(); ++i)
        Forget(item->child(i));
    m_records.remove(item);
    m_went.remove(item);
}

bool DriveRows::MovesRowInView(QTreeWidgetItem *parent, int index) const
{
    return InViewOrAbove(FirstRowFrom(parent, index));
}

// A row that moves moves the rows after it: one above the view's bottom
// moves rows in view.
bool DriveRows::InViewOrAbove(const QTreeWidgetItem *row) const
{
    // In a view 300 pixels high, a row at -60 counts, since it pushes the visible ones, and a row
    // at 310 does not. The row must not be under a closed one: its empty rectangle has top 0 and
    // would count as in view.
    return row && m_tree->visualItemRect(row).top() < m_tree->viewport()->height();
}

// The first row shown at or after index among parent's children, in the
// order of the list; null when that place is hidden (a closed row) or last.
QTreeWidgetItem *DriveRows::FirstRowFrom(QTreeWidgetItem *parent, int index) const
{
    if (parent && !ChildrenShown(parent))
        return nullptr;
    if (index < ChildCount(parent))
        return Child(parent, index);
    if (!parent)
        return nullptr;
    QTreeWidgetItem *up = parent->parent();
    // Past the last child, the next row on the screen is the one after the parent. For a first
    // disk with two volumes, index 2 leads to top-level index 1, the second disk.
    return FirstRowFrom(up, (up ? up->indexOfChild(parent) : m_tree->indexOfTopLevelItem(parent)) + 1);
}

QTreeWidgetItem *DriveRows::Child(QTreeWidgetItem *parent, int index) const
{
    // Here and in ChildCount() a null parent stands for the top level, which the widget reaches
    // through other calls than an item's children.
    return parent ? parent->child(index) : m_tree->topLevelItem(index);
}

int DriveRows::ChildCount(QTreeWidgetItem *parent) const
{
    return parent ? parent->childCount() : m_tree->topLevelItemCount();
}

VolumeRef DriveRows::RecordOf(const QTreeWidgetItem *row) const
{
    return m_records.value(row);
}

bool DriveRows::Went(const QTreeWidgetItem *row) const
{
    return m_went.contains(row);
}

QTreeWidgetItem *DriveRows::RowOf(const VolumeRef &record) const
{
    if (!record)
        return nullptr;
    // This looks for the record itself, not for its place: after a reload, an older record has to
    // go through Successor() first.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if (m_records.value(*it) == record)
            return *it;
    return nullptr;
}

VolumeRef DriveRows::Successor(const VolumeRef &shown) const
{
    return shown ? m_successors.value(shown.get()) : nullptr;
}

QList<VolumeRef> DriveRows::TopRecords() const
{
    QList<VolumeRef> records;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        if (const VolumeRef r = m_records.value(m_tree->topLevelItem(i)))
            records << r;
    return records;
}

int DriveRows::HeightFor(const QTreeWidgetItem *row, const QString &note) const
{
    if (note.isEmpty())
        return kDriveListRowHeight;
    const QFont font = row->font(3);
    const int margin = CellMargin(m_tree);
    const int room = m_tree->header()->sectionSize(3) - 2 * margin - QFontMetrics(font).horizontalAdvance(NoteIndent());
    const int lines = int(NoteLines(note, font, room).size());
    // With a line spacing of 14 and a margin of 3, one line needs 24 and stays at 30, two lines
    // need 38. FitNotes() must use the same formula, or Refresh() would misjudge which notes
    // change a row's height.
    return qMax(kDriveListRowHeight, QFontMetrics(font).lineSpacing() * lines + 2 * margin + 4);
}

void DriveRows::FitNotes(int width)
{
    const int margin = CellMargin(m_tree);
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        QTreeWidgetItem *item = *it;
        // Starting from the unbroken note lets this run again at each new width without old breaks
        // piling up.
        const QString note = item->data(3, kDriveNoteRole).toString();
        if (note.isEmpty())
            continue; // no note
        const QFont font = item->font(3);
        const int room = width - 2 * margin - QFontMetrics(font).horizontalAdvance(NoteIndent());
        const QStringList lines = NoteLines(note, font, room);
        item->setText(3, NoteIndent() + lines.join(QLatin1Char('\n') + NoteIndent()));
        const int height = QFontMetrics(font).lineSpacing() * int(lines.size()) + 2 * margin + 4;
        item->setSizeHint(3, QSize(width, qMax(kDriveListRowHeight, height)));
    }
}
