#pragma once

// Helpers of the HFS-family scan tests: volumes built with HfsVolumeBuilder
// and planted with the fixture media, served from memory, and a scan run
// through QThreadScanVolume into a result model wired as the results window
// wires it.

#include "tests/scan/ScanTestSupport.h"

#include "HfsBTreeWriter.h"
#include "HfsVolumeBuilder.h"
#include "device/ScopedSectorSource.h"
#include "device/VOLUMEINFO.h"
#include "fs/hfs/QThreadScanVolume.h"
#include "platform/fake/FakeSectorSource.h"
#include "scan/ScanSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <memory>

namespace scantest {

// The photos of the fixture media that today's recognisers size, with the
// folder each is filed in.
struct PlantedMedia
{
    QString file;
    QString folder;
};
inline QList<PlantedMedia> PhotoMedia()
{
    return {{"photo_exif.jpg", "JPEG"},  {"photo_jfif_exif.jpg", "JPEG"}, {"photo_plain.jpg", "JPEG"},
            {"picture.png", "PNG"},      {"picture_late_text.png", "PNG"}, {"picture.gif", "GIF"},
            {"picture.bmp", "BMP"},      {"picture_le.tif", "TIFF"},       {"picture_be.tif", "TIFF"}};
}

// Big-endian fields patched into a volume.
inline void Put32(QByteArray &b, quint64 at, quint32 v)
{
    HfsBTreeWriter::Put32(b, int(at), v);
}
inline void Put16(QByteArray &b, quint64 at, quint16 v)
{
    HfsBTreeWriter::Put16(b, int(at), v);
}

// A volume whose catalog is cut into 20 one-block pieces: 8 in the volume
// header, 12 in two records of the extents-overflow tree, one record per
// leaf, under an index root that lies in the second piece of the extents file.
inline HfsVolumeBuilder::Options SpilledCatalog(quint32 totalBlocks, quint16 extentsNodeSize)
{
    HfsVolumeBuilder::Options o;
    o.blockSize = 4096;
    o.totalBlocks = totalBlocks;
    o.catalogPieces = 20;
    o.catalogNodes = 20;
    o.extentsNodeSize = extentsNodeSize;
    o.extentsNodes = 4 * 4096 / extentsNodeSize; // four blocks
    o.extentsPieces = 2;
    o.extentsRecordsPerLeaf = 1;
    return o;
}

inline QByteArray MediaBytes(const QString &name)
{
    return fixtureBytes(QStringLiteral("media/") + name);
}

// Plants every photo, each after `gap` free blocks, listed in the catalog.
inline void PlantPhotos(HfsVolumeBuilder &builder, quint32 gap = 1)
{
    for (const PlantedMedia &m : PhotoMedia())
        builder.AddFile(m.file, MediaBytes(m.file), gap);
}

// A volume record of a volume `bytes` long at sector `start` of a device.
inline VOLUMEINFO HfsRecord(const QString &path, quint64 bytes, FsClassCode fsClass = FsClassCode::HfsPlusOrNone,
                            quint64 start = 0, quint64 hfsStart = 0)
{
    VOLUMEINFO v;
    v.SetDevicePath(path);
    v.SetDisplayName(QStringLiteral("Fixture"));
    v.FsClass = fsClass;
    v.StartSector = start;
    v.HfsStartSector = quint32(hfsStart);
    v.SectorCount = bytes / 512;
    v.SectorSize = 512;
    v.SizeBytes = bytes;
    v.ParentNumber = 1;
    v.DeviceNumber = 2;
    return v;
}

inline bool WaitUntil(const std::function<bool()> &done, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// A scan of a volume record through the thread, in the program's session,
// on images served from memory.
struct HfsScanRun
{
    std::shared_ptr<FakeSectorSource> source = std::make_shared<FakeSectorSource>();
    ScopedSectorSource scoped{source};
    ScanSession &session = testsession::Session();
    QThreadScanVolume thread{session};
    QObject gui;
    QStringList events;   // end signals, as they reach the GUI thread
    QString totals;
    bool finished = false;

    HfsScanRun()
    {
        auto note = [this](const char *name) { return [this, name] { events.append(QLatin1String(name)); }; };
        QObject::connect(&thread, &QThreadScanVolume::SetEndingToolBarSetting, &gui, note("SetEndingToolBarSetting"));
        QObject::connect(&thread, &QThreadScanVolume::HideRawFilesWidget, &gui, note("HideRawFilesWidget"));
        QObject::connect(&thread, &QThreadScanVolume::ShowRootDirChild, &gui, note("ShowRootDirChild"));
        QObject::connect(&thread, &QThreadScanVolume::CheckIfNoDataFound, &gui, note("CheckIfNoDataFound"));
        QObject::connect(&thread, &QThreadScanVolume::CompleteProcess, &gui, note("CompleteProcess"));
        QObject::connect(&thread, &QThreadScanVolume::AbortProcess, &gui, note("AbortProcess"));
        QObject::connect(&thread, &QThreadScanVolume::HideRawRecoverWidget, &gui,
                         [this](const QString &t) { totals = t; });
        QObject::connect(&thread, &QThreadScanVolume::FileFoundForPID, &gui, [this](const QString &t) {
            if (t.isEmpty())
                finished = true;
        });
    }

    // Hands the record and the block range to the session, as the results
    // window does, and makes the start request.
    void Start(const VOLUMEINFO &volume, quint64 firstBlock, quint64 endBlock)
    {
        session.SetVolume(std::make_shared<VOLUMEINFO>(volume));
        session.SetRange(firstBlock, endBlock);
        thread.StartScan();
    }

    // Scans the record's whole block range, as the drive window sizes it.
    void Run(const VOLUMEINFO &volume)
    {
        const quint32 spb = QThreadScanVolume::GetSectorsPerBlock(volume);
        Run(volume, 0, volume.SectorCount / spb);
    }
    void Run(const VOLUMEINFO &volume, quint64 firstBlock, quint64 endBlock)
    {
        finished = false;
        events.clear();
        Start(volume, firstBlock, endBlock);
        EXPECT_TRUE(WaitUntil([this] { return finished; }));
        thread.wait();
    }
};

// The find of each planted photo is its file, byte for byte, in its type's folder.
inline void ExpectPhotosFound(const QHash<qint64, Find> &finds, const QByteArray &image, quint64 volumeOffset,
                              const HfsVolumeBuilder &builder)
{
    const quint64 blockBytes = builder.options().blockSize;
    int planted = 0;
    const QList<PlantedMedia> photos = PhotoMedia();
    for (const HfsVolumeBuilder::File &f : builder.Files()) {
        const auto m = std::find_if(photos.begin(), photos.end(),
                                    [&](const PlantedMedia &p) { return f.data == MediaBytes(p.file); });
        if (m == photos.end())
            continue;
        ++planted;
        const qint64 sector = qint64((volumeOffset + f.firstBlock * blockBytes) / 512);
        ASSERT_TRUE(finds.contains(sector)) << qPrintable(f.name) << " at sector " << sector;
        const Find &find = finds[sector];
        EXPECT_EQ(find.Folder, m->folder) << qPrintable(f.name);
        EXPECT_EQ(find.Record.Location, quint64(sector)) << qPrintable(f.name);
        ASSERT_EQ(find.Size, quint64(f.data.size())) << qPrintable(f.name);
        EXPECT_EQ(image.mid(sector * 512, qsizetype(find.Size)), f.data) << qPrintable(f.name);
    }
    EXPECT_GT(planted, 0);
}

} // namespace scantest
