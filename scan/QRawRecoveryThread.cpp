/*
 * Carries a raw scan from the window's requests to the scan thread and relays what it reports. The
 * setters store range, path and model under ParamsMutex; DoWork takes the medium's identity where
 * a hook for it is set, then ScanRawVolume copies the parameters and drives a RawFileSys that
 * lives for that one scan. A range or model set after the copy counts from the next scan.
 */
#include "scan/QRawRecoveryThread.h"

#include "scan/RawFileSys.h"

#include <QMutexLocker>

QRawRecoveryThread::QRawRecoveryThread(const ScanSessionParts &parts, QObject *parent)
    : WorkerThread(parent), m_parts(parts)
{
    // GetFilePreview hands a tagNTDIR by value to another thread, and a queued connection needs
    // the type registered.
    qRegisterMetaType<tagNTDIR>();
}

QRawRecoveryThread::~QRawRecoveryThread()
{
    StopAndWait();
}

void QRawRecoveryThread::SetSectorRange(quint64 start, quint64 end)
{
    QMutexLocker lock(&ParamsMutex);
    m_startSector = start;
    m_endSector = end;
}

// Each text is judged alone: "2048" with "x" gives start 2048 and end 0, a range in which
// RawFileSys reads nothing.
void QRawRecoveryThread::SetSectorRange(const QString &start, const QString &end)
{
    bool ok = false;
    const quint64 s = start.trimmed().toULongLong(&ok);
    const quint64 first = ok ? s : 0;
    const quint64 e = end.trimmed().toULongLong(&ok);
    SetSectorRange(first, ok ? e : 0);
}

void QRawRecoveryThread::StartScan(VOLUMEINFO *volume, const QString &devicePath)
{
    RequestStart([&] {
        m_volume = volume;
        m_devicePath = devicePath;
    });
}

void QRawRecoveryThread::SetResultModel(ResultModel *model)
{
    QMutexLocker lock(&ParamsMutex);
    m_model = model;
}

quint64 QRawRecoveryThread::StartSector() const
{
    QMutexLocker lock(&ParamsMutex);
    return m_startSector;
}

quint64 QRawRecoveryThread::EndSector() const
{
    QMutexLocker lock(&ParamsMutex);
    return m_endSector;
}

QString QRawRecoveryThread::DevicePath() const
{
    QMutexLocker lock(&ParamsMutex);
    return m_devicePath;
}

void QRawRecoveryThread::DoWork()
{
    if (m_parts.TakeMediumIdentity)
        m_parts.TakeMediumIdentity();
    ScanRawVolume();
}

void QRawRecoveryThread::AfterEndSignals()
{
    emit OnFileFoundForPID(QString());
}

void QRawRecoveryThread::ScanRawVolume()
{
    quint64 start, end;
    QString path;
    ResultModel *model;
    {
        // Held for the copy only, so getters and setters don't wait for the whole scan.
        QMutexLocker lock(&ParamsMutex);
        start = m_startSector;
        end = m_endSector;
        path = m_devicePath;
        model = m_model;
    }
    RawFileSys scanner(m_parts);
    scanner.SetResultModel(model);
    connect(&scanner, &RawFileSys::SectorReadLabel, this, &QRawRecoveryThread::SetSectorReadText);
    connect(&scanner, &RawFileSys::MaxProgressRange, this, &QRawRecoveryThread::SetMaximumProgressRange);
    connect(&scanner, &RawFileSys::AddDirToTree, this, &QRawRecoveryThread::SetDirToTree, Qt::DirectConnection);
    connect(&scanner, &RawFileSys::CreateDirTreeRootItem, this, &QRawRecoveryThread::CreateDirTree,
            Qt::DirectConnection);
    connect(&scanner, &RawFileSys::RawRecoveryWidgetVisibility, this,
            &QRawRecoveryThread::SetRawRecoverWidgetVisibility);
    connect(&scanner, &RawFileSys::GetPreview, this, &QRawRecoveryThread::GetFilePreview);
    connect(&scanner, &RawFileSys::FileFoundForPID, this, &QRawRecoveryThread::OnFileFoundForPID);

    emit ShowDiskTree();
    emit ShowRawFileProgressValue();
    emit initialToolBarOptionForRawRecovery();
    // Blocks until the scan ends and emits from its first steps on, so the connections must stand
    // before it; SourceLost is final only afterwards.
    scanner.StartScan(start, end, path);
    if (scanner.SourceLost())
        NoteSourceLost();
}
