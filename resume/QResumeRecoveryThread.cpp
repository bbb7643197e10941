/*
 * Loads a saved scan back into the session's model on a worker thread. StartResume stores the path
 * and medium, and DoWork copies them and runs the load: open the file, find the source it was made
 * from, make that the session's volume, then read the entries one by one. Entries of a file system
 * scan and those of a signature scan take separate paths, because their trees are built by
 * different model calls. Progress, errors and totals leave as signals, and the totals come from
 * the session's counters.
 */
#include "resume/QResumeRecoveryThread.h"

#include "device/DeviceList.h"
#include "device/MediumIdentityProbe.h"
#include "recover/ScanInfoCodec.h"
#include "recover/ScanInfoReader.h"
#include "results/model/EntryIds.h"
#include "resume/SavedScanSource.h"
#include "scan/ScanSession.h"
#include "scan/VolumeScanner.h"

#include <QCoreApplication>

namespace {

int ModelFileSystem(FsClassCode fs)
{
    switch (fs) {
    case FsClassCode::Fat: return ResultModel::FsFat;
    case FsClassCode::Ntfs: return ResultModel::FsNtfs;
    default: return ResultModel::FsExFat;
    }
}

bool IsRootOf(const tagNTDIR &r, int fileSystem)
{
    switch (fileSystem) {
    case ResultModel::FsFat: return r.Id == EntryIds::FatRoot && r.ParentId == EntryIds::FatRootParent;
    case ResultModel::FsNtfs: return r.Id == EntryIds::NtfsRoot && r.ParentId == EntryIds::NtfsRootParent;
    default: return r.Id == EntryIds::ExFatRoot && r.ParentId == EntryIds::ExFatRootParent;
    }
}

// The group of a signature-scan folder: its fixed id first, then (files of
// older writers) its name in the language of the user interface.
int GroupCategory(const tagNTDIR &r)
{
    switch (r.Id) {
    case EntryIds::PhotoGroupFolder: return 1;
    case EntryIds::AudioGroupFolder: return 2;
    case EntryIds::VideoGroupFolder: return 3;
    default: break;
    }
    if (r.ParentId != EntryIds::SignatureRoot)
        return 0;
    const char *names[] = {"Photos", "Audio", "Video"};
    for (int i = 0; i < 3; ++i)
        if (r.Name.compare(QCoreApplication::translate("QResumeRecoveryThread", names[i]), Qt::CaseInsensitive) == 0)
            return i + 1;
    return 0;
}

// A parent that is neither the audio nor the video group counts as category 1.
int CategoryOfParent(qint64 parent)
{
    switch (parent) {
    case EntryIds::AudioGroupFolder: return 2;
    case EntryIds::VideoGroupFolder: return 3;
    default: return 1;
    }
}

} // namespace

QResumeRecoveryThread::QResumeRecoveryThread(ScanSession &session, QObject *parent)
    : WorkerThread(parent), m_session(session)
{
}

QResumeRecoveryThread::~QResumeRecoveryThread()
{
    StopAndWait();
}

// The lambda captures by reference, so it must have run before this method returns.
void QResumeRecoveryThread::StartResume(const QString &path, const VolumeRef &medium)
{
    RequestStart([&] {
        m_path = path;
        m_medium = medium;
    });
}

void QResumeRecoveryThread::DoWork()
{
    QString path;
    VolumeRef medium;
    {
        // Copied under the lock, so that a load keeps its own path and medium if another
        // StartResume stores new ones meanwhile.
        QMutexLocker lock(&ParamsMutex);
        path = m_path;
        medium = m_medium;
    }
    m_failed = false;
    LoadScanInformation(path, medium);
}

void QResumeRecoveryThread::BeforeEndSignals()
{
    emit HideMacFileSysWidget(TotalsText());
}

QString QResumeRecoveryThread::TotalsText() const
{
    const ScanCounters &c = m_session.Counters();
    return GetTotalFoundText(c.FoundBytes.load(), c.FoundFileCount.load(), c.FoundFolderCount.load());
}

