#pragma once

// Makes the left tree's items from the nodes the result model decides, on
// the GUI thread, and relabels folders with their counts. Keeps the item of
// every node and the items of every id, so nothing walks the tree.

#include "results/model/ResultModel.h"

#include <QHash>
#include <QList>

class QTreeWidget;
class QTreeWidgetItem;

class LeftTreeBuilder
{
public:
    explicit LeftTreeBuilder(QTreeWidget &tree);

    // Adds the node's item under its parent node's item (top level for 0).
    QTreeWidgetItem *Add(const LeftTreeNode &node);
    // Forgets every item (the tree is cleared by its owner).
    void Reset();
    // Shows each folder's count after its label: "JPEG (12)".
    void Relabel(const QList<FolderCountLabel> &labels);

private:
    QTreeWidget &m_tree;
    QHash<quint64, QTreeWidgetItem *> m_itemOfSerial;
    QHash<qint64, QList<QTreeWidgetItem *>> m_itemsOfId;
};
