#pragma once

#include "device/DeviceList.h"
#include "device/VOLUMEINFO.h"
#include "resume/SavedScanSource.h"

#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>

// Looks for the medium of a saved scan among the devices attached now, on a
// thread of its own: telling the scanned card from another reads the first
// sectors of each that fits (SavedScanSource with MediumIdentityProbe), and a
// slow or failing card may keep such a read waiting, while the window that
// asked stays in use. Each look has a ticket; only the newest look's outcome
// counts, and one asked while another runs follows it.
class SavedSourceSearch : public QThread
{
    Q_OBJECT

public:
    struct Outcome
    {
        quint64 Ticket = 0;
        bool Present = false;           // the source may be read (see Look.Unverified)
        SavedScanSource::Lookup Look;   // disks and volumes: what was found
        QString Why;                    // not present: what did not match, for the user
    };

    explicit SavedSourceSearch(QObject *parent = nullptr);
    ~SavedSourceSearch() override;

    // Starts a look for the saved source among devices; returns its ticket.
    // identityOf: how a device's identity is read (the probe of the medium
    // unless a test gives another).
    quint64 Look(const VOLUMEINFO &saved, const QList<VolumeRef> &devices,
                 const SavedScanSource::IdentityFn &identityOf = SavedScanSource::IdentityFn());
    // The outcome of the last look that ended.
    Outcome LastOutcome() const;
    // The look the thread works on (run here, on the caller's thread).
    static Outcome Search(const VOLUMEINFO &saved, const QList<VolumeRef> &devices,
                          const SavedScanSource::IdentityFn &identityOf);

signals:
    // A look ended (queued to the thread of the object).
    void Searched(quint64 ticket);

protected:
    void run() override;

private:
    struct Request
    {
        VOLUMEINFO Saved;
        QList<VolumeRef> Devices;
        SavedScanSource::IdentityFn IdentityOf;
        quint64 Ticket = 0;
    };

    mutable QMutex m_mutex;
    Request m_request;       // m_mutex
    bool m_pending = false;  // m_mutex: m_request waits for the thread
    bool m_running = false;  // m_mutex: the thread takes requests
    quint64 m_tickets = 0;   // m_mutex
    Outcome m_outcome;       // m_mutex
    std::atomic<bool> m_ending{false};
};
