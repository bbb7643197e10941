#pragma once

#include <QTreeWidget>

#include <functional>

class QKeyEvent;

// The left pane of the results window: folder tree, file list by type or
// filtered list. Adds only Space handling to the standard tree: keys are
// ignored while the right pane is being filled or a preview is being
// prepared (the test the views set); otherwise the base class handles them
// (Space toggles the current check box) and on Space the first selected item
// is reported through SpacePressed.
class MyLeftTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit MyLeftTreeWidget(QWidget *parent = nullptr);

    // Keys are ignored while refused() answers true; unset: never.
    void SetKeysRefusedWhile(std::function<bool()> refused);

signals:
    // Space was pressed; item is the first selected item in pre-order.
    void SpacePressed(QTreeWidgetItem *item);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<bool()> m_keysRefused;
};
