/*
 * Finds tree items by id through a hash that is built on the first Find and dropped when the
 * tree's model reports a change. Many changes in a row thus cost one rebuild, at the next lookup.
 */
#include "results/views/LeftItemIndex.h"

#include "results/views/LeftColumn.h"

#include <QAbstractItemModel>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

LeftItemIndex::LeftItemIndex(QTreeWidget *tree, QObject *parent)
    : QObject(parent)
    , m_tree(tree)
{
    // Without a tree nothing is connected, and Find returns null for every id.
    if (!tree)
        return;
    QAbstractItemModel *model = tree->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, &LeftItemIndex::Invalidate);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &LeftItemIndex::Invalidate);
    connect(model, &QAbstractItemModel::rowsMoved, this, &LeftItemIndex::Invalidate);
    connect(model, &QAbstractItemModel::modelReset, this, &LeftItemIndex::Invalidate);
    connect(model, &QAbstractItemModel::layoutChanged, this, &LeftItemIndex::Invalidate);
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                // True when the changed range covers the id column: a new label alone (columns 0
                // to 0) keeps the index.
                if (topLeft.column() <= LeftColumn::Id && bottomRight.column() >= LeftColumn::Id)
                    Invalidate();
            });
}

qint64 LeftItemIndex::ItemId(const QTreeWidgetItem *item)
{
    return item ? item->text(LeftColumn::Id).toLongLong() : 0;
}

void LeftItemIndex::Invalidate()
{
    m_valid = false;
    m_items.clear();
}

void LeftItemIndex::Build()
{
    m_items.clear();
    if (m_tree) {
        for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
            const qint64 id = ItemId(*it);
            // With duplicate ids the uppermost item wins. Ids that are not numbers all count as 0.
            if (!m_items.contains(id))
                m_items.insert(id, *it);
        }
    }
    m_valid = true;
}

// The pointer belongs to the tree; look it up again after changing the tree.
QTreeWidgetItem *LeftItemIndex::Find(qint64 id)
{
    if (!m_valid)
        Build();
    return m_items.value(id, nullptr);
}
