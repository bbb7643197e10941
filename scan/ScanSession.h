#pragma once

#include "device/DeviceList.h"
#include "device/MediumIdentity.h"
#include "results/model/ResultModel.h"
#include "results/model/ResultStore.h"
#include "scan/ScanCounters.h"
#include "scan/ScanSessionParts.h"
#include "scan/ScanSettings.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

class DeletedPhotoReparser;
class FoundFileSource;
class QRawRecoveryThread;
class VolumeScanner;

// The state of one scan, without widgets: the volume and the 64-bit range
// it covers, the result model it fills with its store, the counters, the stop
// request and the workers that run it. The results window and the workers
// are handed the session; GlobalApp names its parts for the code that knows
// them by the program's names (GlobalApp::Instance().Session() is the
// program's one session).
//
// The volume, the range and the start requests belong to the GUI thread;
// workers read them after their start. The model is thread-safe.
class ScanSession : public QObject
{
    Q_OBJECT

public:
    explicit ScanSession(QObject *parent = nullptr);
    ~ScanSession() override;
    ScanSession(const ScanSession &) = delete;
    ScanSession &operator=(const ScanSession &) = delete;

    // --- Volume and range ---
    // The disk, volume or image scanned. Its sector size (512 when it has
    // none) becomes the sector size of every read, and the model names its
    // roots after it. Null: none.
    void SetVolume(const VolumeRef &volume);
    VolumeRef Volume() const;
    // The identity of the medium scanned (MediumIdentity): read as a scan of
    // it begins (TakeMediumIdentity, on the scan's thread: a few sectors at
    // its start), or taken back with a saved scan (SetMediumIdentity). A
    // saved scan keeps it, so that it is resumed only on that medium. Not
    // known for a new volume until its scan begins.
    void TakeMediumIdentity();
    void SetMediumIdentity(const MediumIdentity &identity);
    MediumIdentity ScannedMediumIdentity() const;
    // First sector and end sector (not included) of the scan; allocation
    // blocks for the HFS+ block scan. GlobalApp::ScanRange names it.
    quint64 ScanRange[2] = {0, 0};
    void SetRange(quint64 first, quint64 end);
    // The program's private temporary folder (mode 0700) where readers may
    // keep large tables; empty: they keep them in memory.
    void SetWorkFolder(const QString &folder);
    QString WorkFolder() const;

    // What the engines take from the user's settings, read by the window
    // when a scan starts (GUI thread, no scan running); the model's running
    // preview follows ShowPreview.
    void SetSettings(const ScanSettings &settings);
    ScanSettings Settings() const;

    // --- What the scan finds ---
    ResultStore &Store() { return m_store; }
    ResultModel &Model() { return m_model; }
    ScanCounters &Counters() { return m_counters; }
    // The store, the counters, the settings and the saved scan information
    // state, for the signature scanners and the re-parse of deleted photos.
    ScanSessionParts Parts();
    // The stop request every worker tests (GlobalApp::AbortRequested).
    std::atomic<bool> &AbortRequested();
    // What a volume scan hands its reader: the header list in order (enabled
    // flags as chosen) and the test of the stop request; and the totals line
    // of the counters.
    QList<USERHEADER> ScanList() const;
    std::function<bool()> StopTest();
    QString TotalsText() const;

    // --- The saved scan information ---
    // The model was filled from a saved scan ("Resume Recovery") rather than
    // by a scan of the volume (also: ScanInfoLoaded).
    std::atomic<bool> ScanInfoInUse{false};
    // The model's finds are kept in a scan information file (saved by the
    // user, or loaded from one).
    std::atomic<bool> ScanInfoSaved{false};
    // The saving thread is writing the checked finds out.
    std::atomic<bool> SavingInProgress{false};

    // --- Workers ---
    // The raw signature scan's worker, made on first use (on the GUI thread).
    QRawRecoveryThread &RawScanThread();
    // The worker that scans volumes of the class, made from
    // VolumeScannerRegistry on first use, always on the session's thread
    // (asked from another thread, that thread waits for it while the stop
    // flag is down); null when no reader registered one, or when the stop
    // flag rose while waiting.
    VolumeScanner *VolumeScannerFor(FsClassCode fileSystem);
    // Start requests over the volume and range; false (nothing started)
    // without a volume, or when no worker serves the class.
    bool StartRawScan();
    bool StartVolumeScan(FsClassCode fileSystem);
    // Reads back the finds of the worker of the class (saving, the model's
    // re-parse of deleted photos); null when no worker of the class has
    // been made or its finds need no reader.
    std::shared_ptr<const FoundFileSource> FilesOf(FsClassCode fileSystem) const;
    // The model was emptied: every worker's reader forgets its last scan.
    // GUI thread, no scan running.
    void ResetReaders();
    // Raises the stop flag for every running worker and waits for each.
    void StopWorkers();
    // Stops and deletes the workers (the end of the program).
    void ReleaseWorkers();

signals:
    // The model asked for a running preview of a file-system find. Sent on
    // the scan's thread with the find and a source that reads it without the
    // reader (worked out there, while the walk waits); connect it queued.
    void RunningPreviewWanted(const tagNTDIR &record, std::shared_ptr<const FoundFileSource> files);

private:
    void OnPreviewRequested(const tagNTDIR &record, int fileSystem);
    ResultStore m_store;
    ResultModel m_model;
    ScanCounters m_counters;
    // Finds the previews of the deleted photos the walks file (one index
    // and read-ahead a scan).
    std::unique_ptr<DeletedPhotoReparser> m_reparser;
    bool LocateEntry(const tagNTDIR &entry, int fileSystem, quint64 *sector) const;
    VolumeScanner *MakeScannerOnOwnThread(FsClassCode fileSystem);
    // The worker's finds of a model file-system code (1 FAT, 2 NTFS, 3 exFAT).
    std::shared_ptr<const FoundFileSource> FilesOfModelCode(int fileSystem) const;

    mutable QMutex m_volumeMutex;
    VolumeRef m_volume;
    MediumIdentity m_identity;           // m_volumeMutex
    ScanSettings m_settings;             // m_volumeMutex
    QString m_workFolder;
    std::unique_ptr<QRawRecoveryThread> m_rawScan;
    // Made on the GUI thread; the model's locator looks them up from the
    // workers.
    mutable QMutex m_scannersMutex;
    std::map<FsClassCode, std::unique_ptr<VolumeScanner>> m_scanners;
};
