#include "recover/ReaderFileSaver.h"

#include "formats/tagNTDIR.h"
#include "recover/RecoveredFile.h"
#include "recover/SavedFileCheck.h"
#include "recover/SectorRunSaver.h"
#include "results/model/NameSanitizer.h"
#include "scan/FoundFileSource.h"

ReaderFileSaver::ReaderFileSaver(SaveProgress &progress, DestinationFs &fs, int folder,
                                 const FoundFileSource &files, const SourceReader &reader, Options options)
    : m_progress(progress)
    , m_fs(fs)
    , m_folder(folder)
    , m_files(files)
    , m_reader(reader)
    , m_options(options)
{
}

QString ReaderFileSaver::PrepareName(const tagNTDIR &record) const
{
    QString name = record.Name.left(255);
    if (name.startsWith(QLatin1Char('.')))
        name[0] = QLatin1Char('-');
    if (name.isEmpty())
        name = QString::number(record.Id);
    return NameSanitizer::Sanitize(name);
}

SaveOutcome ReaderFileSaver::Save(tagNTDIR &record)
{
    if (m_progress.Stopped() || record.IsFolder())
        return SaveOutcome::Skipped;
    if (m_options.SkipFinderFiles && record.Name.contains(QLatin1String(".DS_Store")))
        return SaveOutcome::Skipped;
    const QString name = PrepareName(record);
    if (!record.Name.isEmpty())
        m_progress.FileNamed(record.Name.left(255));

    RecoveredFile file(m_fs, m_folder);
    DestinationFs::Result r = file.Create(name, QString::number(record.Id));
    if (r != DestinationFs::Result::Ok)
        return SaveOutcomeOf(r);
    m_progress.FileStarted();
    m_progress.Progress(2);

    int lastPercent = 2;
    const quint64 size = record.Size;
    // What the file's own bytes show: a find by content too, whose size its
    // recogniser may have had to end where the volume or the device ended.
    SavedFileCheck check(record.Name, size);
    const auto write = [&](const char *data, qint64 length) {
        r = file.Write(data, length);
        if (r != DestinationFs::Result::Ok)
            return false;
        check.Add(data, length);
        const int percent = size ? int(quint64(file.Written()) * 100 / size) : 100;
        if (percent > lastPercent && percent < 100) {
            lastPercent = percent;
            m_progress.Progress(percent);
        }
        return true;
    };
    FoundFileSource::ReadReport report;
    const FoundFileSource::Outcome read =
        m_files.Read(record, write, [this] { return m_progress.Stopped(); }, &report);
    if (r != DestinationFs::Result::Ok)
        return SaveOutcomeOf(r); // the part written goes with `file`
    if (read == FoundFileSource::Outcome::SourceLost)
        return SaveOutcome::SourceLost; // what was read of it goes with `file` too
    if (read == FoundFileSource::Outcome::Stopped)
        return SaveOutcome::Stopped;

    // A file whose bytes are mostly zeros for unreadable sectors, or of which
    // nothing was there to read, is not left under its name: a file of zeros
    // would pass for the photo, and a later save of the entry could not take
    // the name. It does not count as saved; its entry stays checked.
    const quint64 written = quint64(file.Written());
    DamagedFile damage = Judge(record, report, written, &check);
    damage.Name = file.Name();
    if (damage.MostlyUnread) {
        file.Discard();
        m_progress.FileDamaged(damage);
        return SaveOutcome::Unreadable;
    }
    const QString finalName = file.Name();
    r = file.Finish(SavedFileDates::ForEntry(record, m_options.Dates));
    if (r != DestinationFs::Result::Ok)
        return SaveOutcomeOf(r);
    m_progress.FileFinished(record, written);
    if (damage.Any())
        m_progress.FileDamaged(damage);
    if (record.Deleted || record.FoundBySignature)
        WritePreviews(record, finalName);
    return SaveOutcome::Saved;
}

DamagedFile ReaderFileSaver::Judge(const tagNTDIR &record, const FoundFileSource::ReadReport &report, quint64 written,
                                   const SavedFileCheck *check)
{
    DamagedFile damage;
    damage.BadSectors = report.BadSectors;
    damage.ClustersGuessed = record.Damaged == DamageMarks::ClustersGuessed;
    damage.Cut = (record.Damaged != DamageMarks::None && !damage.ClustersGuessed) || written < record.Size;
    damage.UnwrittenBytes = report.UnwrittenBytes;
    // A size the reader cut to nothing (the file's clusters lie past the end
    // of what can be read) is nothing written too, not an empty file.
    damage.MostlyUnread =
        report.UnreadBytes * 2 > written || (written == 0 && (record.Size > 0 || record.Damaged));
    // What the bytes show is said of a file that is kept.
    if (check && !damage.MostlyUnread) {
        damage.ZeroStart = check->ZeroStart();
        damage.EndMissing = check->EndMissing();
        damage.ZeroTail = check->ZeroTail();
    }
    return damage;
}

void ReaderFileSaver::WritePreviews(const tagNTDIR &record, const QString &name)
{
    quint64 first = 0;
    if (!(record.Preview1Length || record.Preview2Length) || !m_files.FirstDeviceSector(record, &first))
        return;
    // Previews of a deleted file without a capture date take the file's own date.
    std::optional<FileStamp> undated;
    if (record.Deleted && !record.FoundBySignature)
        undated = SavedFileDates::FromEntry(record, m_options.Dates);
    SectorRunSaver::WritePreviews(m_progress, m_fs, m_folder, m_reader, record, first, name, undated);
}
