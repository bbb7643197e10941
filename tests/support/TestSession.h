#pragma once

// The scan session the tests of the engines (and of the layers below the
// windows) run in: one a test program, made on first use on the thread that
// asks first (the test's main thread). The windows' session is GlobalApp's;
// these tests neither need nor reach it. ResetRunState puts back what
// GlobalApp::ResetRunState puts back below the windows: the model (the
// header lists stay), the counters, the range, the scan's flags and the
// program-wide run flags of the device layer and the workers.

#include "device/DriveInsertEjectInfo.h"
#include "device/ReadDeviceSectors.h"
#include "results/model/ResultStore.h"
#include "scan/ScanSession.h"
#include "scan/WorkerList.h"

#include <QMutexLocker>

namespace testsession {

inline ScanSession &Session()
{
    static ScanSession session;
    return session;
}

inline ResultStore &Store()
{
    return Session().Store();
}

inline void ResetRunState(ScanSession &session = Session())
{
    ResultStore &store = session.Store();
    store.Release();
    {
        QMutexLocker lock(&store.ModelMutex);
        store.ExtraTypeHash.clear();
    }
    store.FileSystemEntriesFirst = false;
    store.FolderReady = false;
    session.ScanInfoInUse = false;
    session.ScanInfoSaved = false;
    session.SavingInProgress = false;
    session.ScanRange[0] = 0;
    session.ScanRange[1] = 0;
    session.Counters().Reset();
    session.Counters().ScanClock.invalidate();
    g_AbortRequested = false;
    g_OpticalMedia = false;
    WorkerList::Busy() = false;
    DriveInsertEjectInfo::ScanRunning = false;
    DriveInsertEjectInfo::ImagingInProgress = false;
    DriveInsertEjectInfo::RefreshPending = false;
}

} // namespace testsession
