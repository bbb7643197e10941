#pragma once

// Savers of finds that are runs of device sectors: signature (raw) and HFS+
// finds, and the camera movies whose media data lies before their header on
// removable cards. All sizes and sectors are 64-bit.

#include "platform/FileStamp.h"
#include "recover/SaveOutcome.h"
#include "recover/SaveProgress.h"
#include "recover/SavedFileCheck.h"
#include "recover/SourceReader.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class DestinationFs;
class RecoveredFile;
struct tagNTDIR;

class SectorRunSaver
{
public:
    // buffer holds SourceReader::ChunkBytes and serves every find of a save
    // (a saver is made per find); without one the saver makes its own.
    SectorRunSaver(SaveProgress &progress, DestinationFs &fs, int folder, const SourceReader &reader,
                   char *buffer = nullptr);

    // A copy buffer of SourceReader::ChunkBytes, left uninitialised: every
    // read fills what it copies (zeros where the source cannot be read).
    static std::unique_ptr<char[]> MakeBuffer();

    // A find's name as its copies are named: its first 255 characters
    // without ':', ',', '?' and '@'.
    static QString CopyName(const QString &findName);

    // The most bytes each file of this saver gets (0: no limit): a copy for
    // a preview keeps the beginning of a find, however large the find.
    void LimitBytes(quint64 most) { m_limit = most; }

    // The find copied from its start sector for its size; unreadable sectors
    // stay zero. Embedded previews and the capture date follow.
    //
    // Every copy ends where the device ends: no byte past the source's last
    // one is written. A file the device ended inside of, or one the scan
    // marked cut (DamageMarks), is reported cut; so is what its own bytes
    // show (SavedFileCheck), as for a reader's find.
    SaveOutcome SaveSectorRunFile(tagNTDIR &record);
    // A camera movie on a fixed disk: copied from its header until its size
    // or the end of the device.
    SaveOutcome SaveCameraMovieFile(tagNTDIR &record);
    // A camera movie on a removable card: its header, then its media data
    // found on the card before the header, in file order.
    SaveOutcome RebuildCameraMovieFile(tagNTDIR &record);

    // A preview embedded in a find, at byte offset of sector, written as
    // name in folder: the preview's bytes and what follows them on the
    // medium up to the next 512-byte boundary plus 512 bytes; dated when a
    // date is given. tally, when given, adds up what the reads met (sectors
    // that could not be read, a source that stopped answering).
    static SaveOutcome WritePreview(DestinationFs &fs, int folder, const SourceReader &reader, quint64 sector,
                                    qint64 length, qint64 offset, const QString &name,
                                    const std::optional<FileStamp> &when, SourceReader::Outcome *tally = nullptr);

    // The previews embedded in a find whose first byte lies at device sector
    // first, written beside it as "T1-" and "T2-" + name (a taken name gets
    // the find's location), dated by the find's capture date, else by
    // undated; each outcome goes to progress.
    static void WritePreviews(SaveProgress &progress, DestinationFs &fs, int folder, const SourceReader &reader,
                              const tagNTDIR &record, quint64 first, const QString &name,
                              const std::optional<FileStamp> &undated = std::nullopt);

private:
    QString PrepareName(const tagNTDIR &record);
    SaveOutcome CreateFile(RecoveredFile &file, const QString &name, const tagNTDIR &record);
    SaveOutcome CopyRun(RecoveredFile &file, quint64 sector, quint64 bytes, quint64 &done, quint64 total);
    SaveOutcome Complete(RecoveredFile &file, tagNTDIR &record);
    static void MendPreviewStart(const QString &tail, char *data, qint64 size);
    void EmitProgress(quint64 done, quint64 total);

    SaveProgress &m_progress;
    DestinationFs &m_fs;
    int m_folder;
    const SourceReader &m_reader;
    std::unique_ptr<char[]> m_ownBuffer;
    char *m_buffer;
    quint64 m_limit = 0;
    int m_lastPercent = -1;
    // Of the file being written: sectors that could not be read, and the
    // bytes of it that are zeros for them.
    quint64 m_badSectors = 0;
    quint64 m_unreadBytes = 0;
    // The device ended before the bytes the file was to get.
    bool m_endCut = false;
    // What the file's own bytes show (none for a copy cut to a limit).
    std::optional<SavedFileCheck> m_check;
};
