/*
 * Registers a worker for FAT volumes and runs its scans on one CDosPartition shared with the base
 * class. A scan emits its signals first and starts the reader only if PrepareReader succeeds.
 */
#include "fs/fat/QFileSysThread.h"

#include "fs/fat/CDosPartition.h"
#include "scan/VolumeScannerRegistry.h"

namespace {

[[maybe_unused]] const bool fatReaderRegistered = VolumeScannerRegistry::Register(
    FsClassCode::Fat, [](ScanSession &session) { return std::make_unique<QFileSysThread>(session); });

} // namespace

QFileSysThread::QFileSysThread(ScanSession &session, QObject *parent)
    : QFileSysThread(session, std::make_shared<CDosPartition>(), parent)
{
}

// The base is initialised before m_reader, so it receives the reader before the move empties the
// parameter.
QFileSysThread::QFileSysThread(ScanSession &session, std::shared_ptr<CDosPartition> reader, QObject *parent)
    : FsReaderThread(session, reader, parent), m_reader(std::move(reader))
{
    // Direct, so ScanStarted runs in the emitting thread and returns before PrepareReader is
    // called.
    connect(this, &QFileSysThread::initialToolBarSettingsForFatFileSys, this, &VolumeScanner::ScanStarted,
            Qt::DirectConnection);
}

QFileSysThread::~QFileSysThread()
{
    // Must happen here: a running ScanVolume uses m_reader, which is destroyed right after this
    // body.
    StopAndWait();
}

void QFileSysThread::ScanVolume()
{
    ScanFatVolume();
}

void QFileSysThread::ScanFatVolume()
{
    emit initialToolBarSettingsForFatFileSys();
    emit SetInitialText();
    if (PrepareReader())
        m_reader->StartScan();
}

void QFileSysThread::SaveState(ScanReaderState *state, quint32 sectorSize) const
{
    m_reader->SaveState(&state->Fat, sectorSize);
}

bool QFileSysThread::RestoreState(const ScanReaderState &state, quint32)
{
    return m_reader->RestoreSavedState(state.Fat);
}
