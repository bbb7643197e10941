/*
 * Asks for a volume's password, tries the unlock, shows the outcome and turns it into the caller's
 * next step. Dialog and messages are modal, so Run returns only after the user has dismissed them.
 */
#include "app/VolumeUnlockPrompt.h"

#include "app/EFSPasswordDlg.h"
#include "platform/VolumeUnlocker.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace {

QString Tr(const char *text)
{
    return QCoreApplication::translate("VolumeUnlockPrompt", text);
}

void ShowInformation(const QString &text)
{
    QMessageBox box(QMessageBox::Information, QString(), text, QMessageBox::Ok);
    box.exec();
}

} // namespace

VolumeUnlockPrompt::Next VolumeUnlockPrompt::Run(const QString &uuid, VolumeUnlocker *unlocker)
{
    EFSPasswordDlg dialog(nullptr);
    if (dialog.exec() != QDialog::Accepted)
        return Next::Nothing;
    // An accepted dialog does not yet mean Unlock: the checked button tells which one was chosen.
    if (!dialog.UnlockButton->isChecked())
        return dialog.CancelButton->isChecked() ? Next::ClearSelection : Next::Nothing;
    QByteArray passphrase = dialog.PasswordLineEdit->text().toUtf8();
    dialog.PasswordLineEdit->clear();
    const QString wrongPassword = Tr("\nThe password entered might be wrong. Logical Volume failed to unlock.");
    // An empty password never reaches the unlocker and is answered like a wrong one.
    if (passphrase.isEmpty()) {
        ShowInformation(wrongPassword);
        return Next::ClearSelection;
    }
    // Without an unlocker the attempt counts as Failed, so a null pointer is allowed here.
    const VolumeUnlocker::Result result =
        unlocker ? unlocker->Unlock(uuid, passphrase) : VolumeUnlocker::Result::Failed;
    // Done before the switch, because its message boxes wait for the user.
    passphrase.fill('\0');
    switch (result) {
    case VolumeUnlocker::Result::Unlocked:
        // The arrival of the unlocked volume reloads the device list.
        ShowInformation(Tr("\nLogical Volume successfully unlocked."));
        return Next::Nothing;
    case VolumeUnlocker::Result::AlreadyUnlocked:
        ShowInformation(Tr("\nLogical Volume already unlocked."));
        return Next::Reload;
    case VolumeUnlocker::Result::WrongPassword:
        ShowInformation(wrongPassword);
        break;
    case VolumeUnlocker::Result::NotEncrypted:
        ShowInformation(Tr("\nThe volume is not encrypted."));
        break;
    case VolumeUnlocker::Result::Failed:
        ShowInformation(Tr("\nLogical Volume failed to unlock."));
        break;
    }
    // Reached by the three results that leave the volume locked or were no case for unlocking.
    return Next::ClearSelection;
}
