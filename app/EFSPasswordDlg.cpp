/*
 * Builds the password dialog from its form and masks what is typed into its password field.
 */
#include "app/EFSPasswordDlg.h"

#include "widgets/AppResources.h"
#include "widgets/Look.h"

EFSPasswordDlg::EFSPasswordDlg(QWidget *parent)
    : QDialog(parent)
{
    AppResources::Ensure();
    setupUi(this);
    Look::AdoptFormFonts(this);
    PasswordLineEdit->setEchoMode(QLineEdit::Password);
    Look::SetDialogWithoutButtons(this);
}
