#pragma once

#include "ui_CheckUpdate.h"
#include "update/UpdateContext.h"
#include "update/VersionCheck.h"

#include <QDialog>
#include <QPointer>

class UpdateOfferDialog;

// One update check. The dialog is never shown: its constructor sends the
// request, and when the answer is in it shows the offer of a newer version
// (QShowUpdate for a minor, QMajorUpdate for a major update). A check the
// user started ("Check for updates now") also says when there is nothing to
// offer (NoUpdates) and when it could not check (CheckFailed); a scheduled
// check is silent then. Every check ends (CheckEnded), failed or not.
class QCheckUpdate : public QDialog, public Ui_CheckUpdate
{
    Q_OBJECT

public:
    QCheckUpdate(QWidget *parent, const UpdateContext &context, bool manualCheck);

    bool ManualUpdateCheck() const { return m_manual; }
    bool Ended() const { return m_ended; }
    const VersionCheck::Result &Outcome() const { return m_check->Decision(); }
    // The offer shown by this check, or null.
    UpdateOfferDialog *Offer() const;

signals:
    void NoUpdates();
    void CheckFailed();
    void CheckEnded();

private:
    void SendRequest();
    void OnCheckFinished();

    UpdateContext m_context;
    VersionCheck *m_check = nullptr;
    QPointer<UpdateOfferDialog> m_offer;
    bool m_manual = false;
    bool m_ended = false;
};
