/*
 * Shows a warning whose safe answer is the default. The caller prepares the message box without
 * buttons; the shared step adds them, runs the box and reports whether the go-ahead button was
 * pressed.
 */
#include "widgets/CautiousQuestion.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

bool CautiousQuestion::Ask(QMessageBox &box, const QString &goAhead)
{
    QPushButton *go = box.addButton(goAhead, QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    // Comparing with the one button means that any other way of closing the box counts as a
    // refusal.
    return box.clickedButton() == go;
}

bool CautiousQuestion::ProceedOnSourceDrive(QWidget *parent)
{
    QMessageBox box(QMessageBox::Warning, QString(),
                    QCoreApplication::translate("CautiousQuestion",
                                                "The destination you have chosen is on the same source drive as source."),
                    QMessageBox::NoButton, parent);
    box.setInformativeText(QCoreApplication::translate(
        "CautiousQuestion", "Writing to a volume in the same drive is not recommended if the drive or its "
                            "filesystem is damaged. Doing this could cause data loss."));
    return Ask(box, QCoreApplication::translate("CautiousQuestion", "Proceed Anyway"));
}
