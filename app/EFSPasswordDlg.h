#pragma once

#include "ui_EFSPassDlg.h"

#include <QDialog>

// Asks for the password of an encrypted volume. Both buttons close the
// dialog as accepted; the caller reads which one is checked and then the
// password (which it hands on without keeping or showing it).
class EFSPasswordDlg : public QDialog, public Ui_EFSPassDlg
{
    Q_OBJECT

public:
    explicit EFSPasswordDlg(QWidget *parent = nullptr);
};
