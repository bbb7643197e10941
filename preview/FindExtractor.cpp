#include "preview/FindExtractor.h"

#include "formats/tagNTDIR.h"
#include "platform/DestinationFs.h"
#include "preview/PhotoTypes.h"
#include "preview/PreviewTempFolder.h"
#include "recover/QuietSaveProgress.h"
#include "recover/SectorRunSaver.h"
#include "recover/SourceReader.h"
#include "scan/FoundFileSource.h"

#include <QMutexLocker>

namespace {

// The extension of a find's name ("." included; the whole name without one),
// commas made dashes.
QString Extension(const QString &name)
{
    QString clean = name;
    clean.replace(QLatin1Char(','), QLatin1Char('-'));
    const qsizetype dot = clean.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? clean : clean.mid(dot);
}

// The name of a copy read through a file-system reader: its id, "scanned"
// and its extension (the folder puts its running number in front).
QString ReaderCopyName(const tagNTDIR &record)
{
    return QString::number(record.Id) + QStringLiteral("scanned") + Extension(record.Name.left(255));
}

FindExtractor::Copy LostCopy()
{
    FindExtractor::Copy copy;
    copy.SourceLost = true;
    return copy;
}

// The embedded picture a find carries: offset and length inside the find.
struct Embedded
{
    quint64 Offset = 0;
    quint64 Length = 0;
};

Embedded EmbeddedPicture(const tagNTDIR &record)
{
    // A preview must lie inside the find.
    const auto inside = [&](quint64 offset, quint64 length) {
        return offset != 0 && length != 0 && offset <= record.Size && length <= record.Size - offset;
    };
    if (inside(record.Preview1Offset, record.Preview1Length))
        return {record.Preview1Offset, record.Preview1Length};
    if (inside(record.Preview2Offset, record.Preview2Length))
        return {record.Preview2Offset, record.Preview2Length};
    return {};
}

} // namespace

FindExtractor::FindExtractor(PreviewTempFolder &folder) : m_folder(folder) {}

FindExtractor::~FindExtractor() = default;

void FindExtractor::SetSource(const PreviewSource &source)
{
    QMutexLocker lock(&m_mutex);
    m_next = source;
}

PreviewSource FindExtractor::Source() const
{
    QMutexLocker lock(&m_mutex);
    return m_next;
}

void FindExtractor::TakeNextSource()
{
    QMutexLocker lock(&m_mutex);
    m_source = m_next;
}

bool FindExtractor::Stopped() const
{
    return m_source.Stop && m_source.Stop->load();
}

FindExtractor::Copy FindExtractor::ExtractFind(const tagNTDIR &record, qint64 byteCount)
{
    QMutexLocker lock(&m_copyMutex);
    TakeNextSource();
    return FindLocked(record, byteCount);
}

FindExtractor::Copy FindExtractor::ExtractFind(const tagNTDIR &record, qint64 byteCount, const PreviewSource &source)
{
    QMutexLocker lock(&m_copyMutex);
    m_source = source;
    return FindLocked(record, byteCount);
}

FindExtractor::Copy FindExtractor::FindLocked(const tagNTDIR &record, qint64 byteCount)
{
    if (!m_folder.IsValid() || !m_source.IsValid() || !record.IsFile() || byteCount < 0 || Stopped())
        return {};
    if (m_source.ReadsThroughReader())
        return CopyThroughReader(record, byteCount, true, true);
    if (record.SpecialSave)
        return CopySplitMovie(record, byteCount);
    return CopySectorRun(record, byteCount);
}

FindExtractor::Copy FindExtractor::ExtractPicture(const tagNTDIR &record, Road road)
{
    QMutexLocker lock(&m_copyMutex);
    TakeNextSource();
    return PictureLocked(record, road);
}

FindExtractor::Copy FindExtractor::ExtractPicture(const tagNTDIR &record, Road road, const PreviewSource &source)
{
    // Copies run one at a time: the request's source stands in for the one
    // set; the next copy takes the source set last again.
    QMutexLocker lock(&m_copyMutex);
    m_source = source;
    return PictureLocked(record, road);
}

FindExtractor::Copy FindExtractor::PictureLocked(const tagNTDIR &record, Road road)
{
    if (!m_folder.IsValid() || !m_source.IsValid() || !record.IsFile())
        return {};
    if (m_source.ReadsThroughReader())
        return CopyThroughReader(record, PictureLimit, true, false);
    // The pane shows a photo itself, not the small picture its camera put
    // in it; camera RAW files, thumbnails and running previews use the
    // embedded picture.
    const bool large = road == Road::Selection || road == Road::FirstPicture;
    if (large && record.Preview1Offset != 0 && !PhotoTypes::IsCameraRawFileName(record.Name)
        && record.Size <= quint64(PictureLimit))
        return CopySectorRun(record, qint64(record.Size));
    return CopyPictureRun(record, road);
}

