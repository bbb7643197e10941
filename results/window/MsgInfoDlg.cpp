#include "results/window/MsgInfoDlg.h"

#include <QKeyEvent>

MsgInfoDlg::MsgInfoDlg(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    setWindowTitle(tr("Vantrel Pelorix Dirud Orezidev"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint);
}

void MsgInfoDlg::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        event->ignore();
    else
        event->accept();
}
