#pragma once

#include <QPointer>
#include <QTreeWidget>

class QAction;
class QContextMenuEvent;
class QKeyEvent;
class QMenu;
class QMouseEvent;

// The details view of the results window's right pane. Adds Space handling
// (refused while the pane is being filled or a preview is being prepared;
// otherwise the base class toggles the current check box and the first
// selected row is reported) and a one-entry context menu with the window's
// recover action, shown only over a selected row.
class MyRightTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit MyRightTreeWidget(QWidget *parent = nullptr);

    // The window's "&Recover..." action; the view never owns it.
    void SetRecoverAction(QAction *action);
    // The menu for a right click at pos (viewport coordinates), or null when
    // no selected row lies there. The caller owns the menu.
    QMenu *BuildContextMenu(const QPoint &pos);
    // True while the view handles the user's own click, drag or key: a
    // selection made then is the user's, one made by the program is not.
    bool InUserInput() const { return m_userInput > 0; }

signals:
    void SpacePressed(QTreeWidgetItem *row);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QPointer<QAction> m_recoverAction;
    int m_userInput = 0;
};
