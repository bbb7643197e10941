/*
 * Saves finds that lie as a run of sectors on the source into a destination folder. A save creates
 * a RecoveredFile, fills it by CopyRun and closes it with Complete; an outcome other than Saved
 * ends the save early, and the unfinished file goes with its RecoveredFile object. Camera movies
 * can also be put together from a header and media data found elsewhere, and previews inside a
 * find become files of their own. The runs share m_buffer, so values needed later must be taken
 * from it before the next read.
 */
#include "results/window/saving/SectorRunSaver.h"

#include "device/GlobalApp.h"
#include "platform/DestinationFs.h"
#include "results/model/NameSanitizer.h"
#include "results/model/tagNTDIR.h"
#include "results/window/saving/RecoveredFile.h"
#include "results/window/saving/SavedFileDates.h"
#include "results/window/saving/SourceReader.h"

#include <QRegularExpression>

#include <cstring>

namespace {

using SaveOutcome = QSavingFilesThread::SaveOutcome;

SaveOutcome FromWrite(DestinationFs::Result r)
{
    switch (r) {
    case DestinationFs::Result::Ok:
        return SaveOutcome::Saved;
    case DestinationFs::Result::NoSpace:
        return SaveOutcome::NoSpace;
    default:
        return SaveOutcome::WriteFailed;
    }
}

// The unsigned view stops bytes above 127 from being sign-extended. The bytes 00 00 10 00 give
// 4096 here and 1048576 in LittleEndian32.
quint32 BigEndian32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | quint32(u[3]);
}

quint32 LittleEndian32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint32(u[0]) | (quint32(u[1]) << 8) | (quint32(u[2]) << 16) | (quint32(u[3]) << 24);
}

// Byte of the first sectors where a camera's movie layout keeps the place of
// its media data, by movie sub-kind; 0 when the sub-kind has none.
int MediaPointerOffset(quint8 movieKind)
{
    switch (movieKind) {
    case 1:
        return 1886;
    case 2:
    case 3:
        return 1862;
    case 4:
        return 3576;
    case 5:
        return 4542;
    case 6:
    case 7:
    case 8:
        return 1910;
    default:
        return 0;
    }
}

} // namespace

SectorRunSaver::SectorRunSaver(QSavingFilesThread &thread, DestinationFs &fs, int folder,
                               const SourceReader &reader)
    : m_thread(thread)
    , m_fs(fs)
    , m_folder(folder)
    , m_reader(reader)
    , m_buffer(SourceReader::ChunkBytes)
{
}

QString SectorRunSaver::PrepareName(const tagNTDIR &record)
{
    QString name = record.Name.left(255);
    if (!name.isEmpty())
        emit m_thread.SetSectorReadLabel(name, ulong(g_RecoveredFileCount.load()));
    static const QRegularExpression unwanted(QStringLiteral("[:,?@]"));
    name.remove(unwanted);
    if (name.isEmpty())
        name = QString::number(record.Location) + QLatin1Char('.');
    return NameSanitizer::Sanitize(name);
}

// Saved here means only that the file could be created. The progress starts at 2 percent, which
// EmitProgress takes as its floor.
SaveOutcome SectorRunSaver::CreateFile(RecoveredFile &file, const QString &name, const tagNTDIR &record)
{
    const DestinationFs::Result r = file.Create(name, QString::number(record.Location));
    if (r != DestinationFs::Result::Ok)
        return FromWrite(r);
    emit m_thread.FileSavingStart(m_thread.m_currentFolderPath);
    emit m_thread.SavingProgress(2);
    m_lastPercent = 2;
    return SaveOutcome::Saved;
}

void SectorRunSaver::EmitProgress(quint64 done, quint64 total)
{
    if (total == 0)
        return;
    // Rounded down, and a repeated value is not sent: 1000 of 30000 bytes is 3 and goes out, 1100
    // is 3 again and does not.
    const int percent = int(done * 100 / total);
    if (percent > 2 && percent != m_lastPercent) {
        m_lastPercent = percent;
        emit m_thread.SavingProgress(percent);
    }
}

