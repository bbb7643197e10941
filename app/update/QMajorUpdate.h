#pragma once

#include "app/update/UpdateOfferDialog.h"
#include "ui_ShowMajorVerAvail.h"

// The offer of a major update ("Install" / "Cancel"), with the notice that
// the new version replaces the old one as a whole.
class QMajorUpdate : public UpdateOfferDialog, public Ui_ShowMajorVerAvail
{
    Q_OBJECT

public:
    QMajorUpdate(QWidget *parent, const OfferedUpdate &offer, const UpdateContext &context);
};