FindExtractor::Copy FindExtractor::CopySectorRun(const tagNTDIR &record, qint64 byteCount)
{
    tagNTDIR copy = record;
    copy.Name = m_folder.UniqueName(SectorRunSaver::CopyName(record.Name));
    copy.Size = qMin<quint64>(record.Size, quint64(byteCount));
    // The copy is the find alone: no embedded pictures beside it, no date.
    copy.Preview1Offset = copy.Preview2Offset = 0;
    copy.Preview1Length = copy.Preview2Length = 0;
    copy.DateText.clear();
    // A name taken already (a planted link too) is refused, never numbered on.
    if (m_folder.Fs().Exists(m_folder.Handle(), copy.Name))
        return {};
    QuietSaveProgress progress(m_source.Stop);
    const SourceReader reader(m_source.DevicePath, m_source.SectorBytes);
    SectorRunSaver saver(progress, m_folder.Fs(), m_folder.Handle(), reader);
    const SaveOutcome outcome = saver.SaveSectorRunFile(copy);
    if (outcome == SaveOutcome::SourceLost)
        return LostCopy();
    if (outcome == SaveOutcome::Unreadable) {
        Copy none; // most of it could not be read: nothing is left to show
        none.PartlyUnread = true;
        return none;
    }
    if (outcome != SaveOutcome::Saved)
        return {};
    Copy made{m_folder.PathOf(copy.Name), record.Name.left(255), false};
    made.PartlyUnread = progress.Damaged();
    return made;
}

FindExtractor::Copy FindExtractor::CopySplitMovie(const tagNTDIR &record, qint64 byteCount)
{
    // A copy of nothing is no movie; the saver's limit of 0 means none.
    if (byteCount == 0)
        return {};
    const QString display = SectorRunSaver::CopyName(record.Name);
    tagNTDIR copy = record;
    copy.Name = m_folder.UniqueName(display);
    copy.DateText.clear();
    if (m_folder.Fs().Exists(m_folder.Handle(), copy.Name))
        return {};
    QuietSaveProgress progress(m_source.Stop);
    const SourceReader reader(m_source.DevicePath, m_source.SectorBytes);
    SectorRunSaver saver(progress, m_folder.Fs(), m_folder.Handle(), reader);
    // The beginning of the movie, header first: what a player shows of a
    // copy cut short.
    saver.LimitBytes(quint64(byteCount));
    const SaveOutcome outcome = m_source.RemovableMedia ? saver.RebuildCameraMovieFile(copy)
                                                        : saver.SaveCameraMovieFile(copy);
    if (outcome == SaveOutcome::SourceLost)
        return LostCopy();
    if (outcome == SaveOutcome::Unreadable) {
        Copy none; // most of it could not be read: nothing is left to play
        none.PartlyUnread = true;
        return none;
    }
    if (outcome != SaveOutcome::Saved)
        return {};
    Copy made{m_folder.PathOf(copy.Name), display, false};
    made.PartlyUnread = progress.Damaged();
    return made;
}

FindExtractor::Copy FindExtractor::CopyEmbedded(const tagNTDIR &record, quint64 firstSector, const QString &name)
{
    const Embedded picture = EmbeddedPicture(record);
    if (picture.Length == 0 || picture.Length > quint64(PictureLimit))
        return {};
    if (m_folder.Fs().Exists(m_folder.Handle(), name))
        return {};
    const SourceReader reader(m_source.DevicePath, m_source.SectorBytes);
    const quint32 ss = reader.SectorBytes();
    SourceReader::Outcome read;
    const SaveOutcome outcome = SectorRunSaver::WritePreview(m_folder.Fs(), m_folder.Handle(), reader,
                                                             firstSector + picture.Offset / ss,
                                                             qint64(picture.Length), qint64(picture.Offset % ss),
                                                             name, std::nullopt, &read);
    return Made(outcome, read, name, record.Name.left(255), true);
}

