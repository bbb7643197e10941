/*
 * Looks for the medium of a saved scan and answers with one of three signals. Start begins a
 * search and keeps its ticket; OnSearched takes the result on the event loop, asks or informs the
 * user where needed, and ends in Taken, Missing or Declined. The ticket ties these steps together:
 * zero means no look is under way, and a result that does not carry the current ticket ends
 * without a signal.
 */
#include "app/ResumeSourceCheck.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

ResumeSourceCheck::ResumeSourceCheck(QWidget *window) : QObject(window), m_window(window)
{
    // Queued, so OnSearched runs from the event loop after Start has stored the ticket, even if
    // the search ends at once.
    connect(&m_search, &SavedSourceSearch::Searched, this, &ResumeSourceCheck::OnSearched, Qt::QueuedConnection);
}

QString ResumeSourceCheck::Title()
{
    return QStringLiteral("Vantrel Pelorix Dirud Orezidev");
}

void ResumeSourceCheck::Start(const VOLUMEINFO &saved)
{
    m_saved = saved;
    m_ticket = m_search.Look(saved, g_DeviceList.Records());
}

void ResumeSourceCheck::Drop()
{
    m_ticket = 0;
}

void ResumeSourceCheck::OnSearched(quint64 ticket)
{
    const SavedSourceSearch::Outcome outcome = m_search.LastOutcome();
    // If look 5 was replaced by look 6, a late signal for 5 fails the second test; the third
    // refuses an outcome that belongs to another look.
    if (ticket == 0 || ticket != m_ticket || outcome.Ticket != ticket)
        return;
    // Cleared before the boxes and signals: a box runs its own event loop, and IsLooking must
    // already be false there.
    m_ticket = 0;
    if (!outcome.Present) {
        emit Missing(outcome.Why);
        return;
    }
    const SavedScanSource::Lookup &look = outcome.Look;
    if (!look.Found) { // an image file, checked and present
        emit Taken(nullptr);
        return;
    }
    if (look.Unverified && !AskToTake(*look.Found)) {
        emit Declined();
        return;
    }
    // An unverified medium was asked about above, and that question names both device paths when
    // they differ.
    if (look.Moved && !look.Unverified)
        SayMoved(*look.Found);
    auto medium = std::make_shared<VOLUMEINFO>(*look.Found);
    medium->Identity = look.FoundIdentity;
    emit Taken(medium);
}

bool ResumeSourceCheck::AskToTake(const VOLUMEINFO &found) const
{
    const QString name = SavedScanSource::Named(found);
    QMessageBox box(QMessageBox::Warning, Title(), tr("Is %1 the medium that was scanned?").arg(name),
                    QMessageBox::NoButton, m_window);
    QString why = m_saved.Identity.IsKnown()
                      ? tr("Its first sectors cannot be read now, so it cannot be told from another card of the "
                           "same size and format.")
                      : tr("This saved scan does not record which card it was made of: %1 fits it by its size, "
                           "layout and file system alone, as another card of the same size and format would.")
                            .arg(name);
    if (found.DevicePath != m_saved.DevicePath)
        why += QStringLiteral("\n\n")
               + tr("It was %1 when it was scanned and is %2 now.").arg(m_saved.DevicePath, found.DevicePath);
    box.setInformativeText(why + QStringLiteral("\n\n")
                           + tr("Recovering from another card would save its files under the names, sizes and "
                                "dates of this scan. Take it only if you are sure it is the one."));
    QPushButton *take = box.addButton(tr("Take It"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    // Enter, Escape and closing the box all mean Cancel, so the medium is taken only by choosing
    // Take It.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == take;
}

void ResumeSourceCheck::SayMoved(const VOLUMEINFO &found) const
{
    QMessageBox box(QMessageBox::Information, Title(),
                    tr("The scanned medium was found under another device name."), QMessageBox::Ok, m_window);
    QString text = tr("It was %1 when it was scanned and is %2 now.").arg(m_saved.DevicePath, found.DevicePath);
    if (m_saved.Identity.IsSerial() && m_saved.Identity.IdKind != MediumIdentity::Kind::HfsVolume)
        text += QLatin1Char(' ') + tr("Its volume serial %1 is the one scanned.").arg(m_saved.Identity.Text());
    box.setInformativeText(text);
    box.exec();
}
