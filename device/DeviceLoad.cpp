#include "device/DeviceLoad.h"

#include "device/DeviceList.h"
#include "device/DiskSectorReader.h"
#include "device/DiskSurvey.h"
#include "device/GetVol.h"
#include "device/PhysicalDiskLoader.h"
#include "device/ReadDeviceSectors.h"
#include "device/RobustReader.h"
#include "device/UnansweringDisks.h"
#include "platform/DeviceNaming.h"
#include "platform/DiskServices.h"
#include "platform/SectorSource.h"

#include <QHash>

namespace {

std::atomic<int> g_patience{3000};

// The judgement of a disk's source, shared with every reader of its path (a
// scan of it, the next load): one that no longer answers is asked nothing
// more until a new piece of work begins.
RobustReader DiskJudgement(const QString &path, quint64 sizeBytes)
{
    return RobustReader::ForSource(CurrentSectorSource(), path, DiskSectorReader::MinSectorSize,
                                   sizeBytes ? sizeBytes : ~quint64(0));
}

QString DiskNameOf(const QString &path)
{
    return DeviceNaming::DiskNameFromDevicePath(path);
}

// Whether the system's tools may read a whole disk: not one found not to
// answer (by a load before, or in this piece of work), nor one the read gate
// cannot open (no access to it, or one the gate keeps closed).
bool ToolsMayRead(const QString &wholeDiskPath)
{
    return !UnansweringDisks::Instance().Silent(DiskNameOf(wholeDiskPath))
           && !DiskJudgement(wholeDiskPath, 0).SourceLost()
           && CurrentSectorSource()->ReadAt(wholeDiskPath, 0, nullptr, 0) >= 0;
}

// The disk's first sector, read through the read gate as its reader would
// read it, for the judgement of whether the disk answers: a failure is told
// to the survey at once (a one-shot listing waits for such a disk's word),
// then judged as the reader's own failed read is.
void JudgeHead(const RobustReader &judgement, const QString &path, quint32 sectorSize)
{
    QByteArray head(qsizetype(qMax<quint32>(sectorSize, DiskSectorReader::MinSectorSize)), '\0');
    if (CurrentSectorSource()->ReadAt(path, 0, head.data(), size_t(head.size())) > 0) {
        judgement.TellReadWell(0);
        return;
    }
    DiskSurvey::NoteReadFailed();
    judgement.TellReadFailed(0, quint64(head.size()));
}

// One disk's listing, on its own thread: its opening sector, then (where the
// disk answers) what the system's tools say of it, its partition walk and
// its volumes' names and mount points. A disk found not to answer is noted
// (UnansweringDisks): the loads after this one ask it nothing.
DiskListing ListDisk(DiskServices &services, DiskCandidate candidate, DiskLoadState state,
                     const VolumeRunFacts &facts)
{
    DiskListing listing;
    VOLUMEINFO &disk = candidate.Record;
    disk.DeviceNumber = 1;
    const QString path = disk.DevicePath;
    UnansweringDisks &unanswering = UnansweringDisks::Instance();
    const RobustReader judgement = DiskJudgement(path, disk.SizeBytes);
    const DiskSectorReader reader(path, disk.SectorSize, judgement);
    // Attached anew (a card put back in), a disk found not to answer before
    // (by a scan, or a load) is asked once whether it answers again; else
    // what was found of it holds.
    if (unanswering.TakeAskAfresh(DiskNameOf(path), candidate.MediumKey))
        RobustReader::AskAfresh(path, RobustReader::UncachedProbe(CurrentSectorSource(), path));
    const bool opens = reader.Opens();
    if (opens && !judgement.SourceLost())
        JudgeHead(judgement, path, disk.SectorSize);
    if (opens && judgement.SourceLost()) {
        // Nothing more is asked of it, by the walk or by the tools.
        CurrentSectorSource()->Forget(path);
        unanswering.Note(DiskNameOf(path), candidate.MediumKey);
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
    if (opens && judgement.SourceLost()) {
        listing.Disk.NotAnswering = true;
        unanswering.Note(DiskNameOf(path), candidate.MediumKey);
    }
    // No descriptor of the disk stays open (the tools' questions about its
    // volumes opened it again after the walk): an open device cannot be
    // detached or ejected cleanly by the user.
    CurrentSectorSource()->Forget(path);
    return listing;
}

// The listing of each disk, asked of the survey; none (a null reference)
// for a disk found not to answer by a load before: it is asked nothing.
QList<DiskSurvey::ListingRef> AskListings(const std::shared_ptr<DiskServices> &services,
                                          const QList<DiskCandidate> &candidates, const DiskLoadState &state,
                                          const VolumeRunFacts &facts)
{
    DiskSurvey &survey = DiskSurvey::Instance();
    QList<DiskSurvey::ListingRef> listings;
    for (const DiskCandidate &candidate : candidates) {
        const QString name = DiskNameOf(candidate.Record.DevicePath);
        if (UnansweringDisks::Instance().Silent(name, candidate.MediumKey)) {
            listings << nullptr;
            continue;
        }
        listings << survey.Ask(candidate.MediumKey, name, [services, candidate, state, facts] {
            return ListDisk(*services, candidate, state, facts);
        });
    }
    return listings;
}

// What the load shows of one disk: its listing, where it came in. Else its
// last listing (or its record alone): marked ListingPending where the load
// gave up waiting for the listing (counted in *pending), NotAnswering where
// the disk was not asked.
DiskListing ListingOf(const DiskCandidate &candidate, const DiskSurvey::ListingRef &ref, int *pending)
{
    DiskSurvey &survey = DiskSurvey::Instance();
    if (ref) {
        if (std::optional<DiskListing> listing = survey.Result(ref))
            return *listing;
        survey.GiveUp(ref);
        ++*pending;
    }
    DiskListing listing;
    listing.Disk = candidate.Record;
    if (std::optional<DiskListing> last = survey.LastListing(candidate.MediumKey))
        listing = *last;
    if (ref)
        listing.Disk.ListingPending = true;
    else
        listing.Disk.NotAnswering = true;
    return listing;
}

// The disks in the system's order, then the volumes of each in turn,
// numbered from 1 in list order.
void AddListings(const QList<DiskListing> &listings, DeviceLoadResult *result)
{
    QList<VOLUMEINFO> volumes;
    for (const DiskListing &listing : listings) {
        if (!listing.Listed)
            continue;
        const quint32 own = listing.Disk.DeviceNumber;
        VOLUMEINFO disk = listing.Disk;
        disk.DeviceNumber = quint32(result->Devices.size() + 1);
        for (VOLUMEINFO volume : listing.Volumes) {
            if (volume.ParentNumber != own)
                continue;
            volume.ParentNumber = disk.DeviceNumber;
            volumes.append(volume);
        }
        result->Devices.append(disk);
    }
    quint32 volumeIndex = 1;
    for (VOLUMEINFO &volume : volumes) {
        volume.DeviceNumber = quint32(result->Devices.size() + 1);
        volume.VolumeIndex = volumeIndex++;
        result->Devices.append(volume);
    }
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
    services->SetReadCheck(ToolsMayRead);
    DiskLoadState state;
    const QList<DiskCandidate> candidates = PhysicalDiskLoader(*services).ListDisks(state, &result.SizeMissing);
    const VolumeRunFacts facts = GetVol(*services, state).ReadRunFacts();
    const QList<DiskSurvey::ListingRef> listings = AskListings(services, candidates, state, facts);
    std::optional<Clock::time_point> deadline;
    if (wait.PatienceMs > 0)
        deadline = start + std::chrono::milliseconds(wait.PatienceMs);
    DiskSurvey::Instance().WaitFor(listings, deadline, wait.Stop, wait.WaitForFailingDisks);
    QList<DiskListing> shown;
    for (qsizetype i = 0; i < candidates.size(); ++i)
        shown << ListingOf(candidates.at(i), listings.at(i), &result.PendingDisks);
    AddListings(shown, &result);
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
