#include "imaging/ImageCopier.h"

#include "device/ReadDeviceSectors.h"
#include "imaging/ImageFileWriter.h"
#include "imaging/ImageTrailerBuilder.h"
#include "platform/SectorSource.h"

#include <cstring>

namespace {
constexpr quint32 kOpticalRawBytes = 2352;
constexpr quint32 kOpticalDataOffset = 16;
} // namespace

ImageCopier::ImageCopier(const std::atomic<bool> &abort)
    : m_abort(abort), m_clock([] { return QDateTime::currentDateTime(); })
{
}

ImageCopier::Outcome ImageCopier::WriteFailure(int writerResult)
{
    switch (ImageFileWriter::Result(writerResult)) {
    case ImageFileWriter::Result::NoSpace:
        return Outcome::NoSpace;
    case ImageFileWriter::Result::Exists:
        return Outcome::Exists;
    default:
        return Outcome::WriteFailed;
    }
}

ImageCopier::Result ImageCopier::Run(const ImagingRequest &request, ImageFileWriter &writer)
{
    Result result;
    const ImageFileWriter::Result created = writer.Create(request.ImagePath, request.ReplaceExisting);
    if (created != ImageFileWriter::Result::Ok) {
        result.Status = created == ImageFileWriter::Result::Exists ? Outcome::Exists : Outcome::CreateFailed;
        if (created == ImageFileWriter::Result::NoSpace)
            result.Status = Outcome::NoSpace;
        result.ErrorText = writer.ErrorText();
        return result;
    }
    const quint32 data = ImageTrailerBuilder::SectorLengthFor(request.Source);
    m_layout = data == 512 ? Layout{data, data, 0} : Layout{data, kOpticalRawBytes, kOpticalDataOffset};
    const std::shared_ptr<SectorSource> source = CurrentSectorSource();
    m_source = source.get();
    // The robust read counts bytes of copied sectors: sector x DataBytes. A
    // sector whose read fails or comes back short is unreadable.
    const QString path = request.Source.DevicePath;
    const quint32 len = m_layout.DataBytes;
    // A copy is a piece of work of its own: a disk found lost before (by a
    // scan, an earlier copy) is asked afresh.
    RobustReader::BeginNewWork();
    RobustReader::PlacedReadFn read = [this, path, len](quint64 offset, void *buffer, size_t count,
                                                        quint64 *readWell) -> qint64 {
        return ReadRun(path, offset / len, count / len, static_cast<unsigned char *>(buffer), readWell)
                   ? qint64(count)
                   : -1;
    };
    // Sectors copied whole (no raw optical ones) are read again past the
    // cache where they fail through it.
    RobustReader::ReadFn pastCache;
    const RobustReader::ReadFn uncached =
        m_layout.RawBytes == m_layout.DataBytes ? RobustReader::UncachedRead(source, path) : RobustReader::ReadFn();
    if (uncached)
        pastCache = [uncached, len](quint64 offset, void *buffer, size_t count) -> qint64 {
            return uncached(offset / len * len, buffer, count) == qint64(count) ? qint64(count) : -1;
        };
    m_robust = RobustReader(std::move(read), RobustReader::UncachedProbe(source, path), len, ~quint64(0), &m_endRead,
                            path, std::move(pastCache));
    m_stretch = 0;
    result.Status = Outcome::Complete;
    bool copied = CopyRange(request, writer, &result);
    m_source = nullptr;
    m_robust = RobustReader();
    // A source that failed before a single sector was copied leaves nothing.
    if (result.SourceFailed() && result.SectorsWritten == 0)
        copied = false;
    if (!copied || !Finish(request, writer, &result)) {
        writer.Discard();
        result.SectorsWritten = 0;
    }
    return result;
}

