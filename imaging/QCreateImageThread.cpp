/*
 * Runs one disk copy at a time on a worker thread and reports it through signals. StartImaging
 * stores the request under the mutex and starts the thread; run takes its own copy, lets
 * ImageCopier drive the writer, and passes progress on through ReportProgress. Afterwards it
 * enters a kept image in the device list, stores the result, and clears the stop and busy flags.
 * The signal for the ending comes after all that, so a receiver can already read LastResult and
 * LastEnding.
 */
#include "imaging/QCreateImageThread.h"

#include "device/DeviceList.h"
#include "imaging/ImageFileWriter.h"
#include "imaging/ImageTrailerBuilder.h"

#include <QMutexLocker>

namespace {
constexpr qint64 kTextIntervalMs = 100;
constexpr quint64 kSectorsPerMegabyte = 2048;
} // namespace

QCreateImageThread::QCreateImageThread(std::atomic<bool> &abort, std::atomic<bool> &busy, DeviceList &devices,
                                       QObject *parent)
    : QThread(parent),
      m_abort(abort),
      m_busy(busy),
      m_devices(devices),
      m_writerFactory([] { return std::make_unique<ImageFileWriter>(); })
{
}

QCreateImageThread::~QCreateImageThread()
{
    // A copy in progress ends at its next block once stopped.
    if (isRunning()) {
        // The run uses this object's members, so the thread must have ended before they are
        // destroyed.
        m_abort = true;
        wait();
    }
}

bool QCreateImageThread::StartImaging(const ImagingRequest &request)
{
    if (isRunning())
        return false;
    {
        QMutexLocker lock(&m_mutex);
        m_request = request;
    }
    // Set before start, so the program already counts as busy while the new thread waits to be
    // scheduled; run clears it.
    m_busy = true;
    start(QThread::LowPriority);
    return true;
}

void QCreateImageThread::SetWriterFactory(std::function<std::unique_ptr<ImageFileWriter>()> factory)
{
    QMutexLocker lock(&m_mutex);
    m_writerFactory = std::move(factory);
}

ImageCopier::Result QCreateImageThread::LastResult() const
{
    QMutexLocker lock(&m_mutex);
    return m_result;
}

QCreateImageThread::Ending QCreateImageThread::LastEnding() const
{
    QMutexLocker lock(&m_mutex);
    return m_ending;
}

QString QCreateImageThread::ReadingText(quint64 sector, quint64 end, bool last)
{
    return QStringLiteral("Reading Sector  %1%2%3").arg(sector).arg(last ? QStringLiteral("  of  ")
                                                                        : QStringLiteral(" of  ")).arg(end);
}

QString QCreateImageThread::ProcessedText(quint64 sector, quint64 end)
{
    // Whole megabytes, rounded down: sector 5000 of 10000 gives "Processed 2 MB of 4MB".
    return QStringLiteral("Processed %1 MB of %2MB").arg(sector / kSectorsPerMegabyte).arg(end / kSectorsPerMegabyte);
}

void QCreateImageThread::run()
{
    ImagingRequest request;
    std::unique_ptr<ImageFileWriter> writer;
    {
        QMutexLocker lock(&m_mutex);
        request = m_request;
        // The factory is called with the mutex held, so it must not call SetWriterFactory,
        // LastResult or LastEnding: they lock the same non-recursive mutex and would hang.
        writer = m_writerFactory();
    }
    m_busy = true;
    // -1 differs from step 0, so a first report at step 0 still sends a bar value.
    m_lastStep = -1;
    const quint64 count = request.SectorCount();
    emit MaximumCreateImageProgress();
    emit CreateImageProgressValue(0);
    // Sectors per progress step, rounded up so that a remainder is covered. The signal carries it
    // divided by 2048, so a step of fewer than 2048 sectors is sent as 0.
    const quint64 chunk = (count + ImageCopier::ProgressSteps - 1) / ImageCopier::ProgressSteps;
    emit CreateImageDisplayLable(request.Source.DisplayName, request.StartSector, request.EndSector,
                                 uint(chunk / 2048));

    ImageCopier copier(m_abort);
    // The callback holds request by reference; request is declared before copier and so outlives
    // it.
    copier.SetProgress([&](const ImageCopier::Progress &p) { ReportProgress(p, request.EndSector); });
    m_textClock.start();
    const ImageCopier::Result result = copier.Run(request, *writer);

    // A status other than Complete or Aborted counts as failed, even when the part already copied
    // is kept and entered below.
    Ending ending = Ending::Failed;
    if (result.Status == ImageCopier::Outcome::Complete)
        ending = Ending::Success;
    else if (result.Status == ImageCopier::Outcome::Aborted)
        ending = Ending::Aborted;
    if (ending == Ending::Success)
        emit CreateImageProgressValue(ImageCopier::ProgressSteps - 1);
    if (result.HasImage())
        EnterImage(result, request.ImagePath);
    {
        QMutexLocker lock(&m_mutex);
        m_result = result;
        m_ending = ending;
    }
    // StartImaging does not reset the shared stop flag, so one left set here would carry over into
    // the next run.
    m_abort = false;
    m_busy = false;
    switch (ending) {
    case Ending::Success:
        emit toolBarOptionsForCreateImage_OnSuccess();
        break;
    case Ending::Aborted:
        emit toolBarOptionsForCreateImage_OnAbort();
        break;
    case Ending::Failed:
        emit CreateImageFailed(FailureText(result));
        if (result.Status == ImageCopier::Outcome::NoSpace)
            emit DiskSpaceFullWarning();
        break;
    }
}

