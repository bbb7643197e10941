// Where the disk of a saved scan is now: disks with a serial number are
// known by it; disks without one (loop devices, many card readers) by their
// device path, first sector, size and file system.

#include "resume/SavedScanSource.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

VOLUMEINFO Disk(const QString &path, const QString &serial, quint64 bytes)
{
    VOLUMEINFO r;
    r.MediaKind = MediaKindCode::BlockStorage;
    r.SetDevicePath(path);
    r.SerialText = serial;
    r.MediaName = QStringLiteral("Reader Media");
    r.SizeBytes = bytes;
    r.SizeText = QStringLiteral("%1 MB").arg(bytes >> 20);
    r.SectorSize = 512;
    r.DeviceNumber = 1;
    return r;
}

VOLUMEINFO Volume(const VOLUMEINFO &disk, quint64 start, quint64 count, FsClassCode fs)
{
    VOLUMEINFO r;
    r.SetDevicePath(disk.DevicePath);
    r.SerialText = disk.SerialText;
    r.ParentNumber = disk.DeviceNumber;
    r.DeviceNumber = 2;
    r.SectorSize = 512;
    r.StartSector = start;
    r.SectorCount = count;
    r.FsClass = fs;
    r.SizeText = QStringLiteral("%1 MB").arg(count >> 11);
    return r;
}

// A volume as a window that chose it leaves it (and a saved scan keeps it):
// its byte size filled in, which the device list does not list.
VOLUMEINFO Chosen(VOLUMEINFO volume)
{
    volume.SizeBytes = volume.SectorCount * volume.SectorSize;
    return volume;
}

} // namespace

TEST(SavedScanSource, DisksWithAndWithoutSerialAreFoundByTheirOwnRules)
{
    const VOLUMEINFO loop = Disk(QStringLiteral("/dev/loop7"), QString(), 51380224);
    const VOLUMEINFO loopFat = Volume(loop, 2048, 67584, FsClassCode::Fat);
    const VOLUMEINFO card = Disk(QStringLiteral("/dev/sdc"), QStringLiteral("AC0001"), 31914983424);
    const VOLUMEINFO cardFat = Volume(card, 8192, 62325760, FsClassCode::ExFat);
    const VOLUMEINFO savedLoopFat = Chosen(loopFat);
    const VOLUMEINFO savedCardFat = Chosen(cardFat);

    using Change = std::function<void(VOLUMEINFO &)>;
    const Change same = [](VOLUMEINFO &) {};
    const struct
    {
        const char *what;
        VOLUMEINFO saved;  // as the scan-information file holds it
        VOLUMEINFO listed; // the record of the device list now
        Change change;     // what differs now
        bool found;
    } cases[] = {
        {"loop volume as saved", savedLoopFat, loopFat, same, true},
        {"loop volume, numbers changed", savedLoopFat, loopFat, [](VOLUMEINFO &r) {
             r.DeviceNumber = 9;
             r.ParentNumber = 8;
         }, true},
        {"loop volume on another loop device", savedLoopFat, loopFat,
         [](VOLUMEINFO &r) { r.SetDevicePath(QStringLiteral("/dev/loop8")); }, false},
        {"loop volume at another first sector", savedLoopFat, loopFat, [](VOLUMEINFO &r) { r.StartSector = 4096; }, false},
        {"loop volume of another size", savedLoopFat, loopFat, [](VOLUMEINFO &r) { r.SectorCount -= 1; }, false},
        {"loop volume of 4096-byte sectors", savedLoopFat, loopFat, [](VOLUMEINFO &r) { r.SectorSize = 4096; }, false},
        {"loop volume formatted anew", savedLoopFat, loopFat, [](VOLUMEINFO &r) { r.FsClass = FsClassCode::Ntfs; }, false},
        {"a disk with a serial at the loop's path", savedLoopFat, loopFat,
         [](VOLUMEINFO &r) { r.SerialText = QStringLiteral("X1"); }, false},
        {"a volume inside an image file", savedLoopFat, loopFat, [](VOLUMEINFO &r) { r.VolumeSubKind = 2; }, false},
        {"whole loop disk as saved", loop, loop, same, true},
        {"whole loop disk renamed by the system", loop, loop,
         [](VOLUMEINFO &r) { r.MediaName = QStringLiteral("Other Media"); }, true},
        {"whole loop disk of another size", loop, loop, [](VOLUMEINFO &r) { r.SizeBytes += 512; }, false},
        {"whole loop disk listed as its volume", loop, loopFat, same, false},
        {"card volume as saved", savedCardFat, cardFat, same, true},
        {"card volume chosen in this run too", savedCardFat, savedCardFat, same, true},
        {"card volume moved to another reader", savedCardFat, cardFat,
         [](VOLUMEINFO &r) { r.SetDevicePath(QStringLiteral("/dev/sdd")); }, true},
        {"card volume of another card", savedCardFat, cardFat, [](VOLUMEINFO &r) { r.SerialText = QStringLiteral("AC0002"); },
         false},
        {"card volume at another first sector", savedCardFat, cardFat, [](VOLUMEINFO &r) { r.StartSector = 0; }, false},
        {"whole card moved", card, card, [](VOLUMEINFO &r) { r.SetDevicePath(QStringLiteral("/dev/sdd")); }, true},
        {"whole card, its serial lost", card, card, [](VOLUMEINFO &r) { r.SerialText.clear(); }, false},
    };
    for (const auto &c : cases) {
        VOLUMEINFO now = c.listed;
        c.change(now);
        const QList<VolumeRef> devices = {std::make_shared<VOLUMEINFO>(Disk(QStringLiteral("/dev/sda"), "S0", 1 << 30)),
                                          std::make_shared<VOLUMEINFO>(now)};
        const VolumeRef found = SavedScanSource::FindDevice(c.saved, devices);
        EXPECT_EQ(found != nullptr, c.found) << c.what;
        EXPECT_EQ(SavedScanSource::CheckDriveConnected(c.saved, devices), c.found) << c.what;
        EXPECT_EQ(SavedScanSource::FindCurrentDevicePath(c.saved, devices), c.found ? now.DevicePath : QString())
            << c.what;
    }

    // A record without a device path is never taken for a disk without serial.
    VOLUMEINFO nowhere = savedLoopFat;
    nowhere.SetDevicePath(QString());
    EXPECT_EQ(SavedScanSource::FindDevice(nowhere, {std::make_shared<VOLUMEINFO>(nowhere)}), nullptr);
}
