/*
 * Copies finds from a source to a destination folder as runs of sectors, and writes the previews
 * embedded in them as extra files. The saving methods share one path: PrepareName, CreateFile, one
 * or more CopyRun calls, then Complete. CreateFile resets the tallies of bad sectors, unread bytes
 * and a cut end, CopyRun adds to them, and Complete uses them to keep or discard the file, so that
 * order must hold. A RecoveredFile that leaves scope unfinished takes its file with it, which is
 * why the early returns need no cleanup. The preview functions use none of these tallies and read
 * into a buffer of their own.
 */
#include "recover/SectorRunSaver.h"

#include "formats/CameraMovieLayout.h"
#include "platform/DestinationFs.h"
#include "results/model/NameSanitizer.h"
#include "formats/tagNTDIR.h"
#include "recover/RecoveredFile.h"
#include "recover/SavedFileDates.h"
#include "recover/SourceReader.h"

#include <cstring>
#include <vector>

namespace {

quint32 BigEndian32(const char *p)
{
    // The bytes are read as unsigned because plain char may be signed, and a byte such as 0x80
    // would then spread its sign over the upper bits. 00 00 01 00 gives 256.
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | quint32(u[3]);
}

quint32 LittleEndian32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint32(u[0]) | (quint32(u[1]) << 8) | (quint32(u[2]) << 16) | (quint32(u[3]) << 24);
}

} // namespace

// A buffer passed in stays the caller's: it must hold SourceReader::ChunkBytes and outlive this
// object. Without one the object allocates its own. m_buffer takes its pointer from m_ownBuffer,
// so m_ownBuffer has to be declared first in the class.
SectorRunSaver::SectorRunSaver(SaveProgress &progress, DestinationFs &fs, int folder, const SourceReader &reader,
                               char *buffer)
    : m_progress(progress)
    , m_fs(fs)
    , m_folder(folder)
    , m_reader(reader)
    , m_ownBuffer(buffer ? nullptr : MakeBuffer())
    , m_buffer(buffer ? buffer : m_ownBuffer.get())
{
}

std::unique_ptr<char[]> SectorRunSaver::MakeBuffer()
{
    return std::unique_ptr<char[]>(new char[SourceReader::ChunkBytes]);
}

QString SectorRunSaver::CopyName(const QString &findName)
{
    QString name = findName.left(255);
    // Character by character: a broken UTF-16 unit in a name from a disk
    // stops no removal. The name stays shared when it holds none of them.
    name.removeIf([](QChar c) { return c == u':' || c == u',' || c == u'?' || c == u'@'; });
    return name;
}

QString SectorRunSaver::PrepareName(const tagNTDIR &record)
{
    const QString shown = record.Name.left(255);
    if (!shown.isEmpty())
        m_progress.FileNamed(shown);
    QString name = CopyName(shown);
    if (name.isEmpty())
        name = QString::number(record.Location) + QLatin1Char('.');
    return NameSanitizer::Sanitize(name);
}

// Saved means here only that the file was created and copying may begin. The tallies are cleared
// for the new file, so this must run before its first CopyRun.
SaveOutcome SectorRunSaver::CreateFile(RecoveredFile &file, const QString &name, const tagNTDIR &record)
{
    const DestinationFs::Result r = file.Create(name, QString::number(record.Location));
    if (r != DestinationFs::Result::Ok)
        return SaveOutcomeOf(r);
    m_progress.FileStarted();
    m_progress.Progress(2);
    m_lastPercent = 2;
    m_badSectors = 0;
    m_unreadBytes = 0;
    m_endCut = false;
    m_check.reset();
    // The content check is set up with the record's full size, so it is left out when m_limit may
    // stop the copy earlier.
    if (m_limit == 0)
        m_check.emplace(record.Name, record.Size);
    return SaveOutcome::Saved;
}

