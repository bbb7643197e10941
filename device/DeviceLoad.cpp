#include "device/DeviceLoad.h"

#include "device/DeviceList.h"
#include "device/DiskSectorReader.h"
#include "device/DiskSurvey.h"
#include "device/GetVol.h"
#include "device/PhysicalDiskLoader.h"
#include "device/ReadDeviceSectors.h"
#include "device/RobustReader.h"
#include "platform/DeviceNaming.h"
#include "platform/DiskServices.h"
#include "platform/SectorSource.h"

#include <QHash>

namespace {

std::atomic<int> g_patience{3000};

// The judgement of a disk's source, shared with every reader of its path (a
// scan of it, the next load): one that no longer answers is asked nothing
// more until a new piece of work, or a load asking it afresh, begins.
RobustReader DiskJudgement(const QString &path, quint64 sizeBytes)
{
    return RobustReader::ForSource(CurrentSectorSource(), path, DiskSectorReader::MinSectorSize,
                                   sizeBytes ? sizeBytes : ~quint64(0));
}

// One disk's listing, on its own thread: its opening sector, then (where the
// disk answers) what the system's tools say of it, its partition walk and
// its volumes' names and mount points.
DiskListing ListDisk(DiskServices &services, DiskCandidate candidate, DiskLoadState state,
                     const VolumeRunFacts &facts)
{
    DiskListing listing;
    VOLUMEINFO &disk = candidate.Record;
    disk.DeviceNumber = 1;
    const QString path = disk.DevicePath;
    const RobustReader judgement = DiskJudgement(path, disk.SizeBytes);
    const DiskSectorReader reader(path, disk.SectorSize, judgement);
    // A disk found not to answer before (by a scan, or the last load) is
    // asked once whether it answers again: a card put back does.
    RobustReader::AskAfresh(path, RobustReader::UncachedProbe(CurrentSectorSource(), path));
    const bool opens = reader.Opens();
    if (opens && !judgement.SourceLost()) {
        QByteArray head;
        reader.Read(0, 1, &head);
    }
    if (opens && judgement.SourceLost()) {
        // Nothing more is asked of it, by the walk or by the tools.
        CurrentSectorSource()->Forget(path);
        disk.NotAnswering = true;
        listing.Disk = disk;
        return listing;
    }
    if (!PhysicalDiskLoader(services).CompleteDiskRecord(candidate)) {
        CurrentSectorSource()->Forget(path);
        listing.Listed = false;
        return listing;
    }
    QList<VOLUMEINFO> devices{disk};
    quint32 next = 2;
    GetVol volumes(services, state);
    volumes.SetSourceJudgement(&judgement);
    volumes.LoadVolumes(devices, next, facts);
    listing.Disk = devices.takeFirst();
    listing.Volumes = devices;
    // It stopped answering during the walk: the volumes found before stay.
    if (opens && judgement.SourceLost())
        listing.Disk.NotAnswering = true;
    // No descriptor of the disk stays open (the tools' questions about its
    // volumes opened it again after the walk): an open device cannot be
    // detached or ejected cleanly by the user.
    CurrentSectorSource()->Forget(path);
    return listing;
}

} // namespace

DeviceLoadResult DeviceLoad::Run(DiskServices &services)
{
    // Not owned: every listing is waited for, none outlives the call.
    return Run(std::shared_ptr<DiskServices>(std::shared_ptr<void>(), &services), DeviceLoadWait());
}

DeviceLoadResult DeviceLoad::Run(std::shared_ptr<DiskServices> services, const DeviceLoadWait &wait)
{
    using Clock = DiskSurvey::Clock;
    const Clock::time_point start = Clock::now();
    DeviceLoadResult result;
    // The tools read no disk found not to answer, nor one the read gate
    // cannot open (no access to it, or one the gate keeps closed).
    services->SetReadCheck([](const QString &wholeDiskPath) {
        return !DiskJudgement(wholeDiskPath, 0).SourceLost()
               && CurrentSectorSource()->ReadAt(wholeDiskPath, 0, nullptr, 0) >= 0;
    });
    DiskLoadState state;
    const QList<DiskCandidate> candidates = PhysicalDiskLoader(*services).ListDisks(state, &result.SizeMissing);
    const VolumeRunFacts facts = GetVol(*services, state).ReadRunFacts();

    DiskSurvey &survey = DiskSurvey::Instance();
    QList<DiskSurvey::ListingRef> listings;
    for (const DiskCandidate &candidate : candidates) {
        listings << survey.Ask(candidate.MediumKey, DeviceNaming::DiskNameFromDevicePath(candidate.Record.DevicePath),
                               [services, candidate, state, facts] {
                                   return ListDisk(*services, candidate, state, facts);
                               });
    }
    std::optional<Clock::time_point> deadline;
    if (wait.PatienceMs > 0)
        deadline = start + std::chrono::milliseconds(wait.PatienceMs);
    survey.WaitFor(listings, deadline, wait.Stop);

    // The disks in the system's order, then the volumes of each in turn.
    QList<VOLUMEINFO> volumes;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        std::optional<DiskListing> listing = survey.Result(listings.at(i));
        if (!listing) {
            survey.GiveUp(listings.at(i));
            ++result.PendingDisks;
            listing = survey.LastListing(candidates.at(i).MediumKey);
            if (!listing) {
                listing = DiskListing();
                listing->Disk = candidates.at(i).Record;
            }
            listing->Disk.ListingPending = true;
        }
        if (!listing->Listed)
            continue;
        const quint32 own = listing->Disk.DeviceNumber;
        VOLUMEINFO disk = listing->Disk;
        disk.DeviceNumber = quint32(result.Devices.size() + 1);
        for (VOLUMEINFO volume : std::as_const(listing->Volumes)) {
            if (volume.ParentNumber != own)
                continue;
            volume.ParentNumber = disk.DeviceNumber;
            volumes.append(volume);
        }
        result.Devices.append(disk);
    }
    quint32 volumeIndex = 1;
    for (VOLUMEINFO &volume : volumes) {
        volume.DeviceNumber = quint32(result.Devices.size() + 1);
        volume.VolumeIndex = volumeIndex++;
        result.Devices.append(volume);
    }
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

void DeviceLoad::SetPatience(int milliseconds)
{
    g_patience = qMax(0, milliseconds);
}

int DeviceLoad::Patience()
{
    return g_patience;
}
