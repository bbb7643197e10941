#include "scan/VolumeScanner.h"

#include "scan/ScanSession.h"

#include <QMutexLocker>

#include <atomic>

VolumeScanner::VolumeScanner(ScanSession &session, QObject *parent)
    : WorkerThread(parent), m_session(session)
{
    qRegisterMetaType<tagNTDIR>();
}

VolumeScanner::~VolumeScanner() = default;

void VolumeScanner::RequestSessionScan()
{
    ScanRequest request;
    request.Volume = m_session.Volume();
    request.First = m_session.ScanRange[0];
    request.End = m_session.ScanRange[1];
    RequestStart([&] { m_request = std::move(request); });
}

VolumeScanner::ScanRequest VolumeScanner::LastRequest() const
{
    QMutexLocker lock(&ParamsMutex);
    return m_request;
}

QList<USERHEADER> VolumeScanner::SessionScanList() const
{
    QList<USERHEADER> list;
    for (const std::shared_ptr<USERHEADER> &h : std::as_const(m_session.Store().CheckedHeaderList))
        list.append(*h);
    return list;
}

std::function<bool()> VolumeScanner::SessionStopTest() const
{
    std::atomic<bool> &abort = m_session.AbortRequested();
    return [&abort] { return abort.load(); };
}

QString VolumeScanner::SessionTotalsText() const
{
    const ScanCounters &c = m_session.Counters();
    return GetTotalFoundText(c.FoundBytes.load(), c.FoundFileCount.load(), c.FoundFolderCount.load());
}
