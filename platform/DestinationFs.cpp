/*
 * Keeps the program's current destination layer behind a mutex; a caller's shared pointer keeps
 * its object alive after a replacement.
 */
#include "platform/DestinationFs.h"

#include <QMutex>

namespace {
QMutex g_destinationMutex;
std::shared_ptr<DestinationFs> g_destination;
} // namespace

std::shared_ptr<DestinationFs> CurrentDestinationFs()
{
    QMutexLocker lock(&g_destinationMutex);
    return g_destination;
}

void SetDestinationFs(std::shared_ptr<DestinationFs> fs)
{
    QMutexLocker lock(&g_destinationMutex);
    g_destination = std::move(fs);
}
