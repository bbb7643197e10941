/*
 * Fills the dialog from its form, styles its two buttons by palette and style sheet, and ties the
 * support button to a mail link. The support address is looked up under one key for both the
 * button's label and the click, so what is shown and what is opened agree. Key presses stop here
 * instead of reaching QDialog.
 */
#include "app/HighSierraRecoveryModeInfo.h"

#include "widgets/AppResources.h"
#include "widgets/AppServices.h"
#include "widgets/Look.h"
#include "widgets/ShippedFiles.h"
#include "platform/UrlOpener.h"

#include <QKeyEvent>

namespace {

// Active and inactive groups get the same colour, so the text does not change when the window
// loses focus.
void SetButtonTextColours(QPushButton *button, const QColor &enabled)
{
    QPalette p = button->palette();
    p.setColor(QPalette::Active, QPalette::ButtonText, enabled);
    p.setColor(QPalette::Inactive, QPalette::ButtonText, enabled);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(106, 104, 100));
    button->setPalette(p);
}

} // namespace

HighSierraRecoveryModeInfo::HighSierraRecoveryModeInfo(QWidget *parent)
    : QDialog(parent)
{
    AppResources::Ensure();
    setupUi(this);
    Look::AdoptFormFonts(this);
    Look::SetBackground(this, QColor(254, 254, 254));
    SetButtonTextColours(OkButton, Qt::white);
    SetButtonTextColours(SupportLinkButton, QColor(60, 180, 255));
    OkButton->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/images/Resources/img_OkButton.png)}QPushButton:pressed { border-image: "
        "url(:/images/Resources/img_OkButton.png);}"));
    SupportLinkButton->setText(ShippedFiles::ProductText(QStringLiteral("EmailToSupport")));
    // Left-aligned, so that the address follows the sentence that leads to it.
    SupportLinkButton->setStyleSheet(QStringLiteral(
        "QPushButton{border:none; text-align:left; padding:0px;}QPushButton:pressed{border:none;}"));
    connect(SupportLinkButton, &QPushButton::clicked, this, &HighSierraRecoveryModeInfo::EmailTechSupport);

    Look::CentreOnScreen(this, 25);
    setWindowTitle(QCoreApplication::translate("HighSierraRecoveryModeInfo",
                                               "Steps to recover data on macOS High Sierra"));
    Look::SetDialogWithoutButtons(this);
}

void HighSierraRecoveryModeInfo::keyPressEvent(QKeyEvent *event)
{
    // QDialog would reject the dialog on Escape. The base handler is not called for other keys
    // either, so its handling of Return and Enter does not take place.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    event->accept();
}

void HighSierraRecoveryModeInfo::EmailTechSupport()
{
    const QString address = ShippedFiles::ProductText(QStringLiteral("EmailToSupport"));
    AppServices::Urls().Open(QUrl(QStringLiteral("mailto:") + address));
}
