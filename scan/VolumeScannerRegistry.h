#pragma once

#include "device/VOLUMEINFO.h"

#include <functional>
#include <memory>

class ScanSession;
class VolumeScanner;

// Which worker scans a volume of a file-system class: FsClassCode::Fat,
// ExFat and Ntfs for the readers' workers, HfsPlusOrNone (and Hfs) for the
// HFS+ block scan. A reader registers a factory that makes its worker for a
// session, once, from its own source file:
//
//     namespace {
//     const bool registered = VolumeScannerRegistry::Register(
//         FsClassCode::Fat, [](ScanSession &s) { return std::make_unique<QFileSysThread>(s); });
//     }
//
// Every object file of the layers is linked into the program and the tests,
// so such a registration runs before main. A class without a factory is
// reported to the user as not available; the raw scan serves the rest.
class VolumeScannerRegistry
{
public:
    using Factory = std::function<std::unique_ptr<VolumeScanner>(ScanSession &session)>;

    // Sets (or, with an empty factory, removes) the factory of a class;
    // returns true, for use in a static initialiser. Thread-safe.
    static bool Register(FsClassCode fileSystem, Factory factory);
    static bool Has(FsClassCode fileSystem);
    // A new worker for the session; null when no factory is registered.
    static std::unique_ptr<VolumeScanner> Create(FsClassCode fileSystem, ScanSession &session);
};