void SectorRunSaver::EmitProgress(quint64 done, quint64 total)
{
    if (total == 0)
        return;
    // Whole percents above 2 are reported, and only when they change. Of 1000 bytes, 25 give 2 and
    // are passed over, 30 give 3 and are reported, and 35 give 3 again and are not.
    const int percent = int(done * 100 / total);
    if (percent > 2 && percent != m_lastPercent) {
        m_lastPercent = percent;
        m_progress.Progress(percent);
    }
}

SaveOutcome SectorRunSaver::CopyRun(RecoveredFile &file, quint64 sector, quint64 bytes, quint64 &done,
                                    quint64 total)
{
    const quint32 sectorBytes = m_reader.SectorBytes();
    // The limit applies to the whole file, not to one run. With a limit of 1000 and 600 bytes
    // written, a run of 900 is cut to 400; once the limit is reached the loop does not start and
    // the result is still Saved.
    if (m_limit != 0) {
        const quint64 written = quint64(file.Written());
        bytes = qMin<quint64>(bytes, m_limit > written ? m_limit - written : 0);
    }
    while (bytes > 0) {
        if (m_progress.Stopped())
            return SaveOutcome::Stopped;
        const quint32 n = quint32(qMin<quint64>(bytes, SourceReader::ChunkBytes));
        // Reads are made in whole sectors: 1000 bytes at 512 per sector read 1024, of which 1000
        // are written. The result stays within the buffer as long as the sector size divides
        // ChunkBytes, which also means that only the last chunk is rounded up.
        const quint32 readBytes = (n + sectorBytes - 1) / sectorBytes * sectorBytes;
        const SourceReader::Outcome got = m_reader.Read(sector, m_buffer, readBytes);
        if (got.SourceLost)
            return SaveOutcome::SourceLost; // the file goes with `file`
        // The file ends where the device ends: the zeros past its last byte
        // are not the file's.
        quint32 take = n;
        // With 4096 bytes wanted and 1536 before the device's end, 1536 are written. m_endCut
        // makes Complete report the file as cut.
        if (got.EndOfDevice && got.BytesBeforeEnd < n) {
            take = got.BytesBeforeEnd;
            m_endCut = true;
        }
        m_badSectors += got.BadSectors;
        // At the device's end the unread bytes are worked out from the bad sectors instead of
        // UnreadBytes. Either way they are capped at what is written: two bad sectors of 512 bytes
        // in a final piece of 700 count as 700, not 1024.
        const quint64 unread =
            got.EndOfDevice ? quint64(got.BadSectors) * sectorBytes : quint64(got.UnreadBytes);
        m_unreadBytes += qMin<quint64>(take, unread);
        const DestinationFs::Result w = take > 0 ? file.Write(m_buffer, take) : DestinationFs::Result::Ok;
        if (w != DestinationFs::Result::Ok)
            return SaveOutcomeOf(w);
        if (m_check)
            m_check->Add(m_buffer, take);
        // The progress counts the bytes asked for, which at the device's end can be more than were
        // written. Complete therefore goes by file.Written() and not by done.
        bytes -= n;
        done += n;
        sector += readBytes / sectorBytes;
        EmitProgress(done, total);
        if (got.EndOfDevice)
            break;
    }
    return SaveOutcome::Saved;
}