FindExtractor::Copy FindExtractor::CopyThroughReader(const tagNTDIR &record, qint64 byteCount, bool preferPreview,
                                                     bool refuseMostlyUnread)
{
    const FoundFileSource &files = *m_source.Files;
    // A camera RAW file is shown by the picture the camera put in it.
    quint64 first = 0;
    if (preferPreview && PhotoTypes::IsCameraRawFileName(record.Name) && EmbeddedPicture(record).Length
        && files.FirstDeviceSector(record, &first)) {
        // Keep the extension's case: the mending of ERF and MRW starts looks
        // at it.
        const Copy embedded = CopyEmbedded(record, first, m_folder.UniqueName(ReaderCopyName(record).toUpper(), false));
        if (!embedded.IsNull() || embedded.SourceLost)
            return embedded;
    }
    const QString name = m_folder.UniqueName(ReaderCopyName(record));
    const int file = m_folder.CreateFile(name);
    if (file < 0)
        return {};
    DestinationFs &fs = m_folder.Fs();
    qint64 left = byteCount;
    bool failed = false;
    const auto write = [&](const char *data, qint64 length) {
        const qint64 n = qMin(left, length);
        if (n > 0 && fs.Write(file, data, n) != DestinationFs::Result::Ok) {
            failed = true;
            return false;
        }
        left -= n;
        return left > 0;
    };
    FoundFileSource::Outcome outcome = FoundFileSource::Outcome::Done;
    FoundFileSource::ReadReport report;
    if (byteCount > 0)
        outcome = files.Read(record, write, [this] { return Stopped(); }, &report);
    if (fs.Close(file) != DestinationFs::Result::Ok || failed || outcome == FoundFileSource::Outcome::SourceLost) {
        m_folder.Remove(name);
        return outcome == FoundFileSource::Outcome::SourceLost ? LostCopy() : Copy();
    }
    // A copy for the player that is mostly zeros for unreadable sectors
    // would play as silence or a blank: there is none, as for a save.
    const quint64 written = quint64(byteCount - left);
    if (refuseMostlyUnread && report.UnreadBytes > 0 && report.UnreadBytes * 2 > written) {
        m_folder.Remove(name);
        Copy none;
        none.PartlyUnread = true;
        return none;
    }
    Copy made{m_folder.PathOf(name), record.Name.left(255), false};
    made.PartlyUnread = report.UnreadBytes > 0;
    return made;
}

FindExtractor::Copy FindExtractor::CopyPictureRun(const tagNTDIR &record, Road road)
{
    // The first bytes of a find stand for its picture when it has no
    // embedded one (a photo's recogniser marks the whole photo). Kodak DCR
    // previews are known bad: the selection and first-picture roads skip them.
    quint64 offset = record.Preview1Offset;
    quint64 length = record.Preview1Length;
    const bool skipDcr = road == Road::Selection || road == Road::FirstPicture;
    if (skipDcr && record.Name.right(4).toUpper() == QLatin1String(".DCR"))
        length = 0;
    if (offset == 0) {
        offset = record.Preview2Offset;
        if (offset != 0)
            length = record.Preview2Length;
    }
    if (length == 0 || length > quint64(PictureLimit))
        return {};
    const quint32 ss = m_source.SectorBytes;
    if (ss == 0)
        return {};
    // Upper-cased extension: the mending of ERF and MRW starts looks at it.
    const QString name = m_folder.UniqueName(QString::number(record.Id) + QStringLiteral("Scanned")
                                                 + Extension(record.Name.left(255)).toUpper(),
                                             false);
    if (m_folder.Fs().Exists(m_folder.Handle(), name))
        return {};
    const SourceReader reader(m_source.DevicePath, ss);
    SourceReader::Outcome read;
    const SaveOutcome outcome = SectorRunSaver::WritePreview(m_folder.Fs(), m_folder.Handle(), reader,
                                                             record.Location + offset / ss, qint64(length),
                                                             qint64(offset % ss), name, std::nullopt, &read);
    return Made(outcome, read, name, record.Name.left(255), offset != 0);
}

FindExtractor::Copy FindExtractor::Made(SaveOutcome outcome, const SourceReader::Outcome &read, const QString &name,
                                        const QString &displayName, bool embedded)
{
    if (outcome == SaveOutcome::Saved && read.SourceLost)
        m_folder.Remove(m_folder.PathOf(name)); // zeros, not the picture
    if (read.SourceLost)
        return LostCopy();
    if (outcome != SaveOutcome::Saved)
        return {};
    Copy made{m_folder.PathOf(name), displayName, embedded};
    // Sectors that failed; bytes past the device's end are none of the picture's.
    made.PartlyUnread = read.BadSectors > 0;
    return made;
}
