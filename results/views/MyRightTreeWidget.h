#pragma once

#include <QPointer>
#include <QTreeWidget>

#include "results/views/UserInputView.h"

#include <functional>

class QAction;
class QContextMenuEvent;
class QKeyEvent;
class QMenu;

// The details view of the results window's right pane. Adds Space handling
// (keys are refused while the pane is being filled or a preview is being
// prepared, the test the views set; otherwise the base class toggles the
// current check box and the first selected row is reported) and a one-entry
// context menu with the window's recover action, shown only over a selected
// row.
class MyRightTreeWidget : public UserInputView<QTreeWidget>
{
    Q_OBJECT

public:
    explicit MyRightTreeWidget(QWidget *parent = nullptr);

    // The window's "&Recover..." action; the view never owns it.
    void SetRecoverAction(QAction *action);
    // Keys are ignored while refused() answers true; unset: never.
    void SetKeysRefusedWhile(std::function<bool()> refused);
    // The menu for a right click at pos (viewport coordinates), or null when
    // no selected row lies there. The caller owns the menu.
    QMenu *BuildContextMenu(const QPoint &pos);

signals:
    void SpacePressed(QTreeWidgetItem *row);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QPointer<QAction> m_recoverAction;
    std::function<bool()> m_keysRefused;
};
