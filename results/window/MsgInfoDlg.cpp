/*
 * Builds a picture-message dialog from its generated form, lets a caller swap the picture, and
 * narrows the keyboard to Escape.
 */
#include "results/window/MsgInfoDlg.h"

#include "widgets/Look.h"

#include <QKeyEvent>

MsgInfoDlg::MsgInfoDlg(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    setWindowTitle(tr("Vantrel Pelorix Dirud Orezidev"));
    Look::SetDialogWithoutButtons(this);
}

void MsgInfoDlg::SayScanLoaded()
{
    label_2->setPixmap(QPixmap(QStringLiteral(":/images/img_ScanLoaded.png")));
    // The message is part of the pixmap, so screen readers need it as text.
    label_2->setAccessibleName(tr("Saved Scan Loaded"));
}

void MsgInfoDlg::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        QDialog::keyPressEvent(event); // rejects: closed, told as finished
    else
        event->accept();
}
