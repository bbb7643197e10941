/*
 * Creates the left tree's items from nodes and remembers them by serial and by id. Add finds a
 * parent through its serial, so parents must be added before their children; Relabel later reaches
 * the items through their id.
 */
#include "results/window/LeftTreeBuilder.h"

#include "results/views/LeftColumn.h"

#include <QIcon>
#include <QTreeWidget>

LeftTreeBuilder::LeftTreeBuilder(QTreeWidget &tree)
    : m_tree(tree)
{
}

QTreeWidgetItem *LeftTreeBuilder::Add(const LeftTreeNode &node)
{
    // A ParentSerial of 0, or one not added yet, gives a top-level item.
    QTreeWidgetItem *parent = node.ParentSerial ? m_itemOfSerial.value(node.ParentSerial) : nullptr;
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(&m_tree);
    item->setText(LeftColumn::Label, node.Label);
    item->setText(LeftColumn::Id, QString::number(node.Id));
    item->setText(LeftColumn::ParentId, QString::number(node.ParentId));
    if (node.CountColumn)
        item->setText(LeftColumn::CheckCode, QStringLiteral("0"));
    if (!node.ToolTip.isEmpty())
        item->setToolTip(LeftColumn::Label, node.ToolTip);
    if (!node.Icon.isEmpty())
        item->setIcon(LeftColumn::Label, QIcon(node.Icon));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(LeftColumn::Label, Qt::Unchecked);
    if (parent && node.ExpandParent)
        parent->setExpanded(true);
    if (node.Expand)
        item->setExpanded(true);
    m_itemOfSerial.insert(node.Serial, item);
    // Several items may share an id, and Relabel then changes each of them.
    m_itemsOfId[node.Id].append(item);
    return item;
}

// Forgets the pointers without deleting the items, which belong to the tree. Needed once the tree
// is cleared, or Relabel would reach deleted items.
void LeftTreeBuilder::Reset()
{
    m_itemOfSerial.clear();
    m_itemsOfId.clear();
}

void LeftTreeBuilder::Relabel(const QList<FolderCountLabel> &labels)
{
    for (const FolderCountLabel &label : labels) {
        for (QTreeWidgetItem *item : m_itemsOfId.value(label.Id))
            item->setText(LeftColumn::Label, ResultModel::RelabelText(item->text(LeftColumn::Label), label.Count));
    }
}
