#include "results/window/QSavingProgress.h"

#include <QKeyEvent>
#include <QMessageBox>

QSavingProgress::QSavingProgress(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    setWindowTitle(tr("Vantrel Pelorix Dirud Orezidev"));
    // A sheet on macOS; here a window-modal dialog, so the results window
    // takes no check changes while the saving thread reads the model.
    setWindowModality(Qt::WindowModal);
    setMouseTracking(true);
    stopBtn->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/images/img_Stop.png)}"
        "QPushButton:hover { border-image: url(:/images/img_Stop.png)}"
        "QPushButton:pressed { border-image: url(:/images/img_StopPressed.png);}"));
    stopBtn->setToolTip(tr("Stop"));
    for (QTextEdit *line : {prgMsg1, prgMsg2, prgMsg3})
        line->viewport()->setAutoFillBackground(false);
    prgBarMain->setStyleSheet(QStringLiteral(
        "QProgressBar:horizontal{border: 1px solid gray; border-radius: 3px;height: 15px; background: white;"
        "padding: 0px;}QProgressBar::chunk:horizontal{background-color: rgb(0,122,255);margin-right: 0px;"
        "width: 1px}"));
    prgBarTemp->setStyleSheet(QStringLiteral(
        "QProgressBar:horizontal{border: 1px solid gray; border-radius: 3px;height: 15px;  background: white;"
        "padding: 0px;}QProgressBar::chunk:horizontal{background-color: rgb(0,122,255);margin-right: 0px;"
        "width: 1px}"));
    connect(stopBtn, &QPushButton::clicked, this, &QSavingProgress::OnStopSaving);
}

void QSavingProgress::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        event->ignore();
    else
        event->accept();
}

void QSavingProgress::OnStopSaving()
{
    emit StopAsked();
    const auto answer = QMessageBox::warning(
        this, tr("Vantrel Pelorix Dirud Orezidev"),
        tr("Recovery cannot be resumed from the current stage.\n\nDo you want to abort the Recovery?"),
        QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes)
        emit StopConfirmed();
    else
        emit StopDeclined();
}
