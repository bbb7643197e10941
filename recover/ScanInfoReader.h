#pragma once

#include "device/VOLUMEINFO.h"
#include "formats/tagNTDIR.h"
#include "recover/ScanInfoSummary.h"
#include "scan/ScanReaderState.h"

#include <QFile>
#include <QString>

#include <memory>

// Reads a scan-information file front to back through one buffered file:
// the head (header, source record, state block, entry count) on Open, then
// one entry per Next. Every length and count is bounded by its field and by
// the bytes left in the file; a file that ends inside a field or holds a
// field that cannot be is reported damaged, never as an empty scan.
// Only regular files are opened (read-only, non-blocking: a FIFO or a device
// node named in the settings cannot hang the caller).
class ScanInfoReader
{
public:
    enum class Step { Entry, End, Damaged };

    ScanInfoReader();
    ~ScanInfoReader();
    ScanInfoReader(const ScanInfoReader &) = delete;
    ScanInfoReader &operator=(const ScanInfoReader &) = delete;

    // Reads the head. The summary tells how it went (Summary().State).
    bool Open(const QString &path);
    const ScanInfoSummary &Summary() const { return m_summary; }
    const ScanReaderState &State() const { return m_state; }
    bool FileSystemForm() const { return m_fileSystemForm; }

    // The next entry, with its name and text: Entry; End after the last one
    // (the stored count, or the end of the file on an entry boundary);
    // Damaged when the file ends inside an entry or a length is not allowed
    // (Error() says which).
    Step Next(tagNTDIR *record);
    quint32 EntriesRead() const { return m_read; }
    QString Error() const { return m_summary.Error; }

    // The summary of a file (its head only).
    static ScanInfoSummary ReadSummary(const QString &path);

private:
    bool ReadExact(void *buffer, qint64 bytes);
    bool ReadU32(quint32 *value);
    bool ReadState();
    bool ReadFatState();
    bool ReadExFatState();
    bool ReadNtfsState();
    bool ReadTable(quint64 bytes, QByteArray *out);
    bool Fail(ScanInfoSummary::Status status, const QString &error);
    bool Open(const QString &path, bool skipTables);

    ScanInfoSummary m_summary;
    ScanReaderState m_state;
    std::unique_ptr<QFile> m_file;
    qint64 m_fileBytes = 0;      // the file's size when it was opened
    bool m_fileSystemForm = false;
    bool m_skipTables = false;   // a summary steps over the tables instead of reading them
    quint32 m_read = 0;
};
