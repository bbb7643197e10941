// Where the disk of a saved scan is now: disks with a serial number are
// known by it; disks without one (loop devices, many card readers) by their
// device path, first sector, size and file system, and where nothing is at
// that path, by those facts alone when one medium fits them; where none is
// found, the user is told what did not match.

#include "resume/SavedScanSource.h"

#include <gtest/gtest.h>

#include <QHash>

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
         [](VOLUMEINFO &r) { r.SetDevicePath(QStringLiteral("/dev/loop8")); }, true},
        {"loop volume on another loop device, at another first sector", savedLoopFat, loopFat,
         [](VOLUMEINFO &r) {
             r.SetDevicePath(QStringLiteral("/dev/loop8"));
             r.StartSector = 4096;
         }, false},
        {"loop volume on another loop device, formatted anew", savedLoopFat, loopFat,
         [](VOLUMEINFO &r) {
             r.SetDevicePath(QStringLiteral("/dev/loop8"));
             r.FsClass = FsClassCode::ExFat;
         }, false},
        {"loop volume on another loop device, of 4096-byte sectors", savedLoopFat, loopFat,
         [](VOLUMEINFO &r) {
             r.SetDevicePath(QStringLiteral("/dev/loop8"));
             r.SectorSize = 4096;
             r.SectorCount /= 8;
         }, false},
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
        {"whole loop disk on another loop device", loop, loop,
         [](VOLUMEINFO &r) { r.SetDevicePath(QStringLiteral("/dev/loop8")); }, true},
        {"whole loop disk on another loop device, of another size", loop, loop,
         [](VOLUMEINFO &r) {
             r.SetDevicePath(QStringLiteral("/dev/loop8"));
             r.SizeBytes -= 512;
         }, false},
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

// A card without a serial number found elsewhere only when one medium fits:
// two that fit alike are told apart by their names, or neither is taken.
TEST(SavedScanSource, ACardElsewhereIsTakenOnlyWhenOneMediumFits)
{
    const VOLUMEINFO card = Disk(QStringLiteral("/dev/sdc"), QString(), 31914983424);
    VOLUMEINFO saved = Chosen(Volume(card, 8192, 62325760, FsClassCode::ExFat));
    saved.VolumeName = QStringLiteral("CAMERA");
    saved.SetDisplayName(saved.VolumeName);
    const auto at = [&](const QString &path, const QString &name) {
        VOLUMEINFO r = Volume(card, 8192, 62325760, FsClassCode::ExFat);
        r.SetDevicePath(path);
        r.VolumeName = name;
        r.SetDisplayName(name);
        return std::make_shared<VOLUMEINFO>(r);
    };
    const VolumeRef sdd = at(QStringLiteral("/dev/sdd"), QStringLiteral("CAMERA"));
    const VolumeRef sde = at(QStringLiteral("/dev/sde"), QStringLiteral("OTHER"));
    const VolumeRef sdf = at(QStringLiteral("/dev/sdf"), QStringLiteral("CAMERA"));

    const SavedScanSource::Lookup one = SavedScanSource::Look(saved, {sdd});
    EXPECT_EQ(one.Found, sdd);
    EXPECT_TRUE(one.Moved);
    EXPECT_TRUE(SavedScanSource::WhatDidNotMatch(saved, {sdd}).isEmpty());
    EXPECT_EQ(SavedScanSource::FindDevice(saved, {sde, sdd}), sdd) << "told apart by its name";
    const SavedScanSource::Lookup two = SavedScanSource::Look(saved, {sdd, sdf});
    EXPECT_EQ(two.Found, nullptr);
    EXPECT_EQ(two.Alike, (QList<VolumeRef>{sdd, sdf}));
    const QString why = SavedScanSource::WhatDidNotMatch(saved, {sdd, sdf});
    EXPECT_TRUE(why.contains(QStringLiteral("/dev/sdd")) && why.contains(QStringLiteral("/dev/sdf")))
        << qPrintable(why);
    EXPECT_TRUE(why.contains(QStringLiteral("connect only the one that was scanned"))) << qPrintable(why);
    // At its own place it is taken, whatever fits elsewhere.
    const VolumeRef sdc = at(QStringLiteral("/dev/sdc"), QStringLiteral("CAMERA"));
    const SavedScanSource::Lookup home = SavedScanSource::Look(saved, {sdd, sdc, sdf});
    EXPECT_EQ(home.Found, sdc);
    EXPECT_FALSE(home.Moved);
}

