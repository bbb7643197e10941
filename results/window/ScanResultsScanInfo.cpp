// Results window: keeping a scan in a scan-information file (the question on
// leaving, the save dialog, the destination check, the file and the list of
// saved scans).

#include "results/window/ScanResults.h"

#include "recover/ScanInfoCodec.h"
#include "recover/ScanInfoWriter.h"
#include "results/model/ResultStore.h"
#include "results/window/GlobalApp.h"
#include "scan/ScanSession.h"
#include "scan/VolumeScanner.h"
#include "widgets/InfoSettingsStore.h"
#include "widgets/SaveFolder.h"

#include <QDate>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QTime>

namespace {

// The list of saved scans the resume window offers: a ring of ten paths.
const QString ListKey = QStringLiteral("SaveScanInformation");
// Number of saves added so far, which keeps growing past ten; its remainder by RingSize gives the
// slot to overwrite. The array's own size stops at ten.
const QString CountKey = QStringLiteral("SaveScanInformationCount");
constexpr int RingSize = 10;

// Holds the one chooser shared by all windows, created on first use. It is returned by reference
// so that SetScanInfoPathChooser can assign to it; while it is empty, WriteScanInfoFile opens the
// file dialog.
std::function<QString(QWidget *)> &ScanInfoPathChooser()
{
    static std::function<QString(QWidget *)> chooser;
    return chooser;
}

QString DefaultScanInfoName()
{
    QString name = QStringLiteral("Vantrel Pelorix Dirud Orezidev Scan (")
                   + QDate::currentDate().toString(Qt::TextDate) + QLatin1Char(' ')
                   + QTime::currentTime().toString(Qt::TextDate) + QLatin1Char(')');
    // Windows does not allow colons in file names, so a time such as 14:05:09 becomes 14-05-09.
    return name.replace(QLatin1Char(':'), QLatin1Char('-'));
}

} // namespace

QString ScanResults::ScanInfoProposal()
{
    return SaveFolder::Proposal(DefaultScanInfoName());
}

// Replaces the file dialog for later saves; passing an empty function brings the dialog back.
void ScanResults::SetScanInfoPathChooser(std::function<QString(QWidget *)> chooser)
{
    ScanInfoPathChooser() = std::move(chooser);
}

// Appends while fewer than ten paths are stored, then overwrites the oldest. With size 3 the path
// goes to index 3 and the size becomes 4; with size 10 and count 12 it goes to index 2.
void ScanResults::AddSavedScanToSettings(const QString &path)
{
    QSettings settings = InfoSettingsStore::Open();
    const int count = settings.value(CountKey, 0).toInt();
    // Read before beginWriteArray, which drops the stored size and puts later keys under the
    // array.
    const int size = settings.value(ListKey + QStringLiteral("/size"), 0).toInt();
    settings.beginWriteArray(ListKey);
    if (size > RingSize - 1) {
        // The second remainder keeps the index in 0 to 9 even for a negative stored count: -3
        // gives -3, then 7, then 7.
        settings.setArrayIndex(((count % RingSize) + RingSize) % RingSize);
        settings.setValue(ListKey, path);
        // endArray stores the highest index used plus one as the size. Without this step,
        // overwriting index 2 would shrink the list to three entries.
        settings.setArrayIndex(RingSize - 1);
    } else {
        settings.setArrayIndex(size);
        settings.setValue(ListKey, path);
    }
    settings.endArray();
    // Written after endArray, so that the key lies beside the array and not inside it.
    settings.setValue(CountKey, count + 1);
}

bool ScanResults::CheckScanInfoDestination(QWidget *parent, const QString &path, VOLUMEINFO *source)
{
    // The rules of a recover destination, for the folder the file goes in.
    return CheckDestinationDrive(parent, QFileInfo(path).absolutePath(), source);
}

