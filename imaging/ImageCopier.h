#pragma once

#include "device/IMAGETRAILER.h"
#include "device/RobustReader.h"
#include "imaging/ImagingRequest.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <vector>

class ImageFileWriter;
class SectorSource;

// Copies a sector range of a disk or volume into a new image file: large
// reads aligned to whole blocks, and inside a block that cannot be read in
// one request, sector by sector, every unreadable sector stored as zeros and
// listed. The file ends with the image trailer counting the sectors written
// and is flushed to the disk; a copy that cannot be written completely (a
// full destination, a write error) removes its file. A source that goes away
// or stops answering for a long stretch ends the copy as failed; the sectors
// copied before it (before the stretch began) are kept as an image. Reads go
// through the robust read over the program's read gate with the copy's own sector length, never the
// process-wide sector size.
class ImageCopier
{
public:
    // The copy's progress is told on a scale of this many steps.
    static constexpr int ProgressSteps = 6695;
    // Bytes of one aligned read. 1 MiB keeps the buffer in the processor's
    // cache between the read and the write; 4 MiB blocks wrote at half speed.
    static constexpr quint64 BlockBytes = quint64(1) << 20;
    // At most this many unreadable sector numbers are kept (all are counted).
    static constexpr int MaxListedBadSectors = 100000;
    // This many bytes unreadable one sector after the other end the copy:
    // the source is dying or no longer answers.
    static constexpr quint64 UnreadableStretchBytes = quint64(8) << 20;

    enum class Outcome {
        Complete,      // every sector of the range is in the image
        Aborted,       // stopped on request; the image holds what was copied before
        Exists,        // the file exists and may not be replaced
        CreateFailed,  // the image file could not be created
        NoSpace,       // the destination filled up; the partial file is removed
        WriteFailed,   // another write error; the partial file is removed
        SourceLost,        // the source went away; the sectors before it are kept
        SourceUnreadable,  // a long stretch could not be read; the sectors before it are kept
    };

    struct Progress
    {
        quint64 SectorsDone = 0;
        quint64 SectorCount = 0;
        quint64 NextSector = 0;   // the next sector to read
        int Step = 0;             // 0 .. ProgressSteps
        bool BlockFailed = false; // the last block was read sector by sector
    };

    struct Result
    {
        Outcome Status = Outcome::CreateFailed;
        quint64 SectorsWritten = 0;
        quint64 BadSectorCount = 0;        // unreadable sectors stored as zeros in the image
        QList<quint64> BadSectors; // the first MaxListedBadSectors unreadable sectors
        IMAGETRAILER Trailer;      // as written (whenever HasImage)
        QString ErrorText;
        quint64 FailedAtSector = 0; // SourceLost, SourceUnreadable: where the source stopped answering

        bool SourceFailed() const { return Status == Outcome::SourceLost || Status == Outcome::SourceUnreadable; }
        bool HasImage() const
        {
            return Status == Outcome::Complete || Status == Outcome::Aborted || (SourceFailed() && SectorsWritten > 0);
        }
    };

    using Clock = std::function<QDateTime()>;
    using ProgressFn = std::function<void(const Progress &)>;

    // abort is polled between blocks and between the sectors of a failed block.
    explicit ImageCopier(const std::atomic<bool> &abort);

    void SetProgress(ProgressFn progress) { m_progress = std::move(progress); }
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    Result Run(const ImagingRequest &request, ImageFileWriter &writer);

private:
    struct Layout
    {
        quint32 DataBytes;   // bytes of one copied sector
        quint32 RawBytes;    // bytes of one sector on the source
        quint32 DataOffset;  // where the copied bytes lie in a raw sector
    };

    enum class BlockRead { Read, Stopped, SourceLost, SourceUnreadable };

    bool CopyRange(const ImagingRequest &request, ImageFileWriter &writer, Result *result);
    bool ReadRun(const QString &path, quint64 sector, quint64 count, unsigned char *out, quint64 *readWell);
    BlockRead ReadBlock(quint64 sector, quint64 count, unsigned char *out, Result *result);
    bool KeepBeforeFailure(const ImagingRequest &request, ImageFileWriter &writer, Result *result);
    bool Finish(const ImagingRequest &request, ImageFileWriter &writer, Result *result);
    static Outcome WriteFailure(int writerResult);

    const std::atomic<bool> &m_abort;
    ProgressFn m_progress;
    Clock m_clock;
    Layout m_layout{512, 512, 0};
    SectorSource *m_source = nullptr;
    std::vector<unsigned char> m_raw;
    RobustReader m_robust;
    std::atomic<bool> m_endRead{false}; // ends the robust read of a block: a stop, or a full stretch
    bool m_stretchFull = false;         // the block's unreadable stretch reached UnreadableStretchBytes
    quint64 m_blockBad = 0;     // unreadable sectors of the block being read
    quint64 m_stretch = 0;      // unreadable sectors in a row, up to the last one read
    quint64 m_stretchStart = 0; // the first of them
};
