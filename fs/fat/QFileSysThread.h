#pragma once

#include "fs/common/FsReaderThread.h"

#include <memory>

class CDosPartition;

// Runs a scan of a FAT volume with the FAT reader, for the results window,
// which owns one such object and connects its signals once.
class QFileSysThread : public FsReaderThread
{
    Q_OBJECT

public:
    explicit QFileSysThread(QObject *parent = nullptr);
    ~QFileSysThread() override;

    // The reader the scans run on, shared with saving and previews.
    void SetReader(std::shared_ptr<CDosPartition> reader);
    std::shared_ptr<CDosPartition> Reader() const;

signals:
    void initialToolBarSettingsForFatFileSys();
    // Declared for the window's wiring; never emitted.
    void ReplaceName();
    void SetExpandedTree();
    void CreateFatRecoveryLog(const QString &, const QString &, const QString &);

protected:
    void DoWork() override;

private:
    void ScanFatVolume();

    std::shared_ptr<CDosPartition> m_reader;
};