SaveOutcome SectorRunSaver::Complete(RecoveredFile &file, tagNTDIR &record)
{
    // A file that is mostly zeros for unreadable sectors, or of which nothing
    // was there to read, is not left under its name and does not count as
    // saved (its entry stays checked); every file not saved whole is reported.
    const quint64 written = quint64(file.Written());
    DamagedFile damage;
    damage.Name = file.Name();
    damage.BadSectors = m_badSectors;
    // Guessed clusters alone do not make a file cut, unlike the other damage marks.
    damage.Cut = (record.Damaged != DamageMarks::None && record.Damaged != DamageMarks::ClustersGuessed) || m_endCut;
    // Exactly half unread is still kept: of 1000 bytes, 500 pass and 501 do not. A file whose
    // record has size zero is not caught by the second test and may be saved empty.
    damage.MostlyUnread = m_unreadBytes * 2 > written || (written == 0 && record.Size > 0);
    if (damage.MostlyUnread) {
        file.Discard();
        m_progress.FileDamaged(damage);
        return SaveOutcome::Unreadable;
    }
    const DestinationFs::Result r = file.Finish(SavedFileDates::FromText(record.DateText));
    if (r != DestinationFs::Result::Ok)
        return SaveOutcomeOf(r);
    // A file that is kept but damaged is reported twice, first as finished and then as damaged. A
    // discarded one is reported only as damaged.
    m_progress.FileFinished(record, written);
    if (m_check) {
        damage.ZeroStart = m_check->ZeroStart();
        damage.EndMissing = m_check->EndMissing();
        damage.ZeroTail = m_check->ZeroTail();
    }
    if (damage.Any())
        m_progress.FileDamaged(damage);
    return SaveOutcome::Saved;
}

SaveOutcome SectorRunSaver::SaveSectorRunFile(tagNTDIR &record)
{
    // A find's id is its start sector, so a find at sector 0 or 1 is saved
    // like any other; only what is not a file is left alone.
    if (m_progress.Stopped() || !record.IsFile())
        return SaveOutcome::Skipped;
    const QString name = PrepareName(record);
    RecoveredFile file(m_fs, m_folder);
    SaveOutcome outcome = CreateFile(file, name, record);
    if (outcome != SaveOutcome::Saved)
        return outcome;
    quint64 done = 0;
    outcome = CopyRun(file, record.Location, record.Size, done, record.Size);
    if (outcome != SaveOutcome::Saved)
        return outcome; // the file is removed with `file`
    const QString finalName = file.Name();
    // Previews are written only after the main file has been kept. Their outcomes go to the
    // progress and do not change what this method returns.
    outcome = Complete(file, record);
    if (outcome == SaveOutcome::Saved)
        WritePreviews(m_progress, m_fs, m_folder, m_reader, record, record.Location, finalName);
    return outcome;
}

// Works like SaveSectorRunFile, but without the IsFile test and without writing previews.
SaveOutcome SectorRunSaver::SaveCameraMovieFile(tagNTDIR &record)
{
    if (m_progress.Stopped())
        return SaveOutcome::Skipped;
    RecoveredFile file(m_fs, m_folder);
    SaveOutcome outcome = CreateFile(file, PrepareName(record), record);
    if (outcome != SaveOutcome::Saved)
        return outcome;
    quint64 done = 0;
    outcome = CopyRun(file, record.Location, record.Size, done, record.Size);
    if (outcome != SaveOutcome::Saved)
        return outcome;
    return Complete(file, record);
}

