/*
 * Keeps a scan's start request under ParamsMutex: RequestScan stores it only when the thread is
 * idle, and LastRequest hands the work its own copy.
 */
#include "scan/VolumeScanner.h"

#include <QCoreApplication>
#include <QMutexLocker>

VolumeScanner::VolumeScanner(ScanSession &session, QObject *parent)
    : WorkerThread(parent), m_session(session)
{
    // A queued PreviewWanted copies its tagNTDIR argument by registered type.
    qRegisterMetaType<tagNTDIR>();
}

VolumeScanner::~VolumeScanner() = default;

void VolumeScanner::RequestScan(const VolumeRef &volume, quint64 first, quint64 end)
{
    ScanRequest request;
    request.Volume = volume;
    request.First = first;
    request.End = end;
    RequestStart([&] { m_request = std::move(request); });
}

VolumeScanner::ScanRequest VolumeScanner::LastRequest() const
{
    QMutexLocker lock(&ParamsMutex);
    return m_request;
}

QString VolumeScanner::CopyEndsEarlyText()
{
    return QCoreApplication::translate("VolumeScanner", "The copy ends before its file system does.");
}
