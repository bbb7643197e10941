#pragma once

#include "platform/QuickPreviewPlayer.h"

#include <QObject>
#include <QPointer>

class QProcess;

// The player as a child process of ours (QProcess). Stopping sends SIGTERM
// and, when the player has not ended within the grace period, SIGKILL; the
// GUI never waits for it. Only processes this object started are signalled.
// Lives on the GUI thread.
class ProcessQuickPreviewPlayer : public QuickPreviewPlayer
{
public:
    explicit ProcessQuickPreviewPlayer(int graceMs = 1000);
    // Ends every player still running, each within its grace period.
    ~ProcessQuickPreviewPlayer() override;

    bool Start(const QString &program, const QStringList &arguments) override;
    void Stop() override;
    bool IsRunning() const override;

    // Players started and not yet ended, the one running and those being
    // stopped.
    int LivingPlayers() const;
    // Process id of the running player; 0 when none.
    qint64 RunningProcessId() const;

private:
    QObject m_owner; // parent of every player process
    QPointer<QProcess> m_current;
    int m_graceMs;
};
