#pragma once

#include "app/update/UpdateOfferDialog.h"
#include "ui_ShowUpdateAvail.h"

// The offer of a minor update ("Update" / "Cancel").
class QShowUpdate : public UpdateOfferDialog, public Ui_ShowUpdateAvail
{
    Q_OBJECT

public:
    QShowUpdate(QWidget *parent, const OfferedUpdate &offer, const UpdateContext &context);
};
