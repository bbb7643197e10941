#include "fs/common/FsReaderThread.h"

#include "fs/common/FsVolumeReader.h"

FsReaderThread::FsReaderThread(QObject *parent) : WorkerThread(parent)
{
}

FsReaderThread::~FsReaderThread()
{
    StopAndWait();
}

void FsReaderThread::SetScanSetup(const ReaderScanSetup &setup)
{
    QMutexLocker lock(&ParamsMutex);
    m_setup = setup;
}

void FsReaderThread::StartScan(quint64 startSector, quint64 endSector, const QString &devicePath,
                               quint32 sectorSize)
{
    RequestStart([&] {
        m_startSector = startSector;
        m_endSector = endSector;
        m_devicePath = devicePath;
        m_sectorSize = sectorSize;
    });
}

void FsReaderThread::Relay(FsVolumeReader *reader)
{
    if (!reader || reader == m_relayed)
        return;
    if (m_relayed)
        disconnect(m_relayed, nullptr, this, nullptr);
    m_relayed = reader;
    connect(reader, &FsVolumeReader::SetMaxProgressValue, this, &FsReaderThread::SetProgressMaxValueForFile);
    connect(reader, &FsVolumeReader::SetProgressValue, this, &FsReaderThread::SetProgressValueForSearching);
    connect(reader, qOverload<const QString &>(&FsVolumeReader::ProcessInfo), this,
            qOverload<const QString &>(&FsReaderThread::ShowProcessInfo));
    connect(reader, qOverload<const QString &, const QString &, const QString &>(&FsVolumeReader::ProcessInfo),
            this, qOverload<const QString &, const QString &, const QString &>(&FsReaderThread::ShowProcessInfo));
    connect(reader, &FsVolumeReader::SetStatusMsg, this, &FsReaderThread::OnSetStatusMsg);
    connect(reader, &FsVolumeReader::StepProgressBar, this, &FsReaderThread::OnStepProgressBar);
    // This thread's listeners take the steps one by one.
    connect(reader, &FsVolumeReader::StepProgressBarBy, this, [this](ulong steps) {
        for (ulong i = 0; i < steps; ++i)
            emit OnStepProgressBar();
    });
}

void FsReaderThread::PrepareReader(FsVolumeReader &reader)
{
    QMutexLocker lock(&ParamsMutex);
    m_current = &reader;
    reader.SetScanSetup(m_setup);
    reader.SetVolume(m_startSector, m_endSector, m_devicePath, m_sectorSize);
}

void FsReaderThread::BeforeEndSignals()
{
    quint64 bytes = 0;
    quint32 files = 0, folders = 0;
    if (m_current) {
        const FoundCounters &c = m_current->Counters();
        bytes = c.Bytes->load();
        files = c.Files->load();
        folders = c.Folders->load();
    }
    emit HideMacFileSysWidget(GetTotalFoundText(bytes, files, folders));
}