bool ImageCopier::CopyRange(const ImagingRequest &request, ImageFileWriter &writer, Result *result)
{
    const quint64 count = request.SectorCount();
    const quint64 blockSectors = qMax<quint64>(1, BlockBytes / m_layout.DataBytes);
    std::vector<unsigned char> buffer(size_t(qMin(count, blockSectors) * m_layout.DataBytes));
    Progress progress;
    progress.SectorCount = count;
    progress.NextSector = request.StartSector;
    if (m_progress)
        m_progress(progress);
    quint64 sector = request.StartSector;
    while (progress.SectorsDone < count) {
        if (m_abort) {
            result->Status = Outcome::Aborted;
            return true;
        }
        // Blocks are aligned to whole multiples of the block on the source.
        const quint64 n = qMin(count - progress.SectorsDone, blockSectors - sector % blockSectors);
        const quint64 badBefore = result->BadSectorCount;
        switch (ReadBlock(sector, n, buffer.data(), result)) {
        case BlockRead::Read:
            break;
        case BlockRead::Stopped:
            result->Status = Outcome::Aborted; // stopped inside a failed block: it is not kept
            return KeepBeforeFailure(request, writer, result);
        case BlockRead::SourceLost:
            result->Status = Outcome::SourceLost; // the block it went away in is not kept
            return KeepBeforeFailure(request, writer, result);
        case BlockRead::SourceUnreadable:
            result->Status = Outcome::SourceUnreadable;
            return KeepBeforeFailure(request, writer, result);
        }
        const ImageFileWriter::Result w = writer.Write(buffer.data(), n * m_layout.DataBytes);
        if (w != ImageFileWriter::Result::Ok) {
            result->Status = WriteFailure(int(w));
            result->ErrorText = writer.ErrorText();
            return false;
        }
        sector += n;
        progress.SectorsDone += n;
        result->SectorsWritten = progress.SectorsDone;
        progress.NextSector = sector;
        progress.BlockFailed = result->BadSectorCount != badBefore;
        progress.Step = int((unsigned __int128)progress.SectorsDone * ProgressSteps / count);
        if (m_progress)
            m_progress(progress);
    }
    return true;
}

// Reads count sectors from sector into out in one request. True only when
// every byte asked for came back; else *readWell tells the bytes that came
// whole before the failure (SectorSource::ReadUpToFailure).
bool ImageCopier::ReadRun(const QString &path, quint64 sector, quint64 count, unsigned char *out,
                          quint64 *readWell)
{
    const Layout &l = m_layout;
    *readWell = SectorSource::FailureNotPlaced;
    quint64 offset = 0;
    if (__builtin_mul_overflow(sector, quint64(l.RawBytes), &offset))
        return false;
    const quint64 bytes = count * l.RawBytes;
    if (l.RawBytes == l.DataBytes) {
        const qint64 n = m_source->ReadUpToFailure(path, offset, out, size_t(bytes), readWell);
        if (n >= 0 && quint64(n) < bytes)
            *readWell = quint64(n); // short: what came is whole
        return n == qint64(bytes);
    }
    std::vector<unsigned char> &raw = m_raw;
    raw.resize(size_t(bytes));
    if (m_source->ReadAt(path, offset, raw.data(), size_t(bytes)) != qint64(bytes))
        return false;
    for (quint64 k = 0; k < count; ++k)
        std::memcpy(out + k * l.DataBytes, raw.data() + k * l.RawBytes + l.DataOffset, l.DataBytes);
    return true;
}