// Puts a movie back together whose media data lies apart from its header: the header is written
// first and the media follows directly. When no media can be located, the find is copied as one
// plain run.
SaveOutcome SectorRunSaver::RebuildCameraMovieFile(tagNTDIR &record)
{
    if (m_progress.Stopped())
        return SaveOutcome::Skipped;
    RecoveredFile file(m_fs, m_folder);
    SaveOutcome outcome = CreateFile(file, PrepareName(record), record);
    if (outcome != SaveOutcome::Saved)
        return outcome;
    const quint32 ss = m_reader.SectorBytes();
    const quint64 size = record.Size;

    // The header: a 24-byte "ftyp" atom and the atom after it (size H).
    const SourceReader::Outcome first = m_reader.Read(record.Location, m_buffer,
                                                       CameraMovieLayout::PointerSectors * ss);
    if (first.SourceLost)
        return SaveOutcome::SourceLost;
    if (first.BytesFromDevice == 0)
        return SaveOutcome::Skipped; // nothing readable: no file is left behind
    // The size of the second atom is at byte 24, so H = 1000 makes a header of 1024 bytes, capped
    // at the record's size. The sum is 64-bit and cannot overflow. This and the pointer must be
    // taken out now, because CopyRun reuses m_buffer.
    const quint64 header = qMin<quint64>(24ull + BigEndian32(m_buffer + 24), size);
    // An offset of zero means that this kind of movie has no pointer to read, and zero is passed
    // on to FindMedia.
    const int pointerAt = CameraMovieLayout::MediaPointerOffset(record.MovieKind);
    const quint32 pointer = pointerAt ? LittleEndian32(m_buffer + pointerAt) : 0;

    // The media data lies before the header, where the camera's pointer
    // puts it (CameraMovieLayout).
    const CameraMovieLayout::ReadFn read = [this](quint64 sector, char *buffer, quint32 bytes) {
        return m_reader.Read(sector, buffer, bytes).BytesFromDevice;
    };
    const CameraMovieLayout::Media found = CameraMovieLayout::FindMedia(read, ss, record.Location, header, pointer);
    const quint64 mediaSector = found.sector;
    const quint64 mediaBytes = found.bytes;

    quint64 done = 0;
    if (!mediaSector || mediaBytes == 0) {
        outcome = CopyRun(file, record.Location, size, done, size);
    } else {
        // done runs on from this copy into the media copy, so the percentage does not start again.
        outcome = CopyRun(file, record.Location, header, done, size);
        quint64 media = qMin<quint64>(mediaBytes, size);
        // A "skip" atom right after the media data in its last unit goes too.
        if (outcome == SaveOutcome::Saved)
            media = qMin<quint64>(media + CameraMovieLayout::TrailingSkip(read, ss, mediaSector, media), size);
        if (outcome == SaveOutcome::Saved)
            outcome = CopyRun(file, mediaSector, media, done, size);
    }
    if (outcome != SaveOutcome::Saved)
        return outcome;
    return Complete(file, record);
}

void SectorRunSaver::WritePreviews(SaveProgress &progress, DestinationFs &fs, int folder,
                                   const SourceReader &reader, const tagNTDIR &record, quint64 first,
                                   const QString &name, const std::optional<FileStamp> &undated)
{
    // The record's own date wins; undated is used only when the text yields none.
    std::optional<FileStamp> when = SavedFileDates::FromText(record.DateText);
    if (!when)
        when = undated;
    const quint64 offsets[2] = {record.Preview1Offset, record.Preview2Offset};
    const quint64 lengths[2] = {record.Preview1Length, record.Preview2Length};
    const quint32 ss = reader.SectorBytes();
    // A zero offset or length means there is no preview in that slot. The offset is compared with
    // the size before the subtraction, so the subtraction cannot wrap below zero.
    for (int i = 0; i < 2; ++i) {
        if (progress.Stopped())
            return;
        // A preview must lie inside the find.
        if (offsets[i] == 0 || lengths[i] == 0 || offsets[i] > record.Size || lengths[i] > record.Size - offsets[i])
            continue;
        const QString prefix = i == 0 ? QStringLiteral("T1-") : QStringLiteral("T2-");
        QString previewName = NameSanitizer::Sanitize(prefix + name);
        // When the plain name is taken, the start sector goes in between, as in "T1-2048-name".
        if (fs.Exists(folder, previewName))
            previewName = NameSanitizer::Sanitize(prefix + QString::number(record.Location) + QLatin1Char('-') + name);
        // The byte offset is split into whole sectors and a rest: 1300 at 512 bytes per sector
        // starts 2 sectors after first and skips 276 bytes.
        const SaveOutcome out = WritePreview(fs, folder, reader, first + offsets[i] / ss, qint64(lengths[i]),
                                             qint64(offsets[i] % ss), previewName, when);
        progress.ExtraFileSaved(out);
    }
}

