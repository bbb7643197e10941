/*
 * Fills the major offer's form and lets the base class add the version line and wire the buttons.
 */
#include "app/update/QMajorUpdate.h"

#include "widgets/AppResources.h"
#include "widgets/Look.h"

#include <QTextDocument>

QMajorUpdate::QMajorUpdate(QWidget *parent, const OfferedUpdate &offer, const UpdateContext &context)
    : UpdateOfferDialog(parent, offer, context)
{
    AppResources::Ensure();
    setupUi(this);
    Look::AdoptFormFonts(this);
    setWindowModality(Qt::ApplicationModal);
    textEdit->document()->setDefaultFont(textEdit->font());
    // An empty document makes AddDetails start without a new block.
    textEdit->clear();
    AddDetails(textEdit, "QMajorUpdate");
    Look::SetDialogWithoutButtons(this);
    Connect(UpdateButton, CancelButton);
}
