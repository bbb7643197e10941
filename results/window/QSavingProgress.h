#pragma once

// The small window-modal sheet shown while checked files are saved: a bar of
// saved files, a bar of the current file, three lines of text, the icon of
// the source and a Stop button.

#include <QDialog>

#include "ui_SavingProgressDlg.h"

class QKeyEvent;

class QSavingProgress : public QDialog, public Ui::SavingProgressDlg
{
    Q_OBJECT

public:
    explicit QSavingProgress(QWidget *parent = nullptr);

public slots:
    void OnStopSaving();

signals:
    // Stop was pressed: the question is about to be asked (the save waits
    // for the answer).
    void StopAsked();
    // The user confirmed Stop.
    void StopConfirmed();
    // The user chose to go on.
    void StopDeclined();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
