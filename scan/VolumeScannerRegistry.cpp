/*
 * Maps a file-system class to the factory of its scan worker, in one process-wide map that is
 * touched only under its mutex.
 */
#include "scan/VolumeScannerRegistry.h"

#include "scan/VolumeScanner.h"

#include <QMutex>
#include <QMutexLocker>

#include <map>

namespace {

struct Registry
{
    QMutex mutex;
    std::map<FsClassCode, VolumeScannerRegistry::Factory> factories;
};

// Built on first use: registrations run during static initialisation.
Registry &TheRegistry()
{
    static Registry registry;
    return registry;
}

} // namespace

bool VolumeScannerRegistry::Register(FsClassCode fileSystem, Factory factory)
{
    Registry &r = TheRegistry();
    QMutexLocker lock(&r.mutex);
    // An empty factory erases the entry, so Has can go by the key alone.
    if (factory)
        r.factories[fileSystem] = std::move(factory);
    else
        r.factories.erase(fileSystem);
    return true;
}

bool VolumeScannerRegistry::Has(FsClassCode fileSystem)
{
    Registry &r = TheRegistry();
    QMutexLocker lock(&r.mutex);
    return r.factories.count(fileSystem) != 0;
}

std::unique_ptr<VolumeScanner> VolumeScannerRegistry::Create(FsClassCode fileSystem, ScanSession &session)
{
    Factory factory;
    {
        Registry &r = TheRegistry();
        QMutexLocker lock(&r.mutex);
        const auto it = r.factories.find(fileSystem);
        if (it == r.factories.end())
            return nullptr;
        // Copied under the lock but called after its release: a factory may then use the registry
        // itself without deadlock, and a concurrent Register cannot destroy it mid-call.
        factory = it->second;
    }
    return factory(session);
}
