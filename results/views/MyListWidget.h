#pragma once

#include <QListWidget>
#include <QPointer>

class QAction;
class QContextMenuEvent;
class QKeyEvent;
class QMenu;
class QMouseEvent;

// The list and thumbnail views of the results window's right pane, filled
// with ImageItem objects. Space is always handled by the base class first
// (the check slot refuses changes itself while the pane is busy); the first
// selected item is then reported. A right click on a selected item offers
// the window's recover action.
class MyListWidget : public QListWidget
{
    Q_OBJECT

public:
    explicit MyListWidget(QWidget *parent = nullptr);

    void SetRecoverAction(QAction *action);
    // The menu for a right click at pos (viewport coordinates), or null.
    QMenu *BuildContextMenu(const QPoint &pos);
    // True while the view handles the user's own click, drag or key: a
    // selection made then is the user's, one made by the program is not.
    bool InUserInput() const { return m_userInput > 0; }

signals:
    void SpacePressed(QListWidgetItem *item);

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
