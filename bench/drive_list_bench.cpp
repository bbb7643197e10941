// The program's drive list left open: the disk watch and the device loads as
// the start-up dialog runs them (its loader, QThreadDevicesLoad, after every
// disk notice, one load at a time, each after its pause), over the disks of a
// sysfs tree, for a while:
//   drive_list_bench SYSFS_ROOT SECONDS
// SYSFS_ROOT is a folder whose block/ holds the disks to list (links into
// /sys/block, so that the disks of other work on the machine are neither
// listed nor read), or /sys for every disk of the machine. Every disk
// attached, removed or changed there brings a load, as in the program. One
// line a load as it is put in place:
//   load N at S s: NAME NOTE; NAME NOTE; ...
// (each disk by its device path, NOTE its row's note, "-" where it has none),
// then the line
//   N loads in S s
// With PHOTO_FAILED_READ_LOG naming a file, the program's own failed reads
// are written there (bench/FailedReadLog.h): what an idle dying card costs
// the drive list over the time, whatever other programs read of it.

#include "bench/FailedReadLog.h"
#include "app/DriveTreeBuilder.h"
#include "app/QThreadDevicesLoad.h"
#include "device/DeviceList.h"
#include "device/SystemDeviceLoadService.h"
#include "platform/DiskServices.h"
#include "platform/linux/LinuxDiskArrivalMonitor.h"
#include "platform/linux/LinuxDiskEnumerator.h"
#include "platform/linux/LinuxDiskToolAnswers.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/LinuxVolumeNameSource.h"
#include "widgets/AppServices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// The disks of the list now, as the drive window shows them.
QString DiskRows()
{
    QStringList rows;
    for (const DriveTreeRow &row : DriveTreeBuilder::Build(g_DeviceList.Records()).rows)
        rows << row.record->DevicePath + QLatin1Char(' ') + (row.note.isEmpty() ? QStringLiteral("-") : row.note);
    return rows.join(QStringLiteral("; "));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    bool numeric = false;
    const double seconds = args.size() == 2 ? args.at(1).toDouble(&numeric) : 0;
    if (!numeric || seconds <= 0) {
        std::fprintf(stderr, "usage: drive_list_bench SYSFS_ROOT SECONDS\n");
        return 2;
    }
    const QString root = args.at(0);
    PlatformServices services = FailedReadLog::Install(LinuxPlatform::Make());
    services.Disks = std::make_shared<DiskServices>(
        std::make_unique<LinuxDiskEnumerator>(root), std::make_unique<LinuxDiskToolAnswers>(root),
        std::make_unique<LinuxVolumeNameSource>(root), std::make_unique<LinuxDiskArrivalMonitor>(root));
    AppServices::Install(services);
    SystemDeviceLoadService devices(services.Disks);
    AppServices::SetDevices(&devices);

    QElapsedTimer clock;
    clock.start();
    int loads = 0;
    QThreadDevicesLoad loader;
    QObject::connect(&devices, &DeviceLoadService::DiskNotice, &loader, &QThreadDevicesLoad::Request);
    QObject::connect(&loader, &QThreadDevicesLoad::OnLoadingDevices, [&] {
        std::printf("load %d at %.1f s: %s\n", ++loads, double(clock.elapsed()) / 1000.0, qPrintable(DiskRows()));
        std::fflush(stdout);
    });
    devices.StartWatch();
    // The first load does not wait for a notice, as at the program's start.
    loader.Request();
    QTimer::singleShot(int(seconds * 1000), &app, &QCoreApplication::quit);
    app.exec();
    devices.StopWatch();
    std::printf("%d loads in %.1f s\n", loads, double(clock.elapsed()) / 1000.0);
    AppServices::SetDevices(nullptr);
    return 0;
}
