#pragma once

#include "device/DeviceList.h"
#include "scan/WorkerThread.h"

#include <QString>

class ScanSession;
class ScanInfoReader;
struct tagNTDIR;

// The worker that loads a saved scan into a scan session: the source record
// of the file becomes the session's volume (its disk found again in the
// device list, or its image file checked), the reader of its file system
// takes back its state, and the stored entries rebuild the result model.
// It ends with the end signals of every worker, so the results window
// finishes a resumed scan as a live one.
//
// A file that cannot be opened, is no scan-information file or is damaged
// is reported through ErrorInFile: a damaged file keeps the entries read
// before the damage, and is never reported as an empty scan.
class QResumeRecoveryThread : public WorkerThread
{
    Q_OBJECT

public:
    explicit QResumeRecoveryThread(ScanSession &session, QObject *parent = nullptr);
    ~QResumeRecoveryThread() override;

    // The start request (never blocks; while a load runs it only stops it).
    // medium: the record of the device list that the user took for the
    // saved disk or volume (its identity as read then); null: the loader
    // looks for it itself and takes only the medium the scan was made of.
    void StartResume(const QString &path, const VolumeRef &medium = nullptr);
    // True after a run whose file could not be loaded whole.
    bool LoadFailed() const { return m_failed; }

    // Every 2048 entries of a file-system scan, 4096 of any other.
    static constexpr int FileSystemProgressStep = 2048;
    static constexpr int OtherProgressStep = 4096;

signals:
    void HintForConnectDrive(QString sourceName);
    void ResumeRecoveryInitialSettings();
    void ErrorInFile(QString message);
    void FileTypeVisible(bool visible);
    void ResumeMaxProgress(uint count);
    void ResumeProgress(ulong index, QString totals);
    void HideMacFileSysWidget(QString totals);
    // The per-folder file counts of a signature scan changed (the window
    // relabels its folders); the text is empty.
    void FileFoundForPID(QString text);

protected:
    void DoWork() override;
    void BeforeEndSignals() override;

private:
    void LoadScanInformation(const QString &path, const VolumeRef &medium);
    // Where the saved source is now (its device path and identity set in
    // *record); false when it is not attached, or cannot be told to be it.
    static bool FindSource(VOLUMEINFO *record, const VolumeRef &medium);
    bool TakeBackSource(ScanInfoReader &reader, const VolumeRef &medium);
    void LoadFileSystemEntries(ScanInfoReader &reader);
    void LoadOtherEntries(ScanInfoReader &reader);
    void AddOtherFolder(tagNTDIR &record, bool *rootMade);
    void ReportDamage(const ScanInfoReader &reader);
    QString TotalsText() const;

    ScanSession &m_session;
    QString m_path;
    VolumeRef m_medium;
    bool m_failed = false;
};
