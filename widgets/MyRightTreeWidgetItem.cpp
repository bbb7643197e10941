/*
 * Orders rows by a key column, which KeyColumn derives from the tree's sort column and operator<
 * then reads from both rows.
 */
#include "widgets/MyRightTreeWidgetItem.h"

MyRightTreeWidgetItem::MyRightTreeWidgetItem(QTreeWidget *parent)
    : QTreeWidgetItem(parent)
{
}

int MyRightTreeWidgetItem::KeyColumn(int sortColumn)
{
    switch (sortColumn) {
    case 4:
        return 14;
    case 5:
        return 9;
    case 6:
        return 10;
    default:
        return sortColumn;
    }
}

bool MyRightTreeWidgetItem::operator<(const QTreeWidgetItem &other) const
{
    const QTreeWidget *tree = treeWidget();
    // A row outside a tree has no sort column and compares by column 0.
    const int column = tree != nullptr ? tree->sortColumn() : 0;
    const int key = KeyColumn(column);
    // Compared as text, "1000" would come before "999".
    if (column == 4) {
        // A text that is not a number counts as 0.
        const qint64 mine = text(key).toLongLong();
        const qint64 theirs = other.text(key).toLongLong();
        return mine < theirs;
    }
    return text(key).toLower() < other.text(key).toLower();
}
