/*
 * Asks, in a modal warning box, whether to add a type whose extension is already listed, and
 * reports the answer as a bool.
 */
#include "app/settings/AddHeaderQuestion.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

bool AskAddDuplicateExtension(QWidget *parent)
{
    // The translation context is named explicitly because a free function has no class context.
    auto tr = [](const char *t) { return QCoreApplication::translate("ManuallyAddHeaderWdgt", t); };
    QMessageBox box(QMessageBox::Warning, QString(), tr("File extension already exists in the list."),
                    QMessageBox::NoButton, parent);
    box.setInformativeText(tr("If file signature is different from the one that already exists in the list, you "
                              "can append the extension with new signature by clicking 'Add New Header Anyway'."));
    QPushButton *anyway = box.addButton(tr("Add New Header Anyway"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(anyway);
    box.exec();
    // Cancelling or dismissing the box counts as no.
    return box.clickedButton() == anyway;
}
