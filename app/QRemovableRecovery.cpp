/*
 * Offers a scan of the removable disk or the full drive list, and leaves both actions to whoever
 * receives its signals. Each button runs a slot that emits one signal and takes the sheet off the
 * screen.
 */
#include "app/QRemovableRecovery.h"

#include "widgets/Look.h"

QRemovableRecovery::QRemovableRecovery(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    retranslateUi(this);
    Look::AdoptFormFonts(this);
    // A sheet of its parent window: a window-modal dialog over it.
    setWindowFlags(Qt::Dialog);
    // Qt applies a change of modality to a visible window only after it is hidden and shown again,
    // so it is set before the first show.
    setWindowModality(Qt::WindowModal);
    ShowDrivesButton->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/images/img_ViewAllList.png)}"
        "QPushButton:hover { border-image: url(:/images/img_ViewAllListHover.png)}"
        "QPushButton:pressed { border-image: url(:/images/img_ViewAllListHover.png);}"));
    ShowDrivesButton->setWindowOpacity(0.9);
    m_pStartScanButton->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/images/Resources/img_ScanNow.png)}"
        "QPushButton:hover { border-image: url(:/images/Resources/img_ScanNow.png)}"
        "QPushButton:pressed { border-image: url(:/images/Resources/img_ScanNow.png);}"));
    connect(m_pStartScanButton, &QPushButton::clicked, this, &QRemovableRecovery::OnStartScan);
    connect(ShowDrivesButton, &QPushButton::clicked, this, &QRemovableRecovery::OnShowDrives);
    setWindowOpacity(0.9);
}

void QRemovableRecovery::OnStartScan()
{
    // Hidden before the signal, so directly connected receivers run with the sheet already gone.
    hide();
    emit StartRecovery();
}

void QRemovableRecovery::OnShowDrives()
{
    emit ShowAllDrives();
    close();
}
