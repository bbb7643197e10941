#pragma once

#include <QTreeWidget>

class QKeyEvent;

// The left pane of the results window: folder tree, file list by type or
// filtered list. Adds only Space handling to the standard tree: the key is
// ignored while the right pane is being filled or a preview is being
// prepared; otherwise the base class handles it (toggling the current check
// box) and the first selected item is reported through SpacePressed.
class MyLeftTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit MyLeftTreeWidget(QWidget *parent = nullptr);

signals:
    // Space was pressed; item is the first selected item in pre-order.
    void SpacePressed(QTreeWidgetItem *item);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
