#pragma once

#include <QTreeWidget>

// The lists of the resume window. A right click neither selects nor opens a
// menu (the lists have none), and Space does nothing, so a row is chosen only
// by a left click or by the keyboard (KeyboardAccess::ChooseRowsByKeyboard):
// the arrow keys move the choice (as a click on the new row would), Return or
// Enter continues with the chosen row (as a double-click does).
class MyCustomTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit MyCustomTreeWidget(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
};
