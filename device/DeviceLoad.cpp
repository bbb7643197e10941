#include "device/DeviceLoad.h"

#include "device/DeviceList.h"
#include "device/GetVol.h"
#include "device/PhysicalDiskLoader.h"
#include "platform/DiskServices.h"

#include <QCoreApplication>
#include <QHash>
#include <QMessageBox>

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

void DeviceLoad::ShowSizeMissing(const DeviceLoadResult &result, QWidget *parent)
{
    // Shown without blocking the caller, which is putting a list in place.
    for (int i = 0; i < result.SizeMissing.size(); ++i) {
        auto *box = new QMessageBox(QMessageBox::Information, QCoreApplication::translate("DeviceLoad", "Size Missing"),
                                    QCoreApplication::translate("DeviceLoad", "kIOMediaSizeKey property missing"),
                                    QMessageBox::Ok, parent);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setObjectName(QStringLiteral("SizeMissingBox"));
        box->open();
    }
}
