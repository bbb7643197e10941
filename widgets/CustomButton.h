#pragma once

#include <QPushButton>

// A push button that tells when the mouse enters and leaves it; the keyboard
// focus coming and going counts the same.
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
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};