// With stopAtEnd the copy ends at the end of the device and still returns Saved, so the file may
// be shorter than asked. Without it the file gets its full length, with zeros for what could not
// be read. `done` runs on across calls, so that two runs can share one progress.
SaveOutcome SectorRunSaver::CopyRun(RecoveredFile &file, quint64 sector, quint64 bytes, bool stopAtEnd,
                                    quint64 &done, quint64 total)
{
    const quint32 sectorBytes = m_reader.SectorBytes();
    while (bytes > 0) {
        if (m_thread.Stopped())
            return SaveOutcome::Stopped;
        const quint32 n = quint32(qMin<quint64>(bytes, m_buffer.size()));
        // The read is rounded up to whole sectors but only n bytes are written: 1300 bytes with
        // 512-byte sectors read 1536 and advance 3 sectors. The buffer's size must be a multiple
        // of the sector size, or the rounded read would run past it.
        const quint32 readBytes = (n + sectorBytes - 1) / sectorBytes * sectorBytes;
        const SourceReader::Outcome got = m_reader.Read(sector, m_buffer.data(), readBytes);
        if (stopAtEnd && got.EndOfDevice && got.BytesFromDevice == 0)
            break;
        const DestinationFs::Result w = file.Write(m_buffer.data(), n);
        if (w != DestinationFs::Result::Ok)
            return FromWrite(w);
        bytes -= n;
        done += n;
        sector += readBytes / sectorBytes;
        EmitProgress(done, total);
        if (stopAtEnd && got.EndOfDevice)
            break;
    }
    return SaveOutcome::Saved;
}

// The file is closed, with the dates from the record's text, before anyone is told: SavingFinish
// and FinishEntry run only when Finish succeeded.
SaveOutcome SectorRunSaver::Complete(RecoveredFile &file, tagNTDIR &record)
{
    const DestinationFs::Result r = file.Finish(SavedFileDates::FromText(record.DateText));
    if (r != DestinationFs::Result::Ok)
        return FromWrite(r);
    emit m_thread.SavingFinish();
    m_thread.FinishEntry(record, quint64(file.Written()));
    return SaveOutcome::Saved;
}

SaveOutcome SectorRunSaver::SaveSectorRunFile(tagNTDIR &record)
{
    // A find's id is its start sector, so a find at sector 0 or 1 is saved
    // like any other; only what is not a file is left alone.
    if (m_thread.Stopped() || !record.IsFile())
        return SaveOutcome::Skipped;
    const QString name = PrepareName(record);
    RecoveredFile file(m_fs, m_folder);
    SaveOutcome outcome = CreateFile(file, name, record);
    if (outcome != SaveOutcome::Saved)
        return outcome;
    quint64 done = 0;
    outcome = CopyRun(file, record.Location, record.Size, false, done, record.Size);
    if (outcome != SaveOutcome::Saved)
        return outcome; // the file is removed with `file`
    const QString finalName = file.Name();
    outcome = Complete(file, record);
    if (outcome == SaveOutcome::Saved)
        WritePreviews(record, finalName);
    return outcome;
}

// Unlike SaveSectorRunFile, this stops at the end of the device instead of padding with zeros, and
// writes no previews.
SaveOutcome SectorRunSaver::SaveCameraMovieFile(tagNTDIR &record)
{
    if (m_thread.Stopped())
        return SaveOutcome::Skipped;
    RecoveredFile file(m_fs, m_folder);
    SaveOutcome outcome = CreateFile(file, PrepareName(record), record);
    if (outcome != SaveOutcome::Saved)
        return outcome;
    quint64 done = 0;
    outcome = CopyRun(file, record.Location, record.Size, true, done, record.Size);
    if (outcome != SaveOutcome::Saved)
        return outcome;
    return Complete(file, record);
}

