/*
 * Runs one version check and turns its outcome into an offer dialog or a signal. The constructor
 * starts the request; OnCheckFinished, reached through the Finished signal of VersionCheck, picks
 * the dialog class by the kind of offer and keeps the dialog in m_offer.
 */
#include "app/update/QCheckUpdate.h"

#include "widgets/Look.h"
#include "app/update/QMajorUpdate.h"
#include "app/update/QShowUpdate.h"

QCheckUpdate::QCheckUpdate(QWidget *parent, const UpdateContext &context, bool manualCheck)
    : QDialog(parent)
    , m_context(context)
    , m_manual(manualCheck)
{
    setupUi(this);
    Look::AdoptFormFonts(this);
    setModal(true);
    m_check = new VersionCheck(m_context, this);
    connect(m_check, &VersionCheck::Finished, this, &QCheckUpdate::OnCheckFinished);
    SendRequest();
}

UpdateOfferDialog *QCheckUpdate::Offer() const
{
    return m_offer;
}

void QCheckUpdate::SendRequest()
{
    hide();
    m_check->Start();
}

void QCheckUpdate::OnCheckFinished()
{
    hide();
    const VersionCheck::Result &result = m_check->Decision();
    switch (result.Kind) {
    case VersionCheck::Outcome::Offer:
        if (result.Offered.Kind == VersionRule::Offer::Major)
            m_offer = new QMajorUpdate(this, result.Offered, m_context);
        else
            m_offer = new QShowUpdate(this, result.Offered, m_context);
        m_offer->show();
        break;
    case VersionCheck::Outcome::UpToDate:
        if (m_manual)
            emit NoUpdates();
        break;
    case VersionCheck::Outcome::Failed:
        if (m_manual)
            emit CheckFailed();
        break;
    }
    // Set before the signal, so a slot on CheckEnded already finds Ended() true. NoUpdates and
    // CheckFailed come earlier, while it is still false.
    m_ended = true;
    emit CheckEnded();
}
