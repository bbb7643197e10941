#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

class QTreeWidget;
class QTreeWidgetItem;

// Index from an entry id (column 1 of a left-hand tree item, read as a
// decimal 64-bit number; 0 when it is not a number) to the first item in
// pre-order that carries it. Built on first use and dropped whenever the
// tree's rows or column 1 change, so lookups never walk the tree.
class LeftItemIndex : public QObject
{
    Q_OBJECT

public:
    explicit LeftItemIndex(QTreeWidget *tree, QObject *parent = nullptr);

    QTreeWidgetItem *Find(qint64 id);
    void Invalidate();

    // Column 1 of an item as a 64-bit number, 0 when it is not one.
    static qint64 ItemId(const QTreeWidgetItem *item);

private:
    void Build();

    QPointer<QTreeWidget> m_tree;
    QHash<qint64, QTreeWidgetItem *> m_items;
    bool m_valid = false;
};
