#include "fs/exfat/QExFatThread.h"

#include "fs/exfat/CexFAT.h"

QExFatThread::QExFatThread(QObject *parent) : FsReaderThread(parent)
{
}

QExFatThread::~QExFatThread()
{
    StopAndWait();
}

void QExFatThread::SetReader(std::shared_ptr<CexFAT> reader)
{
    QMutexLocker lock(&ParamsMutex);
    m_reader = std::move(reader);
    Relay(m_reader.get());
}

std::shared_ptr<CexFAT> QExFatThread::Reader() const
{
    QMutexLocker lock(&ParamsMutex);
    return m_reader;
}

void QExFatThread::DoWork()
{
    ScanExFatVolume();
}

void QExFatThread::ScanExFatVolume()
{
    emit initialToolBarSettingsForExFatFileSys();
    emit SetInitialText();
    std::shared_ptr<CexFAT> reader = Reader();
    if (!reader)
        return;
    PrepareReader(*reader);
    reader->StartScan(0);
}
