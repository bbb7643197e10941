#include "device/DeviceLoad.h"

#include "device/DeviceList.h"
#include "device/GetVol.h"
#include "device/PhysicalDiskLoader.h"
#include "platform/DiskServices.h"

#include <QHash>

DeviceLoadResult DeviceLoad::Run(DiskServices &services)
{
    DeviceLoadResult result;
    DiskLoadState state;
    result.Devices = PhysicalDiskLoader(services).LoadPhysicalDisks(state, &result.SizeMissing);
    quint32 next = quint32(result.Devices.size()) + 1;
    GetVol volumes(services, state);
    volumes.LoadVolumes(result.Devices, next);
    return result;
}

void DeviceLoad::Install(const DeviceLoadResult &result)
{
    // The list hands out numbers itself; a volume's parent is found through
    // the number its disk got here.
    g_DeviceList.Clear(true);
    QHash<quint32, quint32> numbers;
    for (const VOLUMEINFO &record : result.Devices) {
        VOLUMEINFO copy = record;
        if (copy.ParentNumber != 0)
            copy.ParentNumber = numbers.value(copy.ParentNumber, 0);
        if (record.ParentNumber != 0 && copy.ParentNumber == 0)
            continue; // a volume whose disk is not in the list
        numbers.insert(record.DeviceNumber, g_DeviceList.Append(std::move(copy))->DeviceNumber);
    }
}
