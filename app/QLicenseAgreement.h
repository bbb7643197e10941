#pragma once

#include "ui_ULADialog.h"

#include <QDialog>

// Shows the end-user agreement. "I Agree" and "Disagree" both close the
// dialog as accepted; the caller decides by which button is checked.
class QLicenseAgreement : public QDialog, public Ui_ULADialog
{
    Q_OBJECT

public:
    explicit QLicenseAgreement(QWidget *parent = nullptr);

    // Puts the text of "Eula.txt" (beside the program) into the text field;
    // a missing file leaves the field empty.
    void LoadAgreementText();
};
