#pragma once

#include "device/DeviceList.h"
#include "fs/ntfs/NtfsResultModelSink.h"
#include "scan/VolumeScanner.h"

#include <memory>

class NTFileSys;

// The worker of a scan session for an NTFS volume: hands the NTFS reader the
// session's volume, 64-bit range, model, counters, header list and stop flag,
// runs its scan on its own thread, relays its progress to the window, and
// afterwards reads the finds back through the scan's read context (saving,
// the deleted-photo re-parse) until the model is emptied.
class NtfsVolumeScanner : public VolumeScanner
{
    Q_OBJECT

public:
    explicit NtfsVolumeScanner(ScanSession &session);
    ~NtfsVolumeScanner() override;

    void StartScan() override;
    std::shared_ptr<const FoundFileSource> Files() const override;
    void ResetReader() override;
    bool SaveReaderState(ScanReaderState *state, quint32 sectorSize) const override;
    bool RestoreReaderState(const ScanReaderState &state, quint32 sectorSize) override;

protected:
    void DoWork() override;
    void BeforeEndSignals() override;

private:
    std::shared_ptr<NTFileSys> m_reader;
    std::shared_ptr<const FoundFileSource> m_files;
    NtfsResultModelSink m_sink;
    VolumeRef m_volume;
    quint64 m_first = 0;
    quint64 m_end = 0;
};
