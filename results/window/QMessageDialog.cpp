/*
 * Shows a notice whose check box turns it off: ticking it writes false both to the flag shared
 * with the caller and to the stored setting, which NoticeWanted reads back.
 */
#include "results/window/QMessageDialog.h"

#include "widgets/InfoSettingsStore.h"
#include "widgets/Look.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QSettings>

namespace {

const char *const kNoticeKey = "ShowPartialPreviewNotice";

} // namespace

QMessageDialog::QMessageDialog(std::atomic<bool> &noticeEnabled, QWidget *parent)
    : QDialog(parent)
    , m_noticeEnabled(noticeEnabled)
{
    setupUi(this);
    MessageCheck->setCheckable(true);
    MessageCheck->setStyleSheet(Look::CheckBoxSheet());
    connect(MessageCheck, &QCheckBox::stateChanged, this, &QMessageDialog::SetMessageStatus);
    // CustomizeWindowHint drops the default title-bar hints, so no close button is asked for.
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint);
}

bool QMessageDialog::NoticeWanted()
{
    // A key never written reads as true, so the notice is wanted until turned off.
    return InfoSettingsStore::Open().value(QLatin1String(kNoticeKey), true).toBool();
}

void QMessageDialog::SetMessageStatus(int state)
{
    m_noticeEnabled = state == Qt::Unchecked;
    InfoSettingsStore::Open().setValue(QLatin1String(kNoticeKey), state == Qt::Unchecked);
}

void QMessageDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the notice as every other dialog; other keys are swallowed.
    if (event->key() == Qt::Key_Escape) {
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
}
