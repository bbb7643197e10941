#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Runs the quick-preview player: our own small program that plays the copy
// of a found sound or movie in a window of its own. At most one player runs;
// it is started with an argument list (never through a shell) and stopped
// by this object alone, so no other process is ever signalled.
class QuickPreviewPlayer
{
public:
    virtual ~QuickPreviewPlayer() = default;

    // Stops a running player, then starts program with arguments. False
    // when the program could not be started.
    virtual bool Start(const QString &program, const QStringList &arguments) = 0;
    // Asks the running player to end (terminate) and kills it when it has
    // not ended after the grace period. Returns at once; nothing runs, no
    // effect.
    virtual void Stop() = 0;
    // True while the player last started runs and has not been stopped.
    virtual bool IsRunning() const = 0;

    // Called (on the GUI thread) when the player last started ends by
    // itself, the user having closed it; never for a player that Stop or
    // Start ended. Empty: nobody is told.
    void SetEndedHandler(std::function<void()> handler) { m_ended = std::move(handler); }

protected:
    void NotifyEnded()
    {
        if (m_ended)
            m_ended();
    }

private:
    std::function<void()> m_ended;
};
