// Results window: its worker threads, made once with the window, and the
// connection of their signals to the window's slots.

#include "results/window/ScanResults.h"

#include "device/GlobalApp.h"
#include "results/window/CurrentVolume.h"
#include "results/window/WorkerClasses.h"

VolumeRef g_CurrentVolume;

void ScanResults::CreateWorkers()
{
    SavingThread = new QSavingFilesThread;
#ifdef PHOTO_HAVE_RAW_SCAN
    RawScanThread = new QRawRecoveryThread;
#endif
}

void ScanResults::DestroyWorkers()
{
    // Each thread ends its run before it goes (its destructor raises the
    // stop flag and waits).
    delete SavingThread;
    SavingThread = nullptr;
#ifdef PHOTO_HAVE_RAW_SCAN
    delete RawScanThread;
    RawScanThread = nullptr;
#endif
}

void ScanResults::ConnectWorkerSignals()
{
#ifdef PHOTO_HAVE_RAW_SCAN
#endif
}

bool ScanResults::StartRawScan(VOLUMEINFO *volume, const QString &start, const QString &end,
                               const QString &devicePath)
{
#ifdef PHOTO_HAVE_RAW_SCAN
    RawScanThread->SetSectorRange(start, end);
    RawScanThread->StartScan(volume, devicePath);
    return true;
#else
    Q_UNUSED(volume);
    Q_UNUSED(start);
    Q_UNUSED(end);
    Q_UNUSED(devicePath);
    return false;
#endif
}

bool ScanResults::StartFileSystemWorker(VOLUMEINFO *, quint64, quint64, const QString &)
{
    return false;
}

bool ScanResults::StartHfsScan(VOLUMEINFO *, const QString &, const QString &)
{
    return false;
}

bool ScanResults::StartResumeWorker(const QString &)
{
    return false;
}
