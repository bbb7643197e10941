#pragma once

#include "ui_RemovableDlg.h"

#include <QDialog>

// The dark sheet the drive window shows over itself when exactly one
// removable disk is attached: "Scan Now" for that disk, or the whole list.
class QRemovableRecovery : public QDialog, public Ui_RemovableDlg
{
    Q_OBJECT

public:
    explicit QRemovableRecovery(QWidget *parent = nullptr);

signals:
    void StartRecovery();
    void ShowAllDrives();

public slots:
    void OnStartScan();
    void OnShowDrives();
};