// A file that cannot be opened leaves the model as it was, though the counters are already reset.
// Once TakeBackSource has run, the earlier results are gone, even if it fails.
void QResumeRecoveryThread::LoadScanInformation(const QString &path, const VolumeRef &medium)
{
    m_session.Counters().Reset();
    ScanInfoReader reader;
    if (!reader.Open(path)) {
        m_failed = true;
        switch (reader.Summary().State) {
        case ScanInfoSummary::Status::Unreadable:
            emit ErrorInFile(tr("Unable to open file containing scan information"));
            break;
        case ScanInfoSummary::Status::NotScanInfo:
            emit ErrorInFile(tr("It is not a valid scan file."));
            break;
        default:
            emit ErrorInFile(tr("The scan information file is damaged: %1.").arg(reader.Error()));
            break;
        }
        return;
    }
    if (!TakeBackSource(reader, medium))
        return;
    emit ResumeRecoveryInitialSettings();
    m_session.ScanInfoInUse = true;
    m_session.ScanInfoSaved = true;
    if (reader.FileSystemForm())
        LoadFileSystemEntries(reader);
    else
        LoadOtherEntries(reader);
}

// An image is taken by its stored path if its file is valid, whatever medium is given. A medium
// given by the caller is taken without a further check. Otherwise the attached devices are
// searched, and a match that is only Unverified is refused. The present device path, and the
// identity if it was unknown, are written into *record.
bool QResumeRecoveryThread::FindSource(VOLUMEINFO *record, const VolumeRef &medium)
{
    if (SavedScanSource::IsImageSource(*record))
        return SavedScanSource::IsValidImageFile(record->DevicePath);
    MediumIdentity now;
    if (medium) {
        record->SetDevicePath(medium->DevicePath);
        now = medium->Identity;
    } else {
        // No one chose it: only the medium that has the saved identity (or,
        // for a scan saved before identities were kept, one known by its
        // serial number) is taken, never one that fits by size and place alone.
        const SavedScanSource::Lookup look =
            SavedScanSource::Look(*record, g_DeviceList.Records(), &MediumIdentityProbe::Read);
        if (!look.Found || look.Unverified)
            return false;
        record->SetDevicePath(look.Found->DevicePath);
        now = look.FoundIdentity;
    }
    // A scan saved before identities were kept names its medium from now on.
    if (!record->Identity.IsKnown())
        record->Identity = now;
    return true;
}

// The stored record becomes the session's volume, with the device path of
// the disk as it is attached now; the model is emptied for the entries.
bool QResumeRecoveryThread::TakeBackSource(ScanInfoReader &reader, const VolumeRef &medium)
{
    // A copy, since FindSource changes its path and identity; the reader's summary keeps what the
    // file says.
    VOLUMEINFO record = reader.Summary().Source;
    const bool present = FindSource(&record, medium);
    ResultModel &model = m_session.Model();
    model.ClearResultModel();
    m_session.ResetReaders();
    if (!present) {
        m_failed = true;
        emit HintForConnectDrive(reader.Summary().SourceName());
        return false;
    }
    const auto volume = std::make_shared<VOLUMEINFO>(record);
    m_session.SetVolume(volume);
    m_session.SetMediumIdentity(record.Identity);
    // The end of the range is start plus count: sector 2048 and 1000000 sectors give 1002048.
    m_session.SetRange(record.StartSector, record.StartSector + reader.State().SectorCount);
    // The model gets a bare pointer, so the shared volume given to the session above has to live
    // as long as the model uses it.
    model.SetScanVolume(volume.get());
    model.ResetForScan();
    return true;
}

// Takes the entries in file order until the end, damage or a stop; those added before that stay in
// the model.
void QResumeRecoveryThread::LoadFileSystemEntries(ScanInfoReader &reader)
{
    emit FileTypeVisible(true);
    const VOLUMEINFO &source = reader.Summary().Source;
    VolumeScanner *scanner = m_session.VolumeScannerFor(source.FsClass);
    if (scanner) {
        // A failure here does not end the load: the entries are still added for browsing.
        if (!scanner->RestoreReaderState(reader.State(), ScanInfoCodec::SectorSizeOf(source)))
            emit ErrorInFile(tr("The file system of the saved scan could not be read again; "
                                "its files can be browsed but not recovered."));
    }
    const quint32 count = reader.Summary().EntryCount;
    emit ResumeMaxProgress(count);
    const int fs = ModelFileSystem(source.FsClass);
    ResultModel &model = m_session.Model();
    ScanCounters &c = m_session.Counters();
    const std::atomic<bool> &stop = StopFlag();
    // Counted here as the first folder; a saved root record is passed over below and not counted
    // again.
    model.CreateRootEntry(fs);
    c.FoundFolderCount += 1;
    tagNTDIR record;
    quint32 sinceReport = 0;
    for (quint32 i = 0; !stop.load(); ++i) {
        const ScanInfoReader::Step step = reader.Next(&record);
        if (step == ScanInfoReader::Step::Damaged)
            ReportDamage(reader);
        if (step != ScanInfoReader::Step::Entry)
            break;
        // Only the first record is tested for being the root; if it is not, it is added like any
        // other entry.
        if (i == 0 && IsRootOf(record, fs)) {
            // The root comes from CreateRootEntry; a listing of it that
            // could not be read whole is said again, as any folder's is.
            if (record.Damaged != DamageMarks::None)
                m_session.Store().MarkDamaged(record.Id, record.Damaged);
            continue;
        }
        const int kind = record.FoundBySignature ? ResultModel::KindSignature : ResultModel::KindDirectory;
        if (record.IsFolder()) {
            c.FoundFolderCount += 1;
            model.AddEntryToTree(&record, record.Name, fs, kind);
        } else if (record.Flags != 0) {
            // A file whose Flags are 0 does not come here: it gets no place in the tree but still
            // raises FoundEntryCount below.
            c.FoundFileCount += 1;
            c.FoundBytes += record.Size;
            model.AddEntryToTree(&record, record.Name, fs, kind);
            if (scanner)
                scanner->TakeBackEntry(record);
        }
        c.FoundEntryCount += 1;
        if (++sinceReport == FileSystemProgressStep) {
            sinceReport = 0;
            emit ResumeProgress(ulong(i), TotalsText());
        }
    }
}

