// Signature scan of an image file or a block device (read-only) with every
// enabled built-in file type, as the scan threads run it, into a result
// model.
//   scan_bench IMAGE [--out DIR] [--walk]
// Without --walk the image is scanned raw from end to end. With --walk each
// volume of the image is scanned as "Scan Now" would scan its row: the
// volumes of its partition map, or the whole image as one volume when it has
// none; an HFS Plus, HFSX or HFS volume by allocation block, any other raw.
// Ends with the line
//   scanned B bytes in S s: R MB/s, N files found, M files saved[, V volumes]
// (MB = 10^6 bytes; with --walk B counts the bytes of the volumes scanned).
// With --out every find is saved into DIR (made when it does not exist yet;
// the files go under "Root", with --walk in a numbered folder per volume)
// through the saving thread, as a recover request with everything checked;
// M counts the files written whole, and a line before it gives their bytes
// and the save rate:
//   saved B bytes in S s: R MB/s
// A save that fails is reported on standard error and ends the program with
// exit code 1, after the two lines.

#include "app/HfsBlockSize.h"
#include "app/ImageVolumeWalk.h"
#include "device/ReadDeviceSectors.h"
#include "platform/linux/LinuxPlatform.h"
#include "results/model/ResultModel.h"
#include "recover/SaveEveryFind.h"
#include "scan/GlobalApp.h"
#include "scan/HeaderFile.h"
#include "scan/RawFileSys.h"
#include "scan/ScanSession.h"
#include "scan/VolumeScanner.h"
#include "widgets/AppServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

