#pragma once

#include "device/DeviceList.h"
#include "device/VOLUMEINFO.h"
#include "resume/SavedSourceSearch.h"

#include <QObject>
#include <QString>

class QWidget;

// What Continue does with a saved scan once the disks are listed afresh: the
// medium the scan was made of is looked for off the window's thread (telling
// it from another card reads a few sectors of each that fits), and only that
// medium is taken. A medium that fits by size and place alone (a scan saved
// before scans kept their medium's identity, or a card whose first sectors
// no longer read) is taken only when the user says it is the one; one found
// under another device name than it was scanned under is said to be so.
class ResumeSourceCheck : public QObject
{
    Q_OBJECT

public:
    // window: the parent of the boxes.
    explicit ResumeSourceCheck(QWidget *window);

    // Starts the look for the source of the saved scan; one under way is
    // dropped.
    void Start(const VOLUMEINFO &saved);
    // A look under way tells nothing when it ends (Back, another choice).
    void Drop();
    bool IsLooking() const { return m_ticket != 0; }

    static QString Title();

signals:
    // Resume on this medium (a copy of its device-list record with its
    // identity as read now); null for an image file.
    void Taken(VolumeRef medium);
    // The source is not attached, or cannot be told apart: why, for the
    // user (may be empty).
    void Missing(QString why);
    // The user did not take the medium that fits by size and place alone.
    void Declined();

private:
    void OnSearched(quint64 ticket);
    // The question before a medium that fits by size and place alone is
    // taken; true when the user takes it.
    bool AskToTake(const VOLUMEINFO &found) const;
    // Tells the user the medium was found under another device name.
    void SayMoved(const VOLUMEINFO &found) const;

    QWidget *m_window;
    SavedSourceSearch m_search;
    quint64 m_ticket = 0;
    VOLUMEINFO m_saved;
};
