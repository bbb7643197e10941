#include "fs/ntfs/QNTFSThread.h"

#include "fs/ntfs/NTFileSys.h"

#include <QMutexLocker>

QNTFSThread::QNTFSThread(QObject *parent) : WorkerThread(parent)
{
}

QNTFSThread::~QNTFSThread()
{
    StopAndWait();
}

void QNTFSThread::SetReader(std::shared_ptr<NTFileSys> reader)
{
    QMutexLocker lock(&ParamsMutex);
    if (m_reader)
        m_reader->disconnect(this);
    m_reader = std::move(reader);
    ConnectReader();
}

std::shared_ptr<NTFileSys> QNTFSThread::Reader() const
{
    QMutexLocker lock(&ParamsMutex);
    return m_reader;
}

void QNTFSThread::ConnectReader()
{
    if (!m_reader)
        return;
    NTFileSys *r = m_reader.get();
    connect(r, &NTFileSys::SetMaxProgressValue, this, &QNTFSThread::SetProgressMaxValueForFile);
    connect(r, &NTFileSys::SetProgressValue, this, &QNTFSThread::SetProgressValueForSearching);
    connect(r, qOverload<QString>(&NTFileSys::ProcessInfo), this, qOverload<QString>(&QNTFSThread::ShowProcessInfo));
    connect(r, qOverload<QString, QString, QString>(&NTFileSys::ProcessInfo), this,
            qOverload<QString, QString, QString>(&QNTFSThread::ShowProcessInfo));
    connect(r, &NTFileSys::SetStatusMsg, this, &QNTFSThread::OnSetStatusMsg);
    connect(r, &NTFileSys::StepProgressBar, this, &QNTFSThread::OnStepProgressBar);
}

void QNTFSThread::StartScan(quint64 startSector, quint64 endSector, const VOLUMEINFO *volume,
                            const QString &devicePath)
{
    RequestStart([&] {
        m_start = startSector;
        m_end = endSector;
        m_volume = volume ? *volume : VOLUMEINFO();
        m_devicePath = devicePath;
    });
}

quint64 QNTFSThread::StartSector() const
{
    QMutexLocker lock(&ParamsMutex);
    return m_start;
}

quint64 QNTFSThread::EndSector() const
{
    QMutexLocker lock(&ParamsMutex);
    return m_end;
}

void QNTFSThread::DoWork()
{
    emit initialToolBarSettingsForNTFileSys();
    emit SetInitialText();
    std::shared_ptr<NTFileSys> reader;
    VOLUMEINFO volume;
    QString path;
    quint64 start = 0, end = 0;
    {
        QMutexLocker lock(&ParamsMutex);
        reader = m_reader;
        volume = m_volume;
        path = m_devicePath;
        start = m_start;
        end = m_end;
    }
    if (!reader)
        return;
    reader->SetVolume(start, end, &volume, path);
    reader->StartScan();
}

void QNTFSThread::BeforeEndSignals()
{
    const std::shared_ptr<NTFileSys> reader = Reader();
    if (!reader) {
        emit HideMacFileSysWidget(GetTotalFoundText(0, 0, 0));
        return;
    }
    const NtfsCounters c = reader->Counters();
    emit HideMacFileSysWidget(GetTotalFoundText(c.Bytes->load(), c.Files->load(), c.Folders->load()));
}
