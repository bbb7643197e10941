// Images a file or device the way "Create Image" does and copies it with
// dd bs=1M to the same destination folder in the same run, then compares the
// two times (both end with the data flushed to the disk).
//
//   imaging_bench SOURCE DESTDIR [--no-dd] [--keep]
//
// Prints one line: "imaged B bytes in S s (R MB/s); dd bs=1M took D s: ratio X".
// With --no-dd it only images (for timing it against dd from outside, run by
// run) and prints "imaged B bytes in S s (R MB/s)".
//
// A disk (a block device: a card in its reader, a loop device) is imaged
// whole, its size and sector size as the drive window's listing gives them
// (the system's disk listing through the platform layer; a partition is not
// such a disk and is refused); an image file is imaged whole, its size the
// file's. The image is made as DESTDIR/imaging_bench.dmg and removed at the
// end; --keep keeps it (the copied sectors, then the image trailer).
// The sectors that could not be read (stored as zeros in the image) are
// counted on standard error before the last line, in 512-byte sectors:
//   imaging_bench: N sectors could not be read
// A source that stops responding while it is imaged gets the line
//   imaging_bench: SOURCE: the source stopped responding
// on standard error, and the program ends with exit code 3 (a line before it
// says how many sectors the image kept): nothing more is asked of the source,
// and no dd copy follows. A source that could not be read for a long stretch
// in a row (the copy ends there, as the window ends it) gets the line
//   imaging_bench: SOURCE: could not be read from sector S on (M MB in a row)
// and exit code 4. Any other failure ends with exit code 1.

#include "bench/FailedReadLog.h"
#include "imaging/CopySpan.h"
#include "imaging/ImageCopier.h"
#include "imaging/ImageFileWriter.h"
#include "platform/DeviceNaming.h"
#include "platform/DiskEnumerator.h"
#include "platform/DiskServices.h"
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
#include <optional>

namespace {

double SecondsOf(const std::function<bool()> &work, bool *ok)
{
    QElapsedTimer clock;
    clock.start();
    *ok = work();
    return double(clock.nsecsElapsed()) / 1e9;
}

// The record of the disk at path as the drive window lists it: its size and
// sector size from the system's listing of whole media (nothing is read from
// the disk). None when the system lists no disk of that name.
std::optional<VOLUMEINFO> ListedDisk(const QString &path)
{
    const std::shared_ptr<DiskServices> disks = AppServices::Installed().Disks;
    if (!disks)
        return std::nullopt;
    const QString name = DeviceNaming::DiskNameFromDevicePath(QFileInfo(path).canonicalFilePath());
    for (const WholeMedium &medium : disks->Enumerator().WholeMedia()) {
        if (medium.BsdName != name || !medium.HasSize || medium.SizeBytes == 0)
            continue;
        VOLUMEINFO disk;
        disk.SetDevicePath(path);
        disk.ParentNumber = 0;
        disk.MediaKind = MediaKindCode(medium.MediaKind);
        disk.Removable = medium.Removable;
        disk.SizeBytes = medium.SizeBytes;
        // As the device load records it: an unknown block size reads in
        // 2048-byte sectors, as every optical disc does.
        disk.SectorSize = medium.MediaKind == 2 || medium.BlockSize == 0 ? 2048 : medium.BlockSize;
        disk.SetDisplayName(medium.RegistryName);
        return disk;
    }
    return std::nullopt;
}

// The record of an image file imaged whole as a fixed disk of 512-byte
// sectors.
VOLUMEINFO ImageFileRecord(const QString &path)
{
    VOLUMEINFO file;
    file.SetDevicePath(path);
    file.ParentNumber = 0;
    file.MediaKind = MediaKindCode::BlockStorage;
    file.SectorSize = 512;
    file.SizeBytes = quint64(QFileInfo(path).size());
    return file;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    QStringList args = qapp.arguments().mid(1);
    const bool keep = args.removeAll(QStringLiteral("--keep")) > 0;
    const bool withDd = args.removeAll(QStringLiteral("--no-dd")) == 0;
    if (args.size() != 2 || args.first().startsWith(QLatin1String("--"))) {
        std::fprintf(stderr, "usage: imaging_bench SOURCE DESTDIR [--no-dd] [--keep]\n");
        return 2;
    }
    const QString source = args.at(0);
    const QString destDir = args.at(1);
    AppServices::Install(FailedReadLog::Install(LinuxPlatform::Make()));
    const QFileInfo info(source);
    std::optional<VOLUMEINFO> record;
    if (info.isFile())
        record = ImageFileRecord(source);
    else if (info.exists() && !info.isDir())
        record = ListedDisk(source);
    if (!record) {
        std::fprintf(stderr, "imaging_bench: %s is neither an image file nor a disk the system lists\n",
                     qPrintable(source));
        return 1;
    }
    const CopySpan span = CopySpan::Of(*record);
    if (span.End <= span.Start) {
        std::fprintf(stderr, "imaging_bench: %s is empty\n", qPrintable(source));
        return 1;
    }

    ImagingRequest request;
    request.Source = *record;
    request.ImagePath = destDir + QStringLiteral("/imaging_bench.dmg");
    request.StartSector = span.Start;
    request.EndSector = span.End;
    request.ReplaceExisting = true;
    const quint64 copyLength = record->MediaKind == MediaKindCode::Optical ? 2048 : 512;
    const quint64 bytes = request.SectorCount() * copyLength;
    const QString ddOut = destDir + QStringLiteral("/imaging_bench.dd");

    std::atomic<bool> abort{false};
    ImageCopier::Result result;
    bool imaged = false, copied = false;
    const double imaging = SecondsOf(
        [&] {
            ImageCopier copier(abort);
            ImageFileWriter writer;
            result = copier.Run(request, writer);
            return result.Status == ImageCopier::Outcome::Complete;
        },
        &imaged);
    if (!keep || !result.HasImage())
        QFile::remove(request.ImagePath);
    if (result.BadSectorCount)
        std::fprintf(stderr, "imaging_bench: %llu sectors could not be read\n",
                     static_cast<unsigned long long>(result.BadSectorCount * (copyLength / 512)));
    if (result.SourceFailed()) {
        std::fprintf(stderr, "imaging_bench: the image keeps the %llu sectors copied before it\n",
                     static_cast<unsigned long long>(result.SectorsWritten));
        if (result.Status == ImageCopier::Outcome::SourceLost) {
            std::fprintf(stderr, "imaging_bench: %s: the source stopped responding\n", qPrintable(source));
            return 3;
        }
        std::fprintf(stderr, "imaging_bench: %s: could not be read from sector %llu on (%llu MB in a row)\n",
                     qPrintable(source), static_cast<unsigned long long>(result.FailedAtSector),
                     static_cast<unsigned long long>(ImageCopier::UnreadableStretchBytes >> 20));
        return 4;
    }
    if (!imaged) {
        std::fprintf(stderr, "imaging_bench: imaging failed%s%s\n", result.ErrorText.isEmpty() ? "" : ": ",
                     qPrintable(result.ErrorText));
        return 1;
    }
    if (!withDd) {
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
    QFile::remove(ddOut);
    if (!copied) {
        std::fprintf(stderr, "imaging_bench: dd failed\n");
        return 1;
    }
    std::printf("imaged %llu bytes in %.2f s (%.0f MB/s); dd bs=1M took %.2f s: ratio %.2f\n",
                static_cast<unsigned long long>(bytes), imaging, double(bytes) / 1e6 / imaging, dd, imaging / dd);
    return 0;
}
