// Raw signature scan of an image file or a block device (read-only) with
// every enabled built-in file type, as the raw scan thread runs it, into a
// result model.
//   scan_bench IMAGE [--out DIR]
// Ends with the line
//   scanned B bytes in S s: R MB/s, N files found, M files saved
// (MB = 10^6 bytes). With --out every find is saved into DIR (made when it
// does not exist yet; the files go under "Root") through the saving thread,
// as a recover request with everything checked; M counts the files written
// whole, and a line before it gives their bytes and the save rate:
//   saved B bytes in S s: R MB/s
// A save that fails is reported on standard error and ends the program with
// exit code 1, after the two lines.

#include "device/GlobalApp.h"
#include "device/ReadDeviceSectors.h"
#include "results/model/ResultModel.h"
#include "scan/HeaderFile.h"
#include "scan/RawFileSys.h"
#include "results/window/saving/SaveEveryFind.h"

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    const QStringList args = qapp.arguments().mid(1);
    if (args.isEmpty() || args.first().startsWith(QLatin1String("--"))) {
        std::fprintf(stderr, "usage: scan_bench IMAGE-OR-DEVICE [--out DIR]\n");
        return 2;
    }
    const QString image = args.first();
    const qsizetype outAt = args.indexOf(QStringLiteral("--out"));
    if (outAt >= 0 && outAt + 1 >= args.size()) {
        std::fprintf(stderr, "usage: scan_bench IMAGE-OR-DEVICE [--out DIR]\n");
        return 2;
    }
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
    const quint64 bytes = quint64(sourceBytes);
    const quint64 sectors = (bytes + 511) / 512;

    ResultModel model(app);
    model.ResetForScan();
    RawFileSys scanner;
    scanner.SetShowPreview(false);
    scanner.SetResultModel(&model);
    QObject::connect(&scanner, &RawFileSys::CreateDirTreeRootItem, &model,
                     qOverload<>(&ResultModel::SetDirTreeItem), Qt::DirectConnection);
    QObject::connect(&scanner, &RawFileSys::AddDirToTree, &model, &ResultModel::GetDirRawRecovery,
                     Qt::DirectConnection);

    QElapsedTimer clock;
    clock.start();
    scanner.StartScan(0, sectors, image);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;

    const quint32 found = app.FoundFileCount;
    quint32 saved = 0;
    bool saveFailed = false;
    if (!outDir.isEmpty()) {
        VOLUMEINFO volume;
        volume.MediaKind = MediaKindCode::ImageFixedDisk;
        volume.SetDevicePath(image);
        volume.SectorSize = 512;
        volume.SizeBytes = bytes;
        volume.SectorCount = sectors;
        const SaveEveryFind::Outcome out = SaveEveryFind::Run(image, outDir, volume);
        saved = out.Saved;
        saveFailed = out.Failed;
        if (out.Failed)
            std::fprintf(stderr, "scan_bench: the save failed; %u files were written whole\n", out.Saved);
        std::printf("saved %llu bytes in %.3f s: %.1f MB/s\n", (unsigned long long)out.Bytes, out.Seconds,
                    out.Seconds > 0 ? double(out.Bytes) / 1e6 / out.Seconds : 0.0);
    }
    if (scanner.UnreadableSectors())
        std::fprintf(stderr, "scan_bench: %llu sectors could not be read\n",
                     (unsigned long long)scanner.UnreadableSectors());
    std::printf("scanned %llu bytes in %.3f s: %.1f MB/s, %u files found, %u files saved\n",
                (unsigned long long)bytes, seconds, seconds > 0 ? double(bytes) / 1e6 / seconds : 0.0, found,
                saved);
    return saveFailed ? 1 : 0;
}
