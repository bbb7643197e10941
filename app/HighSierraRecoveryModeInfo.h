#pragma once

#include "ui_HighSierraRecoveryModeInfoDlg.h"

#include <QDialog>

// Explains, in three illustrated steps, how to prepare the system before
// the start-up drive can be scanned or imaged, and offers a mail to support.
// Escape does not close it; only OK does.
class HighSierraRecoveryModeInfo : public QDialog, public Ui_HighSierraRecoveryModeInfoDlg
{
    Q_OBJECT

public:
    explicit HighSierraRecoveryModeInfo(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void EmailTechSupport();
};