// What the user is told when the saved source is not found: what was looked
// for, and of the media connected the nearest one and what of it differs.
TEST(SavedScanSource, WhatDidNotMatchNamesTheNearestMediumAndItsDifferences)
{
    const VOLUMEINFO card = Disk(QStringLiteral("/dev/sdc"), QString(), 31914983424);
    const VOLUMEINFO saved = Chosen(Volume(card, 8192, 62325760, FsClassCode::ExFat));
    const auto listed = [&](const std::function<void(VOLUMEINFO &)> &change) {
        VOLUMEINFO r = Volume(card, 8192, 62325760, FsClassCode::ExFat);
        r.SetDevicePath(QStringLiteral("/dev/sdd"));
        r.SetDisplayName(QStringLiteral("Untitled"));
        change(r);
        return std::make_shared<VOLUMEINFO>(r);
    };
    const struct
    {
        const char *what;
        QList<VolumeRef> devices;
        QStringList said;
    } cases[] = {
        {"nothing connected",
         {},
         {"Looked for: a volume of 29.71 GB (31910789120 bytes) from sector 8192 (exFAT), on a disk without a "
          "serial number.",
          "No volume of such a disk is connected."}},
        {"a card of another size", {listed([](VOLUMEINFO &r) { r.SectorCount = 31115264; })},
         {"Nearest connected: Untitled (/dev/sdd); its size is 14.83 GB (15931015168 bytes), not 29.71 GB "
          "(31910789120 bytes)."}},
        {"a card of another layout",
         {listed([](VOLUMEINFO &r) { r.FsClass = FsClassCode::Fat; }),
          listed([](VOLUMEINFO &r) {
              r.StartSector = 2048;
              r.FsClass = FsClassCode::Fat;
          })},
         {"Nearest connected: Untitled (/dev/sdd); its file system is FAT, not exFAT."}},
        {"only a disk with a serial number", {listed([](VOLUMEINFO &r) { r.SerialText = QStringLiteral("X1"); })},
         {"No volume of such a disk is connected."}},
    };
    for (const auto &c : cases) {
        const QString why = SavedScanSource::WhatDidNotMatch(saved, c.devices);
        for (const QString &line : c.said)
            EXPECT_TRUE(why.contains(line)) << c.what << ": " << qPrintable(why);
    }

    // An image source says whether its file is there at all.
    VOLUMEINFO image;
    image.MediaKind = MediaKindCode::ImageRemovableDisk;
    image.SetDevicePath(QStringLiteral("/nonexistent/card.dmg"));
    EXPECT_EQ(SavedScanSource::WhatDidNotMatch(image, {}),
              QStringLiteral("There is no file at /nonexistent/card.dmg."));
}