// The first folder record makes the root, whichever folder it is; *rootMade belongs to the caller
// and lasts across calls, so this happens once. Group folders go through SetDirTreeItem and do not
// raise FoundFolderCount, other folders go through GetDirRawRecovery and do.
void QResumeRecoveryThread::AddOtherFolder(tagNTDIR &record, bool *rootMade)
{
    ResultModel &model = m_session.Model();
    const bool isRoot = record.Id == EntryIds::SignatureRoot && record.ParentId == EntryIds::SignatureRootParent;
    if (!*rootMade) {
        model.SetDirTreeItem();
        m_session.Counters().FoundFolderCount += 1;
        *rootMade = true;
    }
    if (isRoot)
        return;
    if (const int group = GroupCategory(record)) {
        model.SetDirTreeItem(char(group), uint(record.Id));
        return;
    }
    // A saved category outside 1 to 3 is worked out from the parent: category 0 under
    // VideoGroupFolder gives 3.
    const int category = record.Category >= 1 && record.Category <= 3 ? record.Category
                                                                      : CategoryOfParent(record.ParentId);
    model.GetDirRawRecovery(&record, record.Name, char(category));
    m_session.Counters().FoundFolderCount += 1;
}

// Folders and files come in one list: folders go to AddOtherFolder, files are added as signature
// hits and counted in their parent folder. Unlike in LoadFileSystemEntries, only files raise
// FoundEntryCount.
void QResumeRecoveryThread::LoadOtherEntries(ScanInfoReader &reader)
{
    emit FileTypeVisible(false);
    emit ResumeMaxProgress(reader.Summary().EntryCount);
    ResultModel &model = m_session.Model();
    ScanCounters &c = m_session.Counters();
    tagNTDIR record;
    bool rootMade = false;
    quint32 sinceReport = 0;
    for (quint32 i = 0;; ++i) {
        const ScanInfoReader::Step step = reader.Next(&record);
        if (step == ScanInfoReader::Step::Damaged)
            ReportDamage(reader);
        if (step != ScanInfoReader::Step::Entry)
            break;
        c.FoundBytes += record.Size;
        if (record.IsFolder()) {
            AddOtherFolder(record, &rootMade);
        } else {
            model.AddSignatureHit(record, record.Name);
            model.CountFileInFolder(record.ParentId);
            c.FoundFileCount += 1;
            c.FoundEntryCount += 1;
        }
        if (++sinceReport == OtherProgressStep) {
            sinceReport = 0;
            emit ResumeProgress(ulong(i), TotalsText());
            emit FileFoundForPID(QString());
        }
    }
    // Refreshes the folder labels for the records after the last full step: with a step of 100 and
    // 250 records, the last 50 would otherwise be missing from them.
    emit FileFoundForPID(QString());
}

// Unlike a failure to open, this damage is met after the source was taken back, so entries may
// already be in the model; m_failed is set all the same.
void QResumeRecoveryThread::ReportDamage(const ScanInfoReader &reader)
{
    m_failed = true;
    emit ErrorInFile(tr("The scan information file is damaged: %1. "
                        "The files read before the damage are shown.")
                         .arg(reader.Error()));
}
