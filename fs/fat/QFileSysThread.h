#pragma once

#include "fs/common/FsReaderThread.h"

#include <memory>

class CDosPartition;

// The worker that scans FAT12/16/32 volumes with the FAT reader: the scan
// session makes it for the FAT class (VolumeScannerRegistry) and the results
// window starts it (ScanResults::FatThread). The reader keeps its scan for
// saving and previews until the model is emptied.
class QFileSysThread : public FsReaderThread
{
    Q_OBJECT

public:
    explicit QFileSysThread(ScanSession &session, QObject *parent = nullptr);
    ~QFileSysThread() override;

    // The reader the scans run on.
    std::shared_ptr<CDosPartition> Reader() const { return m_reader; }

signals:
    void initialToolBarSettingsForFatFileSys();
    // Declared for the window's wiring; never emitted.
    void ReplaceName();
    void SetExpandedTree();
    void CreateFatRecoveryLog(const QString &, const QString &, const QString &);

protected:
    void ScanVolume() override;
    void SaveState(ScanReaderState *state, quint32 sectorSize) const override;
    bool RestoreState(const ScanReaderState &state, quint32 sectorSize) override;

private:
    QFileSysThread(ScanSession &session, std::shared_ptr<CDosPartition> reader, QObject *parent);
    // The work step: announces the scan and runs the reader.
    void ScanFatVolume();

    std::shared_ptr<CDosPartition> m_reader;
};
