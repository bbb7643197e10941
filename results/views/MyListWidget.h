#pragma once

#include <QListWidget>
#include <QPointer>

#include "results/views/UserInputView.h"

class QAction;
class QContextMenuEvent;
class QKeyEvent;
class QMenu;

// The list and thumbnail views of the results window's right pane, filled
// with ImageItem objects. Space is always handled by the base class first
// (the check slot refuses changes itself while the pane is busy); the first
// selected item is then reported. A right click on a selected item offers
// the window's recover action.
class MyListWidget : public UserInputView<QListWidget>
{
    Q_OBJECT

public:
    explicit MyListWidget(QWidget *parent = nullptr);

    void SetRecoverAction(QAction *action);
    // The menu for a right click at pos (viewport coordinates), or null.
    QMenu *BuildContextMenu(const QPoint &pos);

signals:
    void SpacePressed(QListWidgetItem *item);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QPointer<QAction> m_recoverAction;
};
