#pragma once

#include <QSplitterHandle>

// The handle of MacSplitter: one grey line between side-by-side panes; a
// shaded bar between stacked panes.
class MacSplitterHandle : public QSplitterHandle
{
    Q_OBJECT

public:
    MacSplitterHandle(Qt::Orientation orientation, QSplitter *parent);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
