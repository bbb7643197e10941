// Raw signature scan of an image file with every enabled built-in file type,
// as the raw scan thread runs it, into a result model.
//   scan_bench IMAGE [--out DIR]
// Ends with the line
//   scanned B bytes in S s: R MB/s, N files found, M files saved
// (MB = 10^6 bytes). With --out every find is saved into DIR (under "Root")
// through the saving thread, as a recover request with everything checked;
// M counts the files written whole, and a second line gives the save rate:
//   saved B bytes in S s: R MB/s

#include "scan/GlobalApp.h"
#include "device/ReadDeviceSectors.h"
#include "platform/linux/LinuxPlatform.h"
#include "widgets/AppServices.h"
#include "results/model/ResultModel.h"
#include "scan/HeaderFile.h"
#include "scan/RawFileSys.h"
#include "recover/SaveEveryFind.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    AppServices::Install(LinuxPlatform::Make());
    const QStringList args = qapp.arguments().mid(1);
    if (args.isEmpty() || args.first().startsWith(QLatin1String("--"))) {
        std::fprintf(stderr, "usage: scan_bench IMAGE [--out DIR]\n");
        return 2;
    }
    const QString image = args.first();
    const qsizetype outAt = args.indexOf(QStringLiteral("--out"));
    if (outAt >= 0 && outAt + 1 >= args.size()) {
        std::fprintf(stderr, "usage: scan_bench IMAGE [--out DIR]\n");
        return 2;
    }
    const QString outDir = outAt >= 0 ? args.at(outAt + 1) : QString();
    if (!outDir.isEmpty() && !QFileInfo(outDir).isDir()) {
        std::fprintf(stderr, "scan_bench: %s is not a folder\n", qPrintable(outDir));
        return 1;
    }

    const QFileInfo info(image);
    if (!info.isFile()) {
        std::fprintf(stderr, "scan_bench: %s is not a file\n", qPrintable(image));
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
    g_SectorSize = 512;
    const quint64 bytes = quint64(info.size());
    const quint64 sectors = (bytes + 511) / 512;

    ResultModel model(app.Store());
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
    if (!outDir.isEmpty()) {
        VOLUMEINFO volume;
        volume.MediaKind = MediaKindCode::ImageFixedDisk;
        volume.SetDevicePath(image);
        volume.SectorSize = 512;
        volume.SizeBytes = bytes;
        volume.SectorCount = sectors;
        const SaveEveryFind::Outcome out = SaveEveryFind::Run(image, outDir, volume);
        saved = out.Saved;
        if (out.Failed)
            std::fprintf(stderr, "scan_bench: the destination failed; the save stopped\n");
        std::printf("saved %llu bytes in %.3f s: %.1f MB/s\n", (unsigned long long)out.Bytes, out.Seconds,
                    out.Seconds > 0 ? double(out.Bytes) / 1e6 / out.Seconds : 0.0);
    }
    if (scanner.UnreadableSectors())
        std::fprintf(stderr, "scan_bench: %llu sectors could not be read\n",
                     (unsigned long long)scanner.UnreadableSectors());
    std::printf("scanned %llu bytes in %.3f s: %.1f MB/s, %u files found, %u files saved\n",
                (unsigned long long)bytes, seconds, seconds > 0 ? double(bytes) / 1e6 / seconds : 0.0, found,
                saved);
    return 0;
}
