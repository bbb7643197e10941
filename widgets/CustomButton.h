#pragma once

#include <QPushButton>

// A push button that tells when the mouse enters and leaves it.
class CustomButton : public QPushButton
{
    Q_OBJECT

public:
    explicit CustomButton(QWidget *parent = nullptr);

signals:
    void MouseLeave();
    void MouseEnter();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
};