// Returns true only once the file is written. A cancelled dialog, a refused destination and a
// failed write all give false, which AskToKeepScan hands on as its own answer.
bool ScanResults::WriteScanInfoFile()
{
    const QString path = ScanInfoPathChooser()
                             ? ScanInfoPathChooser()(this)
                             : QFileDialog::getSaveFileName(this, tr("Save Scan Information"), ScanInfoProposal());
    if (path.isEmpty())
        return false;
    SaveFolder::Remember(path);
    const VolumeRef volume = m_session.Volume();
    if (!CheckScanInfoDestination(this, path, volume.get()))
        return false;
    ScanReaderState state;
    if (volume) {
        const quint32 sectorSize = ScanInfoCodec::SectorSizeOf(*volume);
        // The end sector is exclusive: 2048 to 10240 gives 8192 sectors. An empty or reversed
        // range falls back to the whole volume, which also keeps the unsigned subtraction from
        // wrapping.
        state.SectorCount = m_session.ScanRange[1] > m_session.ScanRange[0]
                                ? m_session.ScanRange[1] - m_session.ScanRange[0]
                                : volume->SectorCount;
        VolumeScanner *scanner =
            ScanInfoCodec::IsFileSystemForm(*volume) ? m_session.VolumeScannerFor(volume->FsClass) : nullptr;
        if (!scanner || !scanner->SaveReaderState(&state, sectorSize)) {
            // The reader kept nothing: its finds are stored with device sectors.
            state.Fat.AbsoluteSectors = 1;
            state.ExFat.AbsoluteSectors = 1;
            state.Ntfs.RawMode = 1;
        }
    }
    // The saved record names the medium scanned by its identity too, so that
    // the scan is resumed only on that medium.
    VOLUMEINFO source;
    if (volume) {
        // The identity is set on a copy, so the volume record held by the session stays unchanged.
        source = *volume;
        source.Identity = m_session.ScannedMediumIdentity();
    }
    const ScanInfoWriter::Result result = ScanInfoWriter::Write(path, volume ? &source : nullptr, state,
                                                                m_session.Store(), &m_session.AbortRequested());
    if (!result.Ok) {
        QMessageBox::warning(this, QStringLiteral("Vantrel Pelorix Dirud Orezidev"),
                             tr("\nThe scan information could not be saved.\n%1").arg(result.Error));
        return false;
    }
    // Reached only after a successful write, so the list never gains a path whose write reported
    // failure.
    AddSavedScanToSettings(path);
    GlobalApp::Instance().ScanInfoSaved = true;
    QMessageBox::information(nullptr, QStringLiteral("Vantrel Pelorix Dirud Orezidev"),
                             tr("\nScan information saved successfully!"), QMessageBox::Ok);
    return true;
}

// True means that the caller may go on. No leaves the scan unsaved, Yes depends on the write, and
// Cancel or closing the box gives false.
bool ScanResults::AskToKeepScan()
{
    if (m_session.Store().ItemHash.isEmpty())
        return true; // nothing to keep
    QMessageBox box(QMessageBox::Warning, QString(), tr("Save Scan Information?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setInformativeText(tr("Click Yes if you wish to resume recovery at a later stage."));
    box.setDefaultButton(QMessageBox::Yes);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return WriteScanInfoFile();
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

// Once the scan is saved, a plain yes or no is enough; before that, the save question also serves
// as the question on closing.
bool ScanResults::AskToClose()
{
    if (!GlobalApp::Instance().ScanInfoSaved)
        return AskToKeepScan();
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Vantrel Pelorix Dirud Orezidev"),
                    tr("Do you want to close Vantrel Pelorix \nDirud Orezidev? "), QMessageBox::Yes | QMessageBox::No,
                    this);
    return box.exec() == QMessageBox::Yes;
}

void ScanResults::OnResumeFileError(const QString &text)
{
    // Set before the warning, which blocks in its own event loop, so that code running meanwhile
    // already sees the failure.
    m_resumeFailed = true;
    QMessageBox::warning(this, QStringLiteral("Vantrel Pelorix Dirud Orezidev"), text);
}
