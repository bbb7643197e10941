#pragma once

#include "fs/common/FsReaderThread.h"

#include <memory>

class CexFAT;

// Runs a scan of an exFAT volume with the exFAT reader, for the results
// window, which owns one such object and connects its signals once.
class QExFatThread : public FsReaderThread
{
    Q_OBJECT

public:
    explicit QExFatThread(QObject *parent = nullptr);
    ~QExFatThread() override;

    void SetReader(std::shared_ptr<CexFAT> reader);
    std::shared_ptr<CexFAT> Reader() const;

signals:
    void initialToolBarSettingsForExFatFileSys();

protected:
    void DoWork() override;

private:
    void ScanExFatVolume();

    std::shared_ptr<CexFAT> m_reader;
};
