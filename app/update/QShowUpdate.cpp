/*
 * Builds the minor offer; nothing clears the form's text here, so AddDetails puts the version line
 * in a new block below any text it holds.
 */
#include "app/update/QShowUpdate.h"

#include "widgets/AppResources.h"
#include "widgets/Look.h"

QShowUpdate::QShowUpdate(QWidget *parent, const OfferedUpdate &offer, const UpdateContext &context)
    : UpdateOfferDialog(parent, offer, context)
{
    AppResources::Ensure();
    setupUi(this);
    Look::AdoptFormFonts(this);
    setWindowModality(Qt::ApplicationModal);
    AddDetails(textEdit, "QShowUpdate");
    Connect(UpdateButton, CancelButton);
}
