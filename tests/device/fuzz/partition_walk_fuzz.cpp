// libFuzzer target: the partition-map walk over an in-memory disk. The first
// byte picks the sector size (512, 1024, 2048 or 4096) and the walk's flavor;
// the rest is the disk, served through the sector-read gate.
#include "device/PartitionMapWalk.h"
#include "device/ReadDeviceSectors.h"
#include "platform/fake/FakeSectorSource.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const std::shared_ptr<FakeSectorSource> source = [] {
        auto s = std::make_shared<FakeSectorSource>();
        SetSectorSource(s);
        return s;
    }();
    const QString path = QStringLiteral("/fuzz/disk");
    // The disk is the input itself, not a copy: the source's reference is
    // replaced by the next input before anything reads through it again.
    const QByteArray image = QByteArray::fromRawData(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    source->SetImage(path, image);

    VOLUMEINFO disk;
    disk.SetDevicePath(path);
    disk.SectorSize = 512u << (data[0] & 3);
    disk.SizeBytes = quint64(image.size());
    disk.DeviceNumber = 1;
    PartitionWalkOptions options;
    options.WalkFlavor = (data[0] & 4) ? PartitionWalkOptions::Flavor::Image : PartitionWalkOptions::Flavor::Disk;
    WalkCounters counters;
    const QList<VOLUMEINFO> records = PartitionMapWalk::Walk(disk, options, counters);
    for (const VOLUMEINFO &r : records) {
        if (r.VolumeName.size() > 64 || r.ParentNumber != 1)
            __builtin_trap();
    }
    return 0;
}
