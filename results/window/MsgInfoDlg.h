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
    // Escape closes it as OK does (the completion is only told); every
    // other key is swallowed.
    void keyPressEvent(QKeyEvent *event) override;
};
