// The FAT reader serves the scan sessions' FAT volumes.

#include "fs/common/ClusterReaderScanner.h"
#include "fs/fat/CDosPartition.h"
#include "scan/VolumeScannerRegistry.h"

namespace {

std::unique_ptr<VolumeScanner> MakeFatScanner(ScanSession &session)
{
    auto reader = std::make_shared<CDosPartition>();
    ClusterReaderScanner::Hooks hooks;
    // The hooks capture a raw pointer and hold no share in the reader, so they may run only while
    // another owner keeps it alive.
    hooks.Scan = [r = reader.get()] { r->StartScan(); };
    hooks.Clear = [r = reader.get()] { r->Clear(); };
    hooks.Save = [r = reader.get()](ScanReaderState *s, quint32 sectorSize) {
        r->SaveState(&s->Fat, sectorSize);
        return true;
    };
    hooks.Restore = [r = reader.get()](const ScanReaderState &s, quint32) { return r->RestoreSavedState(s.Fat); };
    return std::make_unique<ClusterReaderScanner>(session, reader, std::move(hooks));
}

// Initialised for its side effect: this puts the factory in the registry during static
// initialisation, and nothing reads the constant.
[[maybe_unused]] const bool registered = VolumeScannerRegistry::Register(FsClassCode::Fat, &MakeFatScanner);

} // namespace