// A scan saved with its medium's identity is resumed only on the medium that
// has it, wherever that is attached now; a card of the same size and format
// at the saved place is not taken, and the user is told its serial is
// another. Where the identity cannot be read now, or the scan was saved
// before identities were kept, a medium that fits by size and place alone is
// found but only with the user's word (Unverified).
TEST(SavedScanSource, AMediumIsTakenOnlyWithTheIdentityItWasScannedWith)
{
    const VOLUMEINFO reader = Disk(QStringLiteral("/dev/sdb"), QString(), 8388608);
    const MediumIdentity cardA = MediumIdentity::OfSerial(MediumIdentity::Kind::FatVolumeId, 0x0A0A0A01);
    const MediumIdentity cardB = MediumIdentity::OfSerial(MediumIdentity::Kind::FatVolumeId, 0x0B0B0B02);
    VOLUMEINFO saved = Chosen(Volume(reader, 0, 16384, FsClassCode::Fat));
    saved.Identity = cardA;
    const auto at = [&](const char *path) {
        VOLUMEINFO r = Volume(reader, 0, 16384, FsClassCode::Fat);
        r.SetDevicePath(QLatin1String(path));
        return std::make_shared<VOLUMEINFO>(r);
    };
    const VolumeRef sdb = at("/dev/sdb"), sdc = at("/dev/sdc"), sdd = at("/dev/sdd");
    using Ids = QHash<QString, MediumIdentity>;
    const auto reading = [](const Ids &ids) {
        return SavedScanSource::IdentityFn([ids](const VOLUMEINFO &r) { return ids.value(r.DevicePath); });
    };
    const struct
    {
        const char *what;
        QList<VolumeRef> devices;
        Ids ids;
        VolumeRef found;
        bool unverified;
        const char *said; // part of the reason, where none is taken
    } cases[] = {
        {"the scanned card where it was", {sdb}, {{"/dev/sdb", cardA}}, sdb, false, ""},
        {"another card of its size and format where it was", {sdb}, {{"/dev/sdb", cardB}}, nullptr, false,
         "Nearest connected: /dev/sdb; its volume serial is 0B0B-0B02, not 0A0A-0A01."},
        {"the scanned card under another device name", {sdc}, {{"/dev/sdc", cardA}}, sdc, false, ""},
        {"the scanned card elsewhere, another where it was", {sdb, sdc}, {{"/dev/sdb", cardB}, {"/dev/sdc", cardA}},
         sdc, false, ""},
        {"a card whose first sectors do not read", {sdb}, {}, sdb, true, ""},
        {"the scanned card, and one unreadable", {sdb, sdc}, {{"/dev/sdc", cardA}}, sdc, false, ""},
        {"two with its identity, one where it was", {sdc, sdb}, {{"/dev/sdb", cardA}, {"/dev/sdc", cardA}}, sdb, false,
         ""},
        {"two with its identity, neither where it was", {sdc, sdd}, {{"/dev/sdc", cardA}, {"/dev/sdd", cardA}},
         nullptr, false, "These fit it alike and cannot be told apart:\n    /dev/sdc\n    /dev/sdd"},
    };
    for (const auto &c : cases) {
        const SavedScanSource::Lookup look = SavedScanSource::Look(saved, c.devices, reading(c.ids));
        EXPECT_EQ(look.Found, c.found) << c.what;
        EXPECT_EQ(look.Unverified, c.unverified) << c.what;
        if (c.found) {
            EXPECT_EQ(look.Moved, c.found->DevicePath != saved.DevicePath) << c.what;
            EXPECT_EQ(look.FoundIdentity, c.ids.value(c.found->DevicePath)) << c.what;
        }
        const QString why = SavedScanSource::WhatDidNotMatch(saved, c.devices, reading(c.ids));
        EXPECT_EQ(why.isEmpty(), c.found != nullptr) << c.what << ": " << qPrintable(why);
        EXPECT_TRUE(why.contains(QLatin1String(c.said))) << c.what << ": " << qPrintable(why);
    }
    const QString said = SavedScanSource::WhatDidNotMatch(saved, {sdb}, reading({{"/dev/sdb", cardB}}));
    EXPECT_TRUE(said.startsWith(QStringLiteral("Looked for: a volume of 8 MB (8388608 bytes) from sector 0 (FAT), "
                                               "on a disk without a serial number, its volume serial 0A0A-0A01.")))
        << qPrintable(said);

    // A card with a serial number formatted anew since the scan is not it.
    const VOLUMEINFO serialDisk = Disk(QStringLiteral("/dev/sde"), QStringLiteral("AC0001"), 8388608);
    VOLUMEINFO savedOnSerial = Chosen(Volume(serialDisk, 0, 16384, FsClassCode::Fat));
    savedOnSerial.Identity = cardA;
    const VolumeRef sde = std::make_shared<VOLUMEINFO>(Volume(serialDisk, 0, 16384, FsClassCode::Fat));
    EXPECT_EQ(SavedScanSource::FindDevice(savedOnSerial, {sde}, reading({{"/dev/sde", cardB}})), nullptr);
    EXPECT_EQ(SavedScanSource::FindDevice(savedOnSerial, {sde}, reading({{"/dev/sde", cardA}})), sde);

    // Saved before identities were kept: a card without a serial number is
    // found by size and place alone, so only with the user's word; a disk
    // with one is known by it.
    VOLUMEINFO older = saved;
    older.Identity = MediumIdentity();
    const SavedScanSource::Lookup place = SavedScanSource::Look(older, {sdb}, reading({{"/dev/sdb", cardB}}));
    EXPECT_EQ(place.Found, sdb);
    EXPECT_TRUE(place.Unverified);
    EXPECT_EQ(place.FoundIdentity, cardB) << "what it is read as now, for the scan to keep";
    VOLUMEINFO olderOnSerial = savedOnSerial;
    olderOnSerial.Identity = MediumIdentity();
    const SavedScanSource::Lookup serial = SavedScanSource::Look(olderOnSerial, {sde});
    EXPECT_EQ(serial.Found, sde);
    EXPECT_FALSE(serial.Unverified);
}
