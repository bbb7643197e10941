#include "widgets/KeyboardAccess.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// Lets the tree handle a key itself, then reports the row it moved to.
class RowChooser : public QObject
{
public:
    explicit RowChooser(QTreeWidget *tree) : QObject(tree), m_tree(tree) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_tree || event->type() != QEvent::KeyPress || m_inside)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        QTreeWidgetItem *before = m_tree->currentItem();
        const bool wasChosen = before && before->isSelected();
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && wasChosen) {
            emit m_tree->itemDoubleClicked(before, 0);
            return true;
        }
        // The nested delivery passes an unused key on to the parents itself.
        m_inside = true;
        QCoreApplication::sendEvent(m_tree, event);
        m_inside = false;
        event->setAccepted(true);
        // A key that selects the row it stands on (type-ahead of the current
        // row's initial, Space) chooses it as well as one that moves.
        QTreeWidgetItem *after = m_tree->currentItem();
        if (after && after->isSelected() && (after != before || !wasChosen))
            emit m_tree->itemClicked(after, 0);
        return true;
    }

private:
    QTreeWidget *m_tree;
    bool m_inside = false;
};

} // namespace

void KeyboardAccess::Enable(QWidget *root)
{
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        button->setFocusPolicy(Qt::StrongFocus);
        // Outside a dialog a push button takes Return only as an auto-default button.
        if (auto *push = qobject_cast<QPushButton *>(button))
            push->setAutoDefault(true);
    }
    for (QAbstractItemView *view : root->findChildren<QAbstractItemView *>())
        if (view->focusPolicy() == Qt::NoFocus)
            view->setFocusPolicy(Qt::StrongFocus);
}

void KeyboardAccess::ChooseRowsByKeyboard(QTreeWidget *tree)
{
    tree->setFocusPolicy(Qt::StrongFocus);
    tree->installEventFilter(new RowChooser(tree));
}
