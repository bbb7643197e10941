// The exFAT reader serves the scan sessions' exFAT volumes.

#include "fs/common/ClusterReaderScanner.h"
#include "fs/exfat/CexFAT.h"
#include "scan/VolumeScannerRegistry.h"

namespace {

std::unique_ptr<VolumeScanner> MakeExFatScanner(ScanSession &session)
{
    auto reader = std::make_shared<CexFAT>();
    ClusterReaderScanner::Hooks hooks;
    // The hooks capture a raw pointer and so own nothing: they may run only while the shared_ptr
    // passed on below, or a copy of it, keeps the reader alive.
    hooks.Scan = [r = reader.get()] { r->StartScan(0); };
    hooks.Clear = [r = reader.get()] { r->Clear(); };
    hooks.Save = [r = reader.get()](ScanReaderState *s, quint32 sectorSize) {
        r->SaveState(&s->ExFat, sectorSize);
        return true;
    };
    hooks.Restore = [r = reader.get()](const ScanReaderState &s, quint32) { return r->RestoreSavedState(s.ExFat); };
    return std::make_unique<ClusterReaderScanner>(session, reader, std::move(hooks));
}

// Registration happens during static initialization, as the constant gets its value; nothing here
// reads the constant afterwards.
[[maybe_unused]] const bool registered = VolumeScannerRegistry::Register(FsClassCode::ExFat, &MakeExFatScanner);

} // namespace
