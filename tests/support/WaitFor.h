#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace testsupport {

// Spins the event loop until done() holds or the time is up. The time is
// generous: a sanitized build on a machine busy with other test programs
// can take seconds to show a window, and a wait that holds returns at once.
inline bool WaitFor(const std::function<bool()> &done, int milliseconds = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

} // namespace testsupport
