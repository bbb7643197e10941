// Images a file or device the way "Create Image" does and copies it with
// dd bs=1M to the same destination folder in the same run, then compares the
// two times (both end with the data flushed to the disk).
//
//   imaging_bench SOURCE DESTDIR [--no-dd]
//
// Prints one line: "imaged B bytes in S s (R MB/s); dd bs=1M took D s: ratio X".
// With --no-dd it only images (for timing it against dd from outside, run by
// run) and prints "imaged B bytes in S s (R MB/s)".

#include "device/ReadDeviceSectors.h"
#include "imaging/ImageCopier.h"
#include "imaging/ImageFileWriter.h"
#include "platform/linux/LinuxPlatform.h"
#include "widgets/AppServices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <atomic>
#include <cstdio>
#include <functional>

namespace {

double SecondsOf(const std::function<bool()> &work, bool *ok)
{
    QElapsedTimer clock;
    clock.start();
    *ok = work();
    return double(clock.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    const QStringList args = qapp.arguments();
    const bool withDd = !(args.size() == 4 && args.at(3) == QLatin1String("--no-dd"));
    if (args.size() != 3 && withDd) {
        std::fprintf(stderr, "usage: imaging_bench SOURCE DESTDIR [--no-dd]\n");
        return 2;
    }
    const QString source = args.at(1);
    const QString destDir = args.at(2);
    AppServices::Install(LinuxPlatform::Make());
    const quint64 bytes = quint64(QFileInfo(source).size());
    if (bytes == 0) {
        std::fprintf(stderr, "imaging_bench: %s is empty or not a file\n", qPrintable(source));
        return 1;
    }

    ImagingRequest request;
    request.Source.MediaKind = MediaKindCode::BlockStorage;
    request.Source.SetDevicePath(source);
    request.Source.SectorSize = 512;
    request.ImagePath = destDir + QStringLiteral("/imaging_bench.dmg");
    request.EndSector = bytes / 512;
    request.ReplaceExisting = true;
    const QString ddOut = destDir + QStringLiteral("/imaging_bench.dd");

    std::atomic<bool> abort{false};
    bool imaged = false, copied = false;
    const double imaging = SecondsOf(
        [&] {
            ImageCopier copier(abort);
            ImageFileWriter writer;
            return copier.Run(request, writer).Status == ImageCopier::Outcome::Complete;
        },
        &imaged);
    if (!withDd) {
        QFile::remove(request.ImagePath);
        if (!imaged) {
            std::fprintf(stderr, "imaging_bench: imaging failed\n");
            return 1;
        }
        std::printf("imaged %llu bytes in %.2f s (%.0f MB/s)\n", static_cast<unsigned long long>(bytes), imaging,
                    double(bytes) / 1e6 / imaging);
        return 0;
    }
    const double dd = SecondsOf(
        [&] {
            return QProcess::execute(QStringLiteral("dd"),
                                     {QStringLiteral("if=") + source, QStringLiteral("of=") + ddOut,
                                      QStringLiteral("bs=1M"), QStringLiteral("conv=fsync"),
                                      QStringLiteral("status=none")})
                   == 0;
        },
        &copied);
    QFile::remove(request.ImagePath);
    QFile::remove(ddOut);
    if (!imaged || !copied) {
        std::fprintf(stderr, "imaging_bench: %s failed\n", imaged ? "dd" : "imaging");
        return 1;
    }
    std::printf("imaged %llu bytes in %.2f s (%.0f MB/s); dd bs=1M took %.2f s: ratio %.2f\n",
                static_cast<unsigned long long>(bytes), imaging, double(bytes) / 1e6 / imaging, dd, imaging / dd);
    return 0;
}