// One block through the robust read, a sector its unit: one request, and
// where it fails, each of its sectors alone, the unreadable ones zero-filled
// and listed. Ends early when a stop was requested, when the source no longer
// answers past the cache, or when the unreadable sectors in a row reach
// UnreadableStretchBytes.
ImageCopier::BlockRead ImageCopier::ReadBlock(quint64 sector, quint64 count, unsigned char *out, Result *result)
{
    m_blockBad = 0;
    m_stretchFull = false;
    m_endRead = m_abort.load();
    const quint32 len = m_layout.DataBytes;
    const quint64 stretchLimit = qMax<quint64>(1, UnreadableStretchBytes / len);
    quint64 lastBad = ~quint64(0);
    // Told of each stretch left as zeros: on a disk of larger sectors, a
    // bad one is a stretch of several of the image's sectors, each counted.
    const auto noteBad = [&](quint64 bad) {
        // A sector read between two bad ones breaks the stretch.
        if (lastBad != ~quint64(0) ? bad != lastBad + 1 : bad != sector)
            m_stretch = 0;
        lastBad = bad;
        ++result->BadSectorCount;
        ++m_blockBad;
        if (result->BadSectors.size() < MaxListedBadSectors)
            result->BadSectors.append(bad);
        if (m_stretch++ == 0)
            m_stretchStart = bad;
        if (m_stretch >= stretchLimit) {
            m_stretchFull = true;
            m_endRead = true;
        }
    };
    const RobustReader::Result r =
        m_robust.Read(sector * len, out, size_t(count * len), [&](quint64 at, quint64 length) {
            if (m_abort)
                m_endRead = true;
            const quint64 last = (at + qMax<quint64>(length, 1) - 1) / len;
            for (quint64 bad = at / len; bad <= last && !m_stretchFull && !m_endRead; ++bad)
                noteBad(bad);
        });
    if (r.Stopped && !m_stretchFull)
        return BlockRead::Stopped;
    if (m_stretchFull) {
        result->FailedAtSector = m_stretchStart;
        return BlockRead::SourceUnreadable;
    }
    // A block that ends unreadable may be where the source went away.
    const bool endsBad = lastBad == sector + count - 1;
    if (r.SourceLost || (endsBad && !m_robust.SourceAnswers())) {
        result->FailedAtSector = m_stretchStart >= sector ? m_stretchStart : sector;
        return BlockRead::SourceLost;
    }
    // The block's last sector was read: no stretch goes on into the next.
    if (!endsBad)
        m_stretch = 0;
    return BlockRead::Read;
}

// The image keeps what was read before the source failed or a stop came
// inside a block: the blocks before the one it went away or stopped in, or
// the sectors before an unreadable stretch began (the zeros of the stretch
// written so far are cut off again). The count and list of unreadable
// sectors then cover only what the image holds.
bool ImageCopier::KeepBeforeFailure(const ImagingRequest &request, ImageFileWriter &writer, Result *result)
{
    quint64 dropped = m_blockBad;
    if (result->Status == Outcome::SourceUnreadable) {
        dropped = m_stretch;
        const quint64 keep = result->FailedAtSector - request.StartSector;
        if (keep < result->SectorsWritten) {
            const ImageFileWriter::Result w = writer.TruncateTo(keep * m_layout.DataBytes);
            if (w != ImageFileWriter::Result::Ok) {
                result->Status = WriteFailure(int(w));
                result->ErrorText = writer.ErrorText();
                return false;
            }
            result->SectorsWritten = keep;
        }
    }
    result->BadSectorCount -= qMin(dropped, result->BadSectorCount);
    const quint64 end = request.StartSector + result->SectorsWritten;
    while (!result->BadSectors.isEmpty() && result->BadSectors.last() >= end)
        result->BadSectors.removeLast();
    return true;
}

bool ImageCopier::Finish(const ImagingRequest &request, ImageFileWriter &writer, Result *result)
{
    result->Trailer = ImageTrailerBuilder::Build(request.Source, result->SectorsWritten, m_clock());
    const QByteArray bytes = result->Trailer.Encode();
    ImageFileWriter::Result w = writer.Write(bytes.constData(), quint64(bytes.size()));
    if (w == ImageFileWriter::Result::Ok)
        w = writer.Finish();
    if (w == ImageFileWriter::Result::Ok)
        return true;
    result->Status = WriteFailure(int(w));
    result->ErrorText = writer.ErrorText();
    return false;
}
