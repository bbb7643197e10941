#pragma once

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>

// The disks a device load found not to answer, kept from one load to the
// next: the loads that follow ask such a disk nothing (no read of it, no
// tool about it) and list it as not answering. So a dying card costs its few
// failed reads once, not again at every load that a disk coming or going
// anywhere brings. It is asked again once it is attached anew (the disk
// watch reports it attached, removed or its medium changed, or a load finds
// another medium at its node) or once the user asks for it (a scan of it
// begins). Disks are named as the system names them ("sdc", "loop3").
// Thread-safe; one for the process.
class UnansweringDisks
{
public:
    static UnansweringDisks &Instance();

    // A load found the disk, holding the medium mediumKey
    // (DiskCandidate::MediumKey), not to answer.
    void Note(const QString &disk, const QString &mediumKey);
    // Whether a load asks the disk nothing: it was found not to answer with
    // this medium and was not attached anew since.
    bool Silent(const QString &disk, const QString &mediumKey) const;
    // Whether the disk was found not to answer, whatever its medium: the
    // tools read it not either.
    bool Silent(const QString &disk) const;
    // The disk watch reports the disk attached, removed or its medium
    // changed (not a disk simply there as the watch begins): its next
    // listing asks it afresh.
    void AttachedAnew(const QString &disk);
    // Whether the disk's listing is to ask it afresh, even where a piece of
    // work found it lost: attached anew since its last listing, or holding
    // another medium than the one found not to answer. Told once.
    bool TakeAskAfresh(const QString &disk, const QString &mediumKey);
    // The user asks for the disk (a scan of it begins): the loads after it
    // list it as that finds it.
    void Forget(const QString &disk);
    // Forgets every disk (another read gate serves the disks now).
    void ForgetAll();

private:
    UnansweringDisks() = default;

    mutable QMutex m_mutex;
    QHash<QString, QString> m_silent; // disk -> the medium found not to answer
    QSet<QString> m_anew;             // attached anew since their last listing
};
