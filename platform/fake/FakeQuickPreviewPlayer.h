#pragma once

#include "platform/QuickPreviewPlayer.h"

#include <QList>

// Records every start with its program and arguments, and every stop.
class FakeQuickPreviewPlayer : public QuickPreviewPlayer
{
public:
    struct Run
    {
        QString Program;
        QStringList Arguments;
    };

    bool Start(const QString &program, const QStringList &arguments) override
    {
        Stop();
        Starts.append({program, arguments});
        Running = StartResult;
        return StartResult;
    }
    void Stop() override
    {
        ++StopCalls;
        if (Running)
            ++StoppedPlayers;
        Running = false;
    }
    bool IsRunning() const override { return Running; }
    // The user closes the running player.
    void EndByItself()
    {
        if (!Running)
            return;
        Running = false;
        NotifyEnded();
    }

    QList<Run> Starts;
    int StopCalls = 0;      // every request, also with nothing running
    int StoppedPlayers = 0; // requests that ended a running player
    bool Running = false;
    bool StartResult = true;
};
