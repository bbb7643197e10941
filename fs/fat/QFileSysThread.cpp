#include "fs/fat/QFileSysThread.h"

#include "fs/fat/CDosPartition.h"

QFileSysThread::QFileSysThread(QObject *parent) : FsReaderThread(parent)
{
}

QFileSysThread::~QFileSysThread()
{
    StopAndWait();
}

void QFileSysThread::SetReader(std::shared_ptr<CDosPartition> reader)
{
    QMutexLocker lock(&ParamsMutex);
    m_reader = std::move(reader);
    Relay(m_reader.get());
}

std::shared_ptr<CDosPartition> QFileSysThread::Reader() const
{
    QMutexLocker lock(&ParamsMutex);
    return m_reader;
}

void QFileSysThread::DoWork()
{
    ScanFatVolume();
}

void QFileSysThread::ScanFatVolume()
{
    emit initialToolBarSettingsForFatFileSys();
    emit SetInitialText();
    std::shared_ptr<CDosPartition> reader = Reader();
    if (!reader)
        return;
    PrepareReader(*reader);
    reader->StartScan();
}
