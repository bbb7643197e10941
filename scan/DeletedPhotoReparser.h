#pragma once

#include "scan/ScanSessionParts.h"

#include <QMutex>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

struct tagNTDIR;
class RawFileSys;

// The result model's way back to the recognisers: finds the embedded
// previews of a deleted photo a file-system reader filed, by running the
// signature dispatcher in preview mode on the file's first sector.
//
// A walk files thousands of deleted photos: one reparser serves them all,
// with one signature index and one small read-ahead over the device for the
// whole scan (neighbouring files share its blocks, and its byte searches
// remember what they have looked at); each file's walk starts afresh, as
// ReparseOnce's does. A new scan, another device or sector size builds them
// again. Thread-safe.
class DeletedPhotoReparser
{
public:
    // Re-parses with the session's scan header list; a session whose model
    // holds a loaded scan information not saved yet re-parses nothing.
    explicit DeletedPhotoReparser(const ScanSessionParts &session);
    ~DeletedPhotoReparser();
    DeletedPhotoReparser(const DeletedPhotoReparser &) = delete;
    DeletedPhotoReparser &operator=(const DeletedPhotoReparser &) = delete;

    // Fills the four preview fields of previews; false when the file is not
    // recognised, cannot be read, or while a loaded scan information is not
    // saved yet (its previews come from the file). `scan` is the model's
    // count of scans (ResultModel::PhotoReparser).
    bool Reparse(const QString &devicePath, quint64 sector, quint64 scan, tagNTDIR *previews);
    // Forgets the index and the read-ahead (their memory) until the next call.
    void Release();

    // The same for one file on its own (a new index and read-ahead).
    static bool ReparseOnce(const ScanSessionParts &session, const QString &devicePath, quint64 sector,
                            tagNTDIR *previews);

private:
    static quint32 UnitBytes(const ScanSessionParts &session, const tagNTDIR *previews);
    static bool ReadFirstUnit(const ScanSessionParts &session, const QString &devicePath, quint64 sector,
                              const tagNTDIR *previews, std::vector<unsigned char> *unit);

    const ScanSessionParts m_session;
    QMutex m_mutex;
    std::unique_ptr<RawFileSys> m_scanner;
    QString m_path;
    quint32 m_unitBytes = 0;
    quint64 m_scan = 0;
    std::vector<unsigned char> m_unit; // the file's first unit
};
