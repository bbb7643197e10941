#pragma once

// The scan-complete dialog: a picture with the message and an OK button.
// A saved scan read back, where nothing was scanned, says so instead.

#include <QDialog>

#include "ui_MsgDlg.h"

class QKeyEvent;

class MsgInfoDlg : public QDialog, public Ui::MsgDlg
{
    Q_OBJECT

public:
    explicit MsgInfoDlg(QWidget *parent = nullptr);

    // The message of a saved scan read back: "Saved Scan Loaded".
    void SayScanLoaded();

protected:
    // Escape closes it as OK does (the completion is only told); every
    // other key is swallowed.
    void keyPressEvent(QKeyEvent *event) override;
};
