#pragma once

#include <QTreeWidgetItem>

// A row of the results window's file list. Sorting by the size column
// compares the byte counts kept in hidden column 14; the date columns 5 and
// 6 sort by the sortable texts of columns 9 and 10; every other column by
// its own text. Texts compare case-insensitively by UTF-16 code units.
class MyRightTreeWidgetItem : public QTreeWidgetItem
{
public:
    explicit MyRightTreeWidgetItem(QTreeWidget *parent);

    bool operator<(const QTreeWidgetItem &other) const override;

    // The column whose text decides the order when sorting by column.
    static int KeyColumn(int sortColumn);
};
