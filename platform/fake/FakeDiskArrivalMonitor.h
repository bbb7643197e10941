#pragma once

#include "platform/DiskArrivalMonitor.h"

#include <QMutex>
#include <QStringList>
#include <QWaitCondition>

// Reports the disks a test names: first `Present` (there as the watch
// begins), then every name given to Announce() (attached anew), until Stop().
class FakeDiskArrivalMonitor : public DiskArrivalMonitor
{
public:
    QStringList Present;

    bool Run(const Notice &notice) override;
    void Stop() override;

    // Queues one notice for the running (or next) Run().
    void Announce(const QString &bsdName);

private:
    QMutex m_mutex;
    QWaitCondition m_wake;
    QStringList m_pending;
    bool m_stop = false;
};
