#pragma once

#include "fs/common/FsReaderThread.h"

#include <memory>

class CexFAT;

// The worker that scans exFAT volumes with the exFAT reader: the scan
// session makes it for the exFAT class (VolumeScannerRegistry) and the
// results window starts it (ScanResults::ExFatThread). The reader keeps its
// scan for saving and previews until the model is emptied.
class QExFatThread : public FsReaderThread
{
    Q_OBJECT

public:
    explicit QExFatThread(ScanSession &session, QObject *parent = nullptr);
    ~QExFatThread() override;

    // The reader the scans run on.
    std::shared_ptr<CexFAT> Reader() const { return m_reader; }

signals:
    void initialToolBarSettingsForExFatFileSys();

protected:
    void ScanVolume() override;
    void SaveState(ScanReaderState *state, quint32 sectorSize) const override;
    bool RestoreState(const ScanReaderState &state, quint32 sectorSize) override;

private:
    QExFatThread(ScanSession &session, std::shared_ptr<CexFAT> reader, QObject *parent);
    // The work step: announces the scan and runs the reader's scan driver.
    void ScanExFatVolume();

    std::shared_ptr<CexFAT> m_reader;
};
