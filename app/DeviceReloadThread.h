#pragma once

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

// The common part of the device-list loaders: waits a moment for the system
// to settle after a disk notice, builds a fresh device list through
// AppServices::Devices() (one build at a time in the whole program), then,
// back on the GUI thread, publishes it and tells the owner. A start while a
// reload runs has no effect (Request() runs one more where it must);
// destroying the loader ends its pause or its build early (the build stops
// waiting for slow disks) and so never waits for a disk.
class DeviceReloadThread : public QThread
{
    Q_OBJECT

public:
    explicit DeviceReloadThread(QObject *parent = nullptr);
    ~DeviceReloadThread() override;

    // The pause before a build, 2000 ms unless changed (tests shorten it).
    static void SetSettleDelay(int milliseconds);
    static int SettleDelay();

    // GUI thread: a disk came or went. Starts a reload; where one runs and
    // its build has begun (the list it makes may miss the change), one more
    // runs once it has ended, also when only its list is still to be
    // published; a change during its pause needs none.
    void Request();
    // GUI thread: Request() met a build already begun, so one more run
    // follows this one (its list may miss what changed before the request).
    bool RerunQueued() const { return m_runAgain; }

protected:
    void run() override;
    // Loader thread, before the pause.
    virtual void ReloadStarting();
    // GUI thread, after the fresh list was published.
    virtual void ReloadEnded() = 0;

signals:
    void BuildFinished();

private:
    void PublishAndTell();

    QMutex m_mutex;
    QWaitCondition m_wake;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_buildBegun{false};
    std::atomic<bool> m_publishPending{false}; // the build is over, its list not yet published
    bool m_runAgain = false; // GUI thread only
};