namespace {

// Bytes of the image file or device at path, found through the program's
// read gate (which opens nothing for writing): the first sector past the end
// reads as nothing. -1 when the path cannot be read.
qint64 SourceBytes(const QString &path)
{
    char sector[512];
    if (QFileInfo(path).isDir() || ReadDeviceSectors(path, 0, sector, sizeof sector) < 0)
        return -1;
    // An unreadable sector (-1) lies inside the device as much as a readable one.
    const auto inside = [&](quint64 at) { return ReadDeviceSectors(path, at, sector, sizeof sector) != 0; };
    quint64 outside = 1;
    while (inside(outside) && outside < (quint64(1) << 52))
        outside *= 2;
    quint64 last = outside / 2; // inside (sector 0 when outside is 1)
    while (outside - last > 1) {
        const quint64 middle = last + (outside - last) / 2;
        (inside(middle) ? last : outside) = middle;
    }
    const int tail = ReadDeviceSectors(path, last, sector, sizeof sector);
    return qint64(last * sizeof sector) + qMax(tail, 0);
}

struct Totals
{
    quint64 bytes = 0;     // bytes of the ranges scanned
    double seconds = 0;    // scanning time
    quint32 found = 0;
    quint32 saved = 0;
    quint64 savedBytes = 0;
    double saveSeconds = 0;
    bool saveFailed = false;
    quint64 unreadable = 0;
};

// "Scan Now" on a volume row of an HFS-family volume (any file system but
// FAT, exFAT, NTFS and APFS) runs the block scan, its range in allocation
// blocks as the drive window sizes it.
bool IsHfsRow(const VOLUMEINFO &v)
{
    return v.IsVolume() && v.FsClass != FsClassCode::Fat && v.FsClass != FsClassCode::ExFat
           && v.FsClass != FsClassCode::Ntfs && v.FsClass != FsClassCode::Apfs;
}

// Through the program's session and the worker registered for the volume's
// class, as the results window starts it.
void ScanHfsVolume(const VOLUMEINFO &v)
{
    ScanSession &session = GlobalApp::Instance().Session();
    session.SetVolume(std::make_shared<VOLUMEINFO>(v));
    session.SetRange(0, v.SectorCount / ReadHfsSectorsPerBlock(v));
    if (!session.StartVolumeScan(v.FsClass)) {
        std::fprintf(stderr, "scan_bench: no scanner for the volume's file system\n");
        return;
    }
    session.VolumeScannerFor(v.FsClass)->wait();
}

quint64 ScanRaw(const VOLUMEINFO &v, ResultModel &model)
{
    g_SectorSize = 512;
    RawFileSys scanner;
    scanner.SetShowPreview(false);
    scanner.SetResultModel(&model);
    QObject::connect(&scanner, &RawFileSys::CreateDirTreeRootItem, &model,
                     qOverload<>(&ResultModel::SetDirTreeItem), Qt::DirectConnection);
    QObject::connect(&scanner, &RawFileSys::AddDirToTree, &model, &ResultModel::GetDirRawRecovery,
                     Qt::DirectConnection);
    scanner.StartScan(v.StartSector, v.StartSector + v.SectorCount, v.DevicePath);
    return scanner.UnreadableSectors();
}

void ScanVolume(const VOLUMEINFO &v, quint64 sourceBytes, ResultModel &model, Totals &totals)
{
    model.ResetForScan();
    QElapsedTimer clock;
    clock.start();
    if (IsHfsRow(v))
        ScanHfsVolume(v);
    else
        totals.unreadable += ScanRaw(v, model);
    totals.seconds += double(clock.nsecsElapsed()) / 1e9;
    const quint64 start = qMin(sourceBytes, v.StartSector * 512);
    totals.bytes += qMin(v.SectorCount * 512, sourceBytes - start);
    totals.found += GlobalApp::Instance().FoundFileCount;
}

void SaveFinds(const VOLUMEINFO &v, const QString &outDir, Totals &totals)
{
    if (outDir.isEmpty())
        return;
    const SaveEveryFind::Outcome out = SaveEveryFind::Run(v.DevicePath, outDir, v);
    totals.saved += out.Saved;
    totals.savedBytes += out.Bytes;
    totals.saveSeconds += out.Seconds;
    if (out.Failed)
        std::fprintf(stderr, "scan_bench: the save failed; %u files were written whole\n", out.Saved);
    totals.saveFailed = totals.saveFailed || out.Failed;
}

VOLUMEINFO SourceRecord(const QString &path, quint64 bytes)
{
    VOLUMEINFO disk;
    disk.MediaKind = MediaKindCode::ImageFixedDisk;
    disk.SetDevicePath(path);
    disk.SetDisplayName(QFileInfo(path).fileName());
    disk.SectorSize = 512;
    disk.SizeBytes = bytes;
    disk.SectorCount = (bytes + 511) / 512;
    disk.DeviceNumber = 1;
    return disk;
}

// The volumes of the image as the drive window lists them; the whole image
// as one volume when it holds no partition map (an HFS-family volume when
// it begins with one's header).
QList<VOLUMEINFO> ImageVolumes(const VOLUMEINFO &disk)
{
    QList<VOLUMEINFO> volumes;
    for (const VOLUMEINFO &v : ImageVolumeWalk::Walk(disk))
        if (!v.Hidden && v.SectorCount > 0)
            volumes.append(v);
    if (!volumes.isEmpty())
        return volumes;
    VOLUMEINFO whole = disk;
    char header[2] = {};
    if (ReadDeviceSectors(disk.DevicePath, 2, header, sizeof header) == sizeof header) {
        const QByteArray signature(header, 2);
        if (signature == "H+" || signature == "HX" || signature == "BD") {
            whole.ParentNumber = disk.DeviceNumber;
            whole.FsClass = signature == "BD" ? FsClassCode::Hfs : FsClassCode::HfsPlusOrNone;
        }
    }
    return {whole};
}

int Usage()
{
    std::fprintf(stderr, "usage: scan_bench IMAGE-OR-DEVICE [--out DIR] [--walk]\n");
    return 2;
}

void PrintLines(const Totals &totals, bool save, bool walk, qsizetype volumes)
{
    if (save)
        std::printf("saved %llu bytes in %.3f s: %.1f MB/s\n", (unsigned long long)totals.savedBytes,
                    totals.saveSeconds,
                    totals.saveSeconds > 0 ? double(totals.savedBytes) / 1e6 / totals.saveSeconds : 0.0);
    if (totals.unreadable)
        std::fprintf(stderr, "scan_bench: %llu sectors could not be read\n", (unsigned long long)totals.unreadable);
    std::printf("scanned %llu bytes in %.3f s: %.1f MB/s, %u files found, %u files saved",
                (unsigned long long)totals.bytes, totals.seconds,
                totals.seconds > 0 ? double(totals.bytes) / 1e6 / totals.seconds : 0.0, totals.found, totals.saved);
    if (walk)
        std::printf(", %lld volumes", (long long)volumes);
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    AppServices::Install(LinuxPlatform::Make());
    const QStringList args = qapp.arguments().mid(1);
    if (args.isEmpty() || args.first().startsWith(QLatin1String("--")))
        return Usage();
    const QString image = args.first();
    const qsizetype outAt = args.indexOf(QStringLiteral("--out"));
    if (outAt >= 0 && outAt + 1 >= args.size())
        return Usage();
    const bool walk = args.contains(QStringLiteral("--walk"));
    const QString outDir = outAt >= 0 ? args.at(outAt + 1) : QString();
    if (!outDir.isEmpty() && !QDir().mkpath(outDir)) {
        std::fprintf(stderr, "scan_bench: %s is not a folder and cannot be made\n", qPrintable(outDir));
        return 1;
    }

    g_SectorSize = 512;
    const qint64 sourceBytes = SourceBytes(image);
    if (sourceBytes < 0) {
        std::fprintf(stderr, "scan_bench: %s cannot be read\n", qPrintable(image));
        return 1;
    }
    GlobalApp &app = GlobalApp::Instance();
    // The build and install trees keep the header file in share/<application>/
    // beside bin/ and bench/.
    const QString headerFile = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/")
        + QStringLiteral(PHOTO_APP_NAME) + QStringLiteral("/HeaderFile.cfg");
    app.HeaderFilePath = QFileInfo(headerFile).absoluteFilePath();
    if (!HeaderFile::LoadLists(app, app.HeaderFilePath, QString()) || app.CheckedHeaderList.isEmpty()) {
        std::fprintf(stderr, "scan_bench: no header records in %s\n", qPrintable(app.HeaderFilePath));
        return 1;
    }
    const VOLUMEINFO source = SourceRecord(image, quint64(sourceBytes));
    const QList<VOLUMEINFO> volumes = walk ? ImageVolumes(source) : QList<VOLUMEINFO>{source};

    ResultModel model(app.Store());
    Totals totals;
    for (qsizetype i = 0; i < volumes.size(); ++i) {
        ScanVolume(volumes[i], source.SizeBytes, model, totals);
        QString dest = outDir;
        if (walk && !outDir.isEmpty()) {
            dest = QDir(outDir).filePath(QString::number(i + 1));
            QDir().mkpath(dest);
        }
        SaveFinds(volumes[i], dest, totals);
        model.ClearResultModel();
    }
    PrintLines(totals, !outDir.isEmpty(), walk, volumes.size());
    return totals.saveFailed ? 1 : 0;
}