// Looks for "mdat" in bytes 4 to 7 of a sector, at the probe and then up to four times, 8 sectors
// further back each time: after 30544 come 30536, 30528, 30520 and 30512. Returns 0 when none
// fits, which the caller takes as no media data.
quint64 SectorRunSaver::FindMediaData(quint64 probe)
{
    const quint32 sectorBytes = m_reader.SectorBytes();
    for (int attempt = 0; attempt < 5; ++attempt) {
        const SourceReader::Outcome got = m_reader.Read(probe, m_buffer.data(), sectorBytes);
        if (got.BytesFromDevice >= 8 && std::memcmp(m_buffer.data() + 4, "mdat", 4) == 0)
            return probe;
        // Stepping back from below 8 would wrap the unsigned sector number.
        if (probe < 8)
            break;
        probe -= 8;
    }
    return 0;
}

// Writes the header first and the media data after it, though the media data is looked for before
// the header on the source. When it is not found or its size is 0, the record's own run is copied
// as it stands.
SaveOutcome SectorRunSaver::RebuildCameraMovieFile(tagNTDIR &record)
{
    if (m_thread.Stopped())
        return SaveOutcome::Skipped;
    RecoveredFile file(m_fs, m_folder);
    SaveOutcome outcome = CreateFile(file, PrepareName(record), record);
    if (outcome != SaveOutcome::Saved)
        return outcome;
    const quint32 ss = m_reader.SectorBytes();
    const quint64 unit = 8ull * ss;
    const quint64 size = record.Size;

    // The header: a 24-byte "ftyp" atom and the atom after it (size H).
    const SourceReader::Outcome first = m_reader.Read(record.Location, m_buffer.data(), quint32(10 * ss));
    if (first.BytesFromDevice == 0)
        return SaveOutcome::Skipped; // nothing readable: no file is left behind
    // Header size and pointer are taken now, as the search below reuses the buffer. The sum is
    // made in 64 bits, so a large size field cannot wrap it. An atom size of 40000 gives a header
    // of 40024.
    const quint64 header = qMin<quint64>(24ull + BigEndian32(m_buffer.data() + 24), size);
    const int pointerAt = MediaPointerOffset(record.MovieKind);
    const quint64 pointer = pointerAt ? LittleEndian32(m_buffer.data() + pointerAt) : 0;

    // The media data lies (pointer - header) bytes, in whole units, before
    // the header; it is searched for from there, 8 sectors at a time.
    const qint64 units = qint64(pointer / unit) - qint64(header / unit);
    // With 4096-byte units a pointer of 10000000 is 2441 units and a header of 40024 is 9, so the
    // search starts 2432 units, or 19456 sectors, before the record: at 30544 for Location 50000.
    // A negative distance, or one reaching before sector 0, means no search.
    quint64 mediaSector = 0;
    if (units >= 0 && quint64(units) * 8 <= record.Location)
        mediaSector = FindMediaData(record.Location - quint64(units) * 8);
    quint32 mediaBytes = 0;
    if (mediaSector) {
        m_reader.Read(mediaSector, m_buffer.data(), quint32(unit));
        mediaBytes = BigEndian32(m_buffer.data());
    }

    quint64 done = 0;
    if (!mediaSector || mediaBytes == 0) {
        outcome = CopyRun(file, record.Location, size, true, done, size);
    } else {
        outcome = CopyRun(file, record.Location, header, true, done, size);
        quint64 media = qMin<quint64>(mediaBytes, size);
        // A "skip" atom right after the media data in its last unit goes too.
        const quint64 tail = media % unit;
        // The 8-byte head of the next atom must lie in this unit. Media of 10000 bytes with
        // 4096-byte units has a tail of 1808: the unit 16 sectors after mediaSector is read, and
        // the type is looked for at byte 1812.
        if (outcome == SaveOutcome::Saved && tail != 0 && tail + 8 <= unit) {
            m_reader.Read(mediaSector + media / unit * 8, m_buffer.data(), quint32(unit));
            if (std::memcmp(m_buffer.data() + tail + 4, "skip", 4) == 0)
                media = qMin<quint64>(media + BigEndian32(m_buffer.data() + tail), size);
        }
        if (outcome == SaveOutcome::Saved)
            outcome = CopyRun(file, mediaSector, media, true, done, size);
    }
    if (outcome != SaveOutcome::Saved)
        return outcome;
    return Complete(file, record);
}

