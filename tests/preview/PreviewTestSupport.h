#pragma once

// Shared by the preview tests: an engine over a private folder of the test,
// records of the finds of the raw media image, scans of fixture volumes
// through a scan session, and a comparison of pictures pixel by pixel.

#include "../fs/FsTestSupport.h"

#include "formats/tagNTDIR.h"
#include "platform/linux/LibRawDecoder.h"
#include "platform/linux/LinuxDestinationFs.h"
#include "preview/PreviewEngine.h"
#include "results/model/TREEITEM.h"
#include "scan/FoundFileSource.h"
#include "scan/ScanSession.h"
#include "scan/VolumeScanner.h"

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace previewtest {

struct EngineFixture
{
    QTemporaryDir Parent;
    LinuxDestinationFs Fs;
    std::atomic<bool> Stop{false};
    std::unique_ptr<PreviewEngine> Engine;

    explicit EngineFixture(std::shared_ptr<const CameraRawDecoder> raw = std::make_shared<LibRawDecoder>())
        : Engine(std::make_unique<PreviewEngine>(Fs, Parent.path(), std::move(raw)))
    {
    }
    // Finds that are runs of 512-byte sectors of an image file.
    void SetRawSource(const QString &image)
    {
        PreviewSource source;
        source.DevicePath = image;
        source.SectorBytes = 512;
        source.Stop = &Stop;
        Engine->SetSource(source);
    }
};

// The find a signature scan makes of a placed file: its sectors, its size,
// and its whole self as its picture.
inline tagNTDIR RunRecord(const FixturePlacement &p, qint64 id)
{
    tagNTDIR r;
    r.Flags = EntryFlags::File;
    r.Id = id;
    r.Location = quint64(p.offset) / 512;
    r.Size = quint64(p.size);
    r.Preview1Length = quint32(p.size);
    r.Name = QStringLiteral("Find") + QString::number(id) + QLatin1Char('.') + QFileInfo(p.source).suffix().toUpper();
    return r;
}

inline bool SamePixels(const QImage &a, const QImage &b)
{
    if (a.isNull() || b.isNull()) {
        ADD_FAILURE() << "null picture: " << a.isNull() << " " << b.isNull();
        return false;
    }
    if (a.size() != b.size()) {
        ADD_FAILURE() << "sizes differ: " << a.width() << "x" << a.height() << " and " << b.width() << "x"
                      << b.height();
        return false;
    }
    return a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

// A fixture volume scanned by its reader through a scan session.
class ScannedVolume
{
public:
    ScannedVolume(const QString &path, FsClassCode fileSystem, quint32 sectorBytes)
        : m_fileSystem(fileSystem)
        , m_volume(std::make_shared<VOLUMEINFO>())
    {
        m_volume->FsClass = fileSystem;
        m_volume->SetDevicePath(path);
        m_volume->SectorSize = sectorBytes;
        m_volume->MediaKind = MediaKindCode::ImageFixedDisk;
        m_sectors = quint64(QFileInfo(path).size()) / sectorBytes;
    }

    bool Run()
    {
        for (const USERHEADER &h : fstest::ScanList())
            m_session.Store().CheckedHeaderList << std::make_shared<USERHEADER>(h);
        m_session.SetVolume(m_volume);
        m_session.Model().ResetForScan();
        m_session.SetRange(0, m_sectors);
        VolumeScanner *scanner = m_session.VolumeScannerFor(m_fileSystem);
        if (!scanner)
            return false;
        scanner->StartScan();
        return scanner->wait(120000);
    }

    std::optional<tagNTDIR> ByName(const QString &name)
    {
        QMutexLocker lock(&m_session.Store().ModelMutex);
        for (TREEITEM *item : std::as_const(m_session.Store().ItemHash))
            if (item->Record->IsFile() && item->Record->Name == name)
                return *item->Record;
        return std::nullopt;
    }

    PreviewSource Source()
    {
        return PreviewSource::FromVolume(*m_volume, false, m_session.FilesOf(m_fileSystem),
                                         &m_session.AbortRequested());
    }

    ScanSession &Session() { return m_session; }

private:
    FsClassCode m_fileSystem;
    VolumeRef m_volume;
    quint64 m_sectors = 0;
    ScanSession m_session;
};

} // namespace previewtest
