#pragma once

#include <QLabel>

// A label that emits clicked() for every mouse press on it.
class MyLabel : public QLabel
{
    Q_OBJECT

public:
    MyLabel(const QString &text, QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
