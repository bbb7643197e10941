#include "device/PhysicalDiskLoader.h"

#include "platform/DeviceNaming.h"
#include "device/DiskutilAnswer.h"
#include "device/FormatSizeText.h"
#include "platform/DiskServices.h"

namespace {

// The serial number of the first unused node of this model.
QString TakeSerial(QList<SERIALNODE> &serials, const QString &registryName)
{
    QString model = registryName;
    model.remove(QLatin1String("Media"));
    model = model.trimmed();
    for (SERIALNODE &node : serials) {
        if (!node.Used && node.Model == model) {
            node.Used = true;
            return node.Serial;
        }
    }
    return QString();
}

} // namespace

void PhysicalDiskLoader::LoadCoreStorageInfo(DiskLoadState &state)
{
    state.CoreStorage = StorageListings::ReadCoreStorageList(m_services.Tools().CoreStorageList());
}

void PhysicalDiskLoader::LoadApfsInfo(DiskLoadState &state)
{
    state.Apfs = StorageListings::ReadApfsList(m_services.Tools().ApfsList());
}

void PhysicalDiskLoader::LoadSerialNumbers(DiskLoadState &state)
{
    const QStringList models =
        StorageListings::ReadRegistryValues(m_services.Tools().RegistryModelLines(), QStringLiteral("\"Model\" ="));
    const QStringList serials = StorageListings::ReadRegistryValues(m_services.Tools().RegistrySerialLines(),
                                                                    QStringLiteral("\"Serial Number\" ="));
    state.Serials = StorageListings::PairSerials(models, serials);
}

bool PhysicalDiskLoader::IsDiskImageDevice(const QString &diskName)
{
    return DiskutilAnswer::IsDiskImageAnswer(m_services.Tools().DiskInfo(diskName));
}

QList<VOLUMEINFO> PhysicalDiskLoader::LoadPhysicalDisks(DiskLoadState &state, QStringList *sizeMissing)
{
    QList<VOLUMEINFO> disks;
    for (DiskCandidate &candidate : ListDisks(state, sizeMissing)) {
        if (!CompleteDiskRecord(candidate))
            continue;
        candidate.Record.DeviceNumber = quint32(disks.size() + 1);
        disks.append(candidate.Record);
    }
    return disks;
}

QList<DiskCandidate> PhysicalDiskLoader::ListDisks(DiskLoadState &state, QStringList *sizeMissing)
{
    LoadApfsInfo(state);
    LoadSerialNumbers(state);
    LoadCoreStorageInfo(state);

    const QList<WholeMedium> media = m_services.Enumerator().WholeMedia();
    QStringList removablePaths;
    for (const WholeMedium &m : media) {
        if (m.Removable && m.MediaKind == 1 && !m.BsdName.isEmpty())
            removablePaths << DeviceNaming::RawDevicePath(m.BsdName);
    }

    QList<DiskCandidate> disks;
    for (const WholeMedium &medium : media) {
        if (medium.MediaKind == 4)
            continue; // DVD media are not offered
        if (!medium.HasSize) {
            // Told on the GUI thread; a medium without a size is not listed.
            if (sizeMissing)
                sizeMissing->append(medium.RegistryName);
            continue;
        }
        // A size of 0 is a slot without its medium: a card reader whose card
        // was pulled, a loop device whose image was detached while its node
        // stays. Nothing of it can be read; it leaves the list, untold.
        if (medium.SizeBytes == 0)
            continue;
        DiskCandidate candidate;
        if (MakeCandidate(medium, removablePaths, state, quint32(disks.size() + 1), &candidate))
            disks.append(candidate);
    }
    return disks;
}

bool PhysicalDiskLoader::MakeCandidate(const WholeMedium &medium, const QStringList &removablePaths,
                                       DiskLoadState &state, quint32 number, DiskCandidate *candidate)
{
    // Without a device node of its own a medium cannot be read.
    const QString name = medium.BsdName;
    if (!DeviceNaming::IsSafeDeviceName(name))
        return false;
    for (CSVOLUMENODE &node : state.CoreStorage) {
        if (node.LvDisk == name) {
            node.LvSize = medium.SizeBytes;
            return false; // listed as the volume it carries
        }
    }
    for (const APFSVOLUMENODE &node : state.Apfs)
        if (node.ContainerDisk == name)
            return false;

    VOLUMEINFO *record = &candidate->Record;
    const QString path = DeviceNaming::RawDevicePath(name);
    record->SetDevicePath(path);
    record->SerialText = TakeSerial(state.Serials, medium.RegistryName);
    record->SizeBytes = medium.SizeBytes;
    record->ParentNumber = 0;
    record->DeviceNumber = number;
    record->MediaKind = MediaKindCode(medium.MediaKind);
    // A disk whose block size is unknown reads in 2048-byte sectors, as does
    // every optical disc.
    record->SectorSize = medium.MediaKind == 2 || medium.BlockSize == 0 ? 2048 : medium.BlockSize;
    record->MediaName = medium.RegistryName.left(VOLUMEINFO::MediaNameBytes);
    candidate->RemovableKnown = removablePaths.contains(path);
    if (candidate->RemovableKnown) {
        record->Removable = true;
        record->IpodMedia = record->MediaName == QLatin1String("Apple iPod Media");
    }
    record->SizeText = FormatSizeText(medium.SizeBytes / 512, 512);
    record->SetDisplayName(medium.RegistryName);
    candidate->MediumKey = QStringLiteral("%1 %2 %3 %4")
                               .arg(name)
                               .arg(medium.SizeBytes)
                               .arg(medium.BlockSize)
                               .arg(medium.RegistryName);
    return true;
}

bool PhysicalDiskLoader::CompleteDiskRecord(DiskCandidate &candidate)
{
    const QString name = DeviceNaming::DiskNameFromDevicePath(candidate.Record.DevicePath);
    const QStringList answer = m_services.Tools().DiskInfo(name);
    if (DiskutilAnswer::IsDiskImageAnswer(answer))
        return false;
    if (!candidate.RemovableKnown)
        candidate.Record.Removable = DiskutilAnswer::IsRemovableAnswer(answer);
    return true;
}
