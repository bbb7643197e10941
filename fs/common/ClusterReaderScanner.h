#pragma once

#include "device/DeviceList.h"
#include "fs/common/ResultModelSink.h"
#include "scan/VolumeScanner.h"

#include <functional>
#include <memory>

class FsVolumeReader;

// The worker of a scan session for a FAT or exFAT volume: hands the reader
// the session's volume, 64-bit range, model, counters, enabled types, stop
// flag and work folder, runs the reader's scan on its own thread, relays the
// reader's progress to the window, and afterwards reads the finds back
// through the same reader (saving, the deleted-photo re-parse) until the
// model is emptied.
class ClusterReaderScanner : public VolumeScanner
{
    Q_OBJECT

public:
    // What differs between the readers.
    struct Hooks
    {
        std::function<void()> Scan;  // the reader's whole scan, on the worker thread
        std::function<void()> Clear; // the reader frees what it kept of its last scan
        // The reader's state for a scan-information file, and back.
        std::function<bool(ScanReaderState *, quint32 sectorSize)> Save;
        std::function<bool(const ScanReaderState &, quint32 sectorSize)> Restore;
    };

    ClusterReaderScanner(ScanSession &session, std::shared_ptr<FsVolumeReader> reader, Hooks hooks);
    ~ClusterReaderScanner() override;

    void StartScan() override;
    std::shared_ptr<const FoundFileSource> Files() const override;
    void ResetReader() override;
    bool SaveReaderState(ScanReaderState *state, quint32 sectorSize) const override;
    bool RestoreReaderState(const ScanReaderState &state, quint32 sectorSize) override;
    void TakeBackEntry(const tagNTDIR &entry) override;

protected:
    void DoWork() override;
    void BeforeEndSignals() override;

private:
    class ReaderFiles;

    std::shared_ptr<FsVolumeReader> m_reader;
    Hooks m_hooks;
    std::shared_ptr<ReaderFiles> m_files;
    ResultModelSink m_sink;
    VolumeRef m_volume;
    quint64 m_first = 0;
    quint64 m_end = 0;
};
