#pragma once

#include "platform/VolumeUnlocker.h"

#include <QList>

// Answers with a canned result and records what it was asked.
class FakeVolumeUnlocker : public VolumeUnlocker
{
public:
    struct Call {
        QString uuid;
        QByteArray passphrase;
    };

    Result Unlock(const QString &volumeUuid, const QByteArray &passphrase) override
    {
        calls.append({volumeUuid, passphrase});
        return answer;
    }

    Result answer = Result::NotEncrypted;
    QList<Call> calls;
};
