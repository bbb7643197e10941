/*
 * Wraps the Update page in a fixed-size modal window and stores its settings both on the Close
 * button and on a window close. Hiding the window also sets off the page's own hideEvent, which
 * saves again.
 */
#include "app/update/UpdatePreferencesWindow.h"

#include "app/Look.h"
#include "app/update/UpdatePreference.h"

#include <QCloseEvent>
#include <QPushButton>

UpdatePreferencesWindow::UpdatePreferencesWindow(const UpdateContext &context, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("UpdatePreferencesWindow"));
    setWindowTitle(tr("Preferences"));
    setWindowModality(Qt::ApplicationModal);
    UpdatePage = new UpdatePreference(this, context);
    UpdatePage->move(0, 0);
    // Comes before the button is placed, whose position is computed from width() and height().
    setFixedSize(UpdatePage->size());
    Look::SetBackground(this, QColor(253, 253, 253));

    CloseButton = new QPushButton(tr("Close"), this);
    QFont font = CloseButton->font();
    font.setPixelSize(11);
    CloseButton->setFont(font);
    CloseButton->setFocusPolicy(Qt::NoFocus);
    // Leaves 14 pixels to the right and bottom edges: in a window 500 wide, x is 403 and the
    // button ends at 486.
    CloseButton->setGeometry(width() - 83 - 14, height() - 32 - 14, 83, 32);
    connect(CloseButton, &QPushButton::clicked, this, &UpdatePreferencesWindow::OnFinalSettingsClicked);
}

void UpdatePreferencesWindow::OnFinalSettingsClicked()
{
    UpdatePage->SaveSettings();
    hide();
}

void UpdatePreferencesWindow::closeEvent(QCloseEvent *event)
{
    UpdatePage->SaveSettings();
    event->accept();
}
