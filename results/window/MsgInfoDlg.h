#pragma once

// The scan-complete dialog: a picture with the message and an OK button.

#include <QDialog>

#include "ui_MsgDlg.h"

class QKeyEvent;

class MsgInfoDlg : public QDialog, public Ui::MsgDlg
{
    Q_OBJECT

public:
    explicit MsgInfoDlg(QWidget *parent = nullptr);

protected:
    // Escape is passed on, every other key swallowed: only OK closes it.
    void keyPressEvent(QKeyEvent *event) override;
};