SaveOutcome SectorRunSaver::WritePreview(DestinationFs &fs, int folder, const SourceReader &reader, quint64 sector,
                                         qint64 length, qint64 offset, const QString &name,
                                         const std::optional<FileStamp> &when, SourceReader::Outcome *tally)
{
    if (length <= 0 || offset < 0 || length > (qint64(1) << 31))
        return SaveOutcome::Skipped;
    // What the preview's sectors hold: its bytes and the rest of its last
    // 512 bytes and 512 more, read in whole sectors and written from
    // `offset` on, a chunk at a time (all sizes 64-bit: a preview may be
    // 2 GiB long).
    const qint64 total = length / 512 * 512 + 1024 + offset / 512 * 512;
    const quint32 ss = reader.SectorBytes();
    // The loop below turns its byte position into a sector by division, so each chunk has to begin
    // on a sector boundary.
    if (ss == 0 || SourceReader::ChunkBytes % ss != 0)
        return SaveOutcome::Skipped;
    // For length 1000 and offset 100, total is 512 + 1024 + 0 = 1536, of which 1436 bytes are
    // written. Sectors of 4096 bytes raise the read to 4096 but leave the written amount
    // unchanged.
    const qint64 readBytes = (total + ss - 1) / ss * ss;
    const QString tail = name.right(4);
    RecoveredFile file(fs, folder);
    DestinationFs::Result r = file.Create(name, QString());
    // A preview is mostly far smaller than a chunk.
    std::vector<char> chunk(size_t(qMin<qint64>(SourceReader::ChunkBytes, readBytes)));
    qint64 written = 0;
    // A failed Create or Write leaves r other than Ok, which ends the loop, skips Finish and
    // becomes the returned outcome.
    for (qint64 at = 0; r == DestinationFs::Result::Ok && at < readBytes && written < total - offset;
         at += SourceReader::ChunkBytes) {
        const quint32 n = quint32(qMin<qint64>(SourceReader::ChunkBytes, readBytes - at));
        // Cleared for each chunk, so that bytes the read does not fill are zero and not left over
        // from the chunk before.
        std::memset(chunk.data(), 0, n);
        const SourceReader::Outcome got = reader.Read(sector + quint64(at / ss), chunk.data(), n);
        // The counts are added in 64 bits and held at UINT32_MAX instead of wrapping. Once
        // SourceLost is set in the tally, it stays set.
        if (tally) {
            tally->BadSectors = quint32(qMin<quint64>(quint64(tally->BadSectors) + got.BadSectors, UINT32_MAX));
            tally->UnreadBytes = quint32(qMin<quint64>(quint64(tally->UnreadBytes) + got.UnreadBytes, UINT32_MAX));
            tally->SourceLost = tally->SourceLost || got.SourceLost;
        }
        // Only the part before offset is skipped. A chunk that lies wholly before it writes
        // nothing, and chunks that begin past it are used from their first byte.
        const qint64 from = qMax<qint64>(offset - at, 0);
        if (from >= n)
            continue;
        char *data = chunk.data() + from;
        const qint64 take = qMin<qint64>(n - from, total - offset - written);
        // Only the first bytes written can hold the start marker, so later chunks are left alone.
        if (written == 0)
            MendPreviewStart(tail, data, take);
        r = file.Write(data, take);
        written += take;
    }
    if (r == DestinationFs::Result::Ok)
        r = file.Finish(when);
    return SaveOutcomeOf(r);
}

// The start markers that some cameras store altered in their previews.
void SectorRunSaver::MendPreviewStart(const QString &tail, char *data, qint64 size)
{
    if (tail.contains(QLatin1String("ERF")) && size > 0 && uchar(data[0]) == 0xEE)
        data[0] = char(0xFF);
    // A JPEG begins FF D8 FF. The first byte is replaced only when the next two already fit, so 02
    // D8 FF becomes FF D8 FF; the size test keeps the look at the third byte inside the data.
    if (tail.contains(QLatin1String("MRW")) && size >= 3 && uchar(data[1]) == 0xD8 && uchar(data[2]) == 0xFF) {
        data[0] = char(0xFF);
        data[1] = char(0xD8);
    }
}
