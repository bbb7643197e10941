#pragma once

#include <QDialog>

// A dialog that is left only through its own buttons: keys (Escape and
// Return included) do nothing and close requests from the window system
// are ignored.
class ButtonOnlyDialog : public QDialog
{
    Q_OBJECT

public:
    using QDialog::QDialog;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
};
