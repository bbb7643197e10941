#pragma once

#include "imaging/ImageCopier.h"
#include "imaging/ImagingRequest.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class DeviceList;
class ImageFileWriter;

// The worker that makes one disk image at a time (ImageCopier) on its own
// thread and tells the progress window through queued signals. A request is
// handed over under a short lock that the run never holds, so the GUI never
// waits for a copy; a stop is the shared atomic stop flag. A finished or
// stopped image that holds sectors is entered into the device list, and so
// is the part copied before a source went away or stopped answering (the run
// still ends as failed); any other failure leaves neither a file nor a
// record.
class QCreateImageThread : public QThread
{
    Q_OBJECT

public:
    enum class Ending { Success, Aborted, Failed };

    // abort: the program's stop flag; busy: set while a run works;
    // devices: where finished images are entered.
    QCreateImageThread(std::atomic<bool> &abort, std::atomic<bool> &busy, DeviceList &devices,
                       QObject *parent = nullptr);
    ~QCreateImageThread() override;

    // Starts a run at low priority. False (and nothing starts) while a run
    // is still going.
    bool StartImaging(const ImagingRequest &request);

    // Tests: make the image writer (the real file writer by default).
    void SetWriterFactory(std::function<std::unique_ptr<ImageFileWriter>()> factory);

    // The last run's result; read after its end signal.
    ImageCopier::Result LastResult() const;
    Ending LastEnding() const;

    // "Reading Sector  <cur> of  <end>" and "Processed <n> MB of <m>MB".
    static QString ReadingText(quint64 sector, quint64 end, bool last);
    static QString ProcessedText(quint64 sector, quint64 end);
    // What the user is told of the sectors stored as zeros; empty for none.
    static QString UnreadableText(quint64 count);

signals:
    void MaximumCreateImageProgress();
    // name, first sector, end sector, sectors per progress step / 2048.
    void CreateImageDisplayLable(const QString &name, quint64 start, quint64 end, uint chunk);
    void CreateImageProgressValue(qulonglong step);
    void CreateImageSectorRead(const QString &reading, const QString &processed);
    void CreateBadImageProgressValue(uint step);
    void ShowImageTree();
    void toolBarOptionsForCreateImage_OnSuccess();
    void toolBarOptionsForCreateImage_OnAbort();
    // The image could not be made; text tells why. The file is removed.
    void CreateImageFailed(const QString &text);
    void DiskSpaceFullWarning();

protected:
    void run() override;

private:
    void ReportProgress(const ImageCopier::Progress &progress, quint64 end);
    void EnterImage(const ImageCopier::Result &result, const QString &path);
    static QString FailureText(const ImageCopier::Result &result);

    std::atomic<bool> &m_abort;
    std::atomic<bool> &m_busy;
    DeviceList &m_devices;
    mutable QMutex m_mutex; // guards the request, the result and the factory; never held during a copy
    ImagingRequest m_request;
    ImageCopier::Result m_result;
    Ending m_ending = Ending::Success;
    std::function<std::unique_ptr<ImageFileWriter>()> m_writerFactory;
    int m_lastStep = -1;
    QElapsedTimer m_textClock;
};