// Runs after the main file is complete. The outcome of a preview goes to RecordOutcome and does
// not change that of the find.
void SectorRunSaver::WritePreviews(const tagNTDIR &record, const QString &name)
{
    const quint64 offsets[2] = {record.Preview1Offset, record.Preview2Offset};
    const quint64 lengths[2] = {record.Preview1Length, record.Preview2Length};
    const quint32 ss = m_reader.SectorBytes();
    for (int i = 0; i < 2; ++i) {
        if (m_thread.Stopped())
            return;
        // A preview must lie inside the find.
        if (offsets[i] == 0 || lengths[i] == 0 || offsets[i] > record.Size || lengths[i] > record.Size - offsets[i])
            continue;
        const QString prefix = i == 0 ? QStringLiteral("T1-") : QStringLiteral("T2-");
        QString previewName = NameSanitizer::Sanitize(prefix + name);
        if (m_fs.Exists(m_folder, previewName))
            previewName = NameSanitizer::Sanitize(prefix + QString::number(record.Location) + QLatin1Char('-') + name);
        // An offset of 5000 with 512-byte sectors is 9 sectors into the find and 392 bytes into
        // that sector.
        const SaveOutcome out = WritePreview(m_fs, m_folder, m_reader, record.Location + offsets[i] / ss,
                                             qint64(lengths[i]), qint64(offsets[i] % ss), previewName,
                                             record.DateText);
        m_thread.RecordOutcome(out);
    }
}

SaveOutcome SectorRunSaver::WritePreview(DestinationFs &fs, int folder, const SourceReader &reader, quint64 sector,
                                         qint64 length, qint64 offset, const QString &name,
                                         const QByteArray &metaText)
{
    if (length <= 0 || offset < 0 || length > (qint64(1) << 31))
        return SaveOutcome::Skipped;
    // What the preview's sectors hold: its bytes and the rest of its last
    // 512 bytes and 512 more, read in whole sectors.
    const qint64 total = length / 512 * 512 + 1024 + offset / 512 * 512;
    // For length 1000 and offset 392, total is 512 + 1024 = 1536, and 1144 bytes remain after the
    // offset. The extra 1024 makes up for both roundings, so what remains is at least `length`
    // bytes.
    const quint32 ss = reader.SectorBytes();
    const qint64 readBytes = (total + ss - 1) / ss * ss;
    QByteArray data(int(readBytes), '\0');
    for (qint64 at = 0; at < readBytes; at += SourceReader::ChunkBytes) {
        const quint32 n = quint32(qMin<qint64>(SourceReader::ChunkBytes, readBytes - at));
        reader.Read(sector + quint64(at / ss), data.data() + at, n);
    }
    QByteArray preview = data.mid(int(offset), int(total - offset));
    const QString tail = name.right(4);
    // JPEG data starts with FF D8 FF. The first byte of an ERF preview is changed only from EE,
    // that of an MRW preview only when D8 FF follows it. The test of the name is case-sensitive.
    if (tail.contains(QLatin1String("ERF")) && !preview.isEmpty() && uchar(preview[0]) == 0xEE)
        preview[0] = char(0xFF);
    if (tail.contains(QLatin1String("MRW")) && preview.size() >= 3 && uchar(preview[1]) == 0xD8
        && uchar(preview[2]) == 0xFF) {
        preview[0] = char(0xFF);
        preview[1] = char(0xD8);
    }
    RecoveredFile file(fs, folder);
    DestinationFs::Result r = file.Create(name, QString());
    if (r == DestinationFs::Result::Ok)
        r = file.Write(preview.constData(), preview.size());
    if (r == DestinationFs::Result::Ok)
        r = file.Finish(SavedFileDates::FromText(metaText));
    return FromWrite(r);
}