void QCreateImageThread::ReportProgress(const ImageCopier::Progress &p, quint64 end)
{
    const bool last = p.SectorsDone == p.SectorCount;
    // Text goes out on a new step, at the last sector, or once 100 ms have passed. This keeps a
    // fast copy from flooding the receiver's event queue, yet the closing text is still sent.
    if (p.Step != m_lastStep || last || m_textClock.elapsed() >= kTextIntervalMs) {
        m_textClock.restart();
        emit CreateImageSectorRead(ReadingText(p.NextSector, end, last), ProcessedText(p.NextSector, end));
    }
    // From here on just a change of step counts, so further blocks within one step send no bar
    // value.
    if (p.Step == m_lastStep)
        return;
    m_lastStep = p.Step;
    if (p.BlockFailed)
        emit CreateBadImageProgressValue(uint(p.Step));
    emit CreateImageProgressValue(qulonglong(p.Step));
}

// The image joins the device list (replacing an earlier record of the same
// file) when it holds sectors.
void QCreateImageThread::EnterImage(const ImageCopier::Result &result, const QString &path)
{
    if (result.SectorsWritten == 0 || result.Trailer.ImageType == quint32(MediaKindCode::None))
        return;
    // An earlier record matches by its exact path text and must itself be an image. It goes before
    // the new one is appended, so the list does not show the file twice.
    for (const VolumeRef &r : m_devices.Records())
        if (r->DevicePath == path && r->IsImage())
            m_devices.Remove(r->DeviceNumber);
    m_devices.Append(ImageTrailerBuilder::RecordFor(result.Trailer, path));
    emit ShowImageTree();
}

QString QCreateImageThread::UnreadableText(quint64 count)
{
    if (count == 0)
        return QString();
    return count == 1 ? tr("1 sector could not be read and is stored as zeros.")
                      : tr("%1 sectors could not be read and are stored as zeros.").arg(count);
}

QString QCreateImageThread::FailureText(const ImageCopier::Result &result)
{
    // The tail serves the two source failures, where copied sectors may be kept; the other cases
    // word their own outcome.
    const QString kept = result.HasImage()
                             ? tr("The %1 sectors copied before it were kept in the image.").arg(result.SectorsWritten)
                             : tr("Nothing was copied.");
    const QString unreadable = UnreadableText(result.BadSectorCount);
    const QString tail = QLatin1Char(' ') + kept + (unreadable.isEmpty() ? QString() : QLatin1Char(' ') + unreadable);
    switch (result.Status) {
    case ImageCopier::Outcome::SourceLost:
        return tr("The disk went away at sector %1.").arg(result.FailedAtSector) + tail;
    case ImageCopier::Outcome::SourceUnreadable:
        // Shifting right by 20 bits turns bytes into whole megabytes of 1048576 bytes.
        return tr("The disk could not be read from sector %1 on (%2 MB in a row), so the copy was ended.")
                   .arg(result.FailedAtSector)
                   .arg(ImageCopier::UnreadableStretchBytes >> 20)
               + tail;
    case ImageCopier::Outcome::NoSpace:
        return tr("The destination is full. The partial image was removed.");
    case ImageCopier::Outcome::Exists:
        return tr("A file of that name already exists. Nothing was written.");
    case ImageCopier::Outcome::CreateFailed:
        return tr("The image file could not be created.") + QLatin1Char(' ') + result.ErrorText;
    default:
        return tr("The image file could not be written. The partial image was removed.") + QLatin1Char(' ')
               + result.ErrorText;
    }
}
