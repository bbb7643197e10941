#pragma once

#include "preview/PreviewSource.h"
#include "recover/SaveOutcome.h"
#include "recover/SourceReader.h"

#include <QMutex>
#include <QString>
#include <QtGlobal>

class PreviewTempFolder;
class SourceReader;
struct tagNTDIR;

// Copies finds into the preview folder so they can be shown, converted or
// played. Finds of FAT, exFAT and NTFS volumes are read back through the
// reader of their scan (as the saving road reads them); sector-run finds
// (signature and HFS+ scans) from their start sector. The source is never
// written. Every copy is capped; the stop flag of the source ends it early.
// Thread-safe: copies run one at a time, and setting the source never waits
// for a copy (the GUI thread sets it; the next copy reads from it).
class FindExtractor
{
public:
    // Who asks for a picture; decides the small differences of the picture
    // copy of sector-run finds.
    enum class Road { Selection, Running, Slide, FirstPicture, Thumbnail };

    struct Copy
    {
        QString Path;            // the copy in the preview folder; empty: none made
        QString DisplayName;     // the find's name as the user sees it
        bool EmbeddedPreview = false; // the copy is the picture embedded in the find
        // The source stopped answering while the find was read: no copy.
        bool SourceLost = false;
        // Sectors of the find could not be read: zeros stand for them in the
        // copy (or, where most of it could not be read, there is no copy).
        bool PartlyUnread = false;
        bool IsNull() const { return Path.isEmpty(); }
    };

    // Most bytes of a picture copy (an embedded preview or a photo).
    static constexpr qint64 PictureLimit = 64 * 1024 * 1024;

    explicit FindExtractor(PreviewTempFolder &folder);
    ~FindExtractor();

    void SetSource(const PreviewSource &source);
    PreviewSource Source() const;

    // The find copied from its first byte, at most byteCount bytes (the
    // quick preview passes PhotoTypes::MediaCopyLimit of its name). A split
    // camera movie is rebuilt (its header, then its media data) up to the
    // same count. A camera RAW file of a file-system volume that carries an
    // embedded picture is copied as that picture.
    Copy ExtractFind(const tagNTDIR &record, qint64 byteCount);
    // As above, read from source in place of the source set: the quick
    // preview's copy carries a stop flag of its own.
    Copy ExtractFind(const tagNTDIR &record, qint64 byteCount, const PreviewSource &source);
    // The picture of a find: for sector runs the embedded preview the
    // recogniser found (or the first bytes it marked; a photo that is no
    // camera RAW file is copied whole for the selection and the first
    // picture), for file-system finds the embedded preview of a RAW file or
    // the file itself; at most PictureLimit bytes.
    Copy ExtractPicture(const tagNTDIR &record, Road road);
    // As above, read from source in place of the source set: a running
    // preview of a scan that still runs carries a source of its own, which
    // reads the find without its reader.
    Copy ExtractPicture(const tagNTDIR &record, Road road, const PreviewSource &source);

private:
    Copy PictureLocked(const tagNTDIR &record, Road road);
    Copy FindLocked(const tagNTDIR &record, qint64 byteCount);
    Copy CopySectorRun(const tagNTDIR &record, qint64 byteCount);
    Copy CopySplitMovie(const tagNTDIR &record, qint64 byteCount);
    // refuseMostlyUnread: no copy (PartlyUnread) when most of what was read
    // could not be (a copy for the player, not a picture's).
    Copy CopyThroughReader(const tagNTDIR &record, qint64 byteCount, bool preferPreview, bool refuseMostlyUnread);
    Copy CopyEmbedded(const tagNTDIR &record, quint64 firstSector, const QString &name);
    Copy CopyPictureRun(const tagNTDIR &record, Road road);
    // The copy a preview write made, as what its reads met leave it.
    Copy Made(SaveOutcome outcome, const SourceReader::Outcome &read, const QString &name,
              const QString &displayName, bool embedded);
    bool Stopped() const;
    // Takes the source set last for the copy about to run (m_copyMutex held).
    void TakeNextSource();

    PreviewTempFolder &m_folder;
    mutable QMutex m_mutex;  // guards m_next only, never held during a copy
    PreviewSource m_next;    // the source set last
    QMutex m_copyMutex;      // one copy at a time; guards m_source
    PreviewSource m_source;  // the source of the copy that runs
};
