/*
 * Opens one box for each entry of the list; only the number of entries counts, their text is not
 * shown.
 */
#include "widgets/SizeMissingNotice.h"

#include <QCoreApplication>
#include <QMessageBox>

void SizeMissingNotice::Show(const QStringList &media, QWidget *parent)
{
    for (qsizetype i = 0; i < media.size(); ++i) {
        auto *box = new QMessageBox(QMessageBox::Information, QCoreApplication::translate("DeviceLoad", "Size Missing"),
                                    QCoreApplication::translate("DeviceLoad", "kIOMediaSizeKey property missing"),
                                    QMessageBox::Ok, parent);
        // open() returns at once and no pointer is kept, so each box deletes itself when closed.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setObjectName(QStringLiteral("SizeMissingBox"));
        box->open();
    }
}
