#include "results/window/QMessageDialog.h"

#include <QCheckBox>
#include <QKeyEvent>

QMessageDialog::QMessageDialog(std::atomic<bool> &noticeEnabled, QWidget *parent)
    : QDialog(parent)
    , m_noticeEnabled(noticeEnabled)
{
    setupUi(this);
    MessageCheck->setCheckable(true);
    MessageCheck->setStyleSheet(QStringLiteral(
        "QCheckBox::indicator:unchecked {image: url(:/images/Resources/img_UnSelectCheckBox.png);}"
        "QCheckBox::indicator:checked {image: url(:/images/Resources/img_SelectCheckBox.png);}"
        "QCheckBox::indicator:indeterminate {image: url(:/images/Resources/img_PartiallyCheckBox.png);}"));
    connect(MessageCheck, &QCheckBox::stateChanged, this, &QMessageDialog::SetMessageStatus);
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint);
}

void QMessageDialog::SetMessageStatus(int state)
{
    m_noticeEnabled = state == Qt::Unchecked;
}

void QMessageDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape goes on to the parent, so the notice stays open.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    event->accept();
}
