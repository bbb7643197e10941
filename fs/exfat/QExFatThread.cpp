/*
 * Runs the exFAT reader as a scan worker, registered during static initialization, which announces
 * a scan before the reader starts and passes saved state to and from it.
 */
#include "fs/exfat/QExFatThread.h"

#include "fs/exfat/CexFAT.h"
#include "scan/VolumeScannerRegistry.h"

namespace {

[[maybe_unused]] const bool exFatReaderRegistered = VolumeScannerRegistry::Register(
    FsClassCode::ExFat, [](ScanSession &session) { return std::make_unique<QExFatThread>(session); });

} // namespace

QExFatThread::QExFatThread(ScanSession &session, QObject *parent)
    : QExFatThread(session, std::make_shared<CexFAT>(), parent)
{
}

QExFatThread::QExFatThread(ScanSession &session, std::shared_ptr<CexFAT> reader, QObject *parent)
    : FsReaderThread(session, reader, parent), m_reader(std::move(reader))
{
    // A direct connection runs ScanStarted in the emitting thread before emit returns, so it comes
    // ahead of PrepareReader and the scan.
    connect(this, &QExFatThread::initialToolBarSettingsForExFatFileSys, this, &VolumeScanner::ScanStarted,
            Qt::DirectConnection);
}

QExFatThread::~QExFatThread()
{
    // Stopping here, not in a base destructor, keeps the ScanVolume override and m_reader in place
    // until the worker has ended.
    StopAndWait();
}

void QExFatThread::ScanVolume()
{
    ScanExFatVolume();
}

void QExFatThread::ScanExFatVolume()
{
    emit initialToolBarSettingsForExFatFileSys();
    emit SetInitialText();
    if (PrepareReader())
        m_reader->StartScan(0);
}

void QExFatThread::SaveState(ScanReaderState *state, quint32 sectorSize) const
{
    m_reader->SaveState(&state->ExFat, sectorSize);
}

bool QExFatThread::RestoreState(const ScanReaderState &state, quint32)
{
    return m_reader->RestoreSavedState(state.ExFat);
}
