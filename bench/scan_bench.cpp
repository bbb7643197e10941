// Raw signature scan of an image file or a block device (read-only) with
// every enabled built-in file type, as the raw scan thread runs it, into a
// result model.
//   scan_bench IMAGE [--walk] [--out DIR] [--list FILE]
//   scan_bench --disks [SYSFS_ROOT]
// Ends with the line
//   scanned B bytes in S s: R MB/s, N files found, M files saved
// (MB = 10^6 bytes). With --walk the image's partition map is walked as the
// drive window walks it (an image that is one file system is one volume),
// and each volume is scanned as "Scan Now" scans it: a FAT, exFAT or NTFS
// volume by its reader, an HFS Plus, HFSX or HFS volume by allocation block
// (the HFS-family scan), any other by the raw scan; the last line then ends
// with ", V volumes", and --out saves each volume's finds under DIR/volume-I
// with their folders, names and dates. A volume whose file system could not
// be read, or whose partition entry is shorter than its file system, gets a
// line "scan_bench: volume I: NOTE" on standard error (for the first "The
// file system could not be read.", then the reason where its reader gave
// one, as the results window gives it); a volume whose reader walked it and
// found that it ends before its file system does (a copy that stopped early)
// gets the line "scan_bench: volume I: The copy ends before its file system
// does."; and each folder whose listing its reader could not read whole (a
// sector of it unreadable, its chain cut short, its listing past the end of
// such a copy) a line "scan_bench: volume I: folder not read whole: PATH",
// PATH as in the --list file ("/" for the root itself). With --out every find
// is saved into DIR (made when it does not exist yet; the files go under
// "Root") through the saving thread, as a recover request with everything checked; M counts the files written
// whole, and a line before it gives their bytes and the save rate:
//   saved B bytes in S s: R MB/s
// Each file saved not whole (cut, with unreadable sectors, zeros where its
// header belongs, a JPEG without its end marker or running on into zeros past it) is named on standard error
// before them, on a line "damaged: FOLDER/NAME: WHAT"; so is each folder the save made whose listing could
// not be read whole (the files listed in its unreadable part are missing), "damaged: FOLDER/NAME: folder
// listing not read whole, ...". The --list lines below are files only: a folder's mark is never one.
// A save that fails is reported on standard error and ends the program with
// exit code 1, after the two lines. A volume whose scan or save ended because
// the source stopped responding gets a line "scan_bench: volume I: the source
// stopped responding" on standard error (I is 1 for a raw scan without
// --walk), and the program then ends with exit code 3, after the last line:
// nothing more is asked of the source (that volume's finds are not saved,
// the volumes after it not scanned). A source that stops responding while
// its size is found or its partition map walked gets the line
// "scan_bench: IMAGE: the source stopped responding" and exit code 3 alone.
// With --walk and --preview DIR, each volume's finds are previewed after its
// scan (before its save), one after the other, as the results window's
// preview pane previews a chosen row (bench/PreviewRoad.h): each find whose
// row shows a picture gets a line on standard error,
//   scan_bench: volume I: previewed PATH: WxH[, part of it could not be read]
// (PATH as in the --list file; WxH the picture fitted into the pane), or
// "...: could not be read" / "...: no picture" in place of its size; the
// preview engine's folder is DIR/volume-I, made just before the first
// preview (the source's pages the scan left in the page cache are dropped
// first: the previews read the medium, as on a disk larger than the
// memory); and a line before the last one counts them:
//   previewed N finds in S s: P pictures, Q partly unread, U could not be read
// A preview that finds the source stopped responding ends the run as a scan
// does (its line, exit code 3, nothing more asked).
// Every read judges the source: where one fails, the source is asked past
// the cache whether it still answers, so a dead medium is found out within
// a few reads wherever it dies (its failed reads may each take seconds).
// With --walk and --list every file a reader found (FAT, exFAT, NTFS) is
// written to FILE, one tab-separated line each, as the saving road would
// save it (from the volume's root folder down):
//   VOLUME  live|deleted  PATH  SIZE  MTIME  SHA1  [damaged]
// VOLUME counts from 1 as the --out folders do; PATH is the find's own names
// as its volume holds them (nothing sanitised) joined by "/", a backslash, tab
// and newline in a name shown as \\, \t and \n, any other control character
// (U+0000 to U+001F, U+007F to U+009F) and a "/" as \x and two lower-case hex
// digits of its code point;
// SIZE the bytes the reader handed over; MTIME the date a saved file gets,
// as seconds.nanoseconds since 1970 UTC, or "-" when it gets none; SHA1 the
// hex digest of the bytes; "damaged" where the save would name the file on a
// "damaged:" line (sectors that could not be read, cut, its clusters guessed,
// its end never written, zeros at its start, no end marker, ...).
// With --walk, an image whose partition map could not be read whole (its MBR or an extended boot record
// unreadable: the volumes it listed were looked for where partitions usually begin) gets the line
// "scan_bench: The partition map could not be read whole: volumes may be missing." on standard error, and
// the map's sectors that could not be read count among the "sectors could not be read" of the line
// "scan_bench: N sectors could not be read" (N in 512-byte sectors), which otherwise counts the sectors
// the raw scans could not read, and those a reader could not read where it searched a volume sector by
// sector (its file system could not be read). A GUID table read whole from its backup lists every volume:
// its sectors that failed are counted without the line. An image whose sector 0 holds neither a partition
// map nor a file system (a wiped map) and whose volumes were found where partitions usually begin gets the
// line "scan_bench: No partition map was found: volumes may be missing." in its place. A volume whose
// partition holds no file system the walk recognises (a blank, reserved or Linux partition) is searched by
// the raw scan, and nothing is said of its file system.
// With --disks nothing is scanned: the machine's disks and their volumes (or those of the sysfs tree
// SYSFS_ROOT, a folder whose block/ holds links to the disks to list) are listed as the drive window
// lists them (a device load that waits for slow disks as the window's does, its rows built as the window
// builds them), one line a row, a volume's indented under its disk:
//   NAME  SIZE  FILE SYSTEM-OR-NOTE  [DEVICE]
// (tab-separated), then the line
//   listed D disks and V volumes in S s
// with ", P disks still being read" before " in" where a disk's listing did not come in time (a disk
// that failed a read is waited for until its few failed reads are in: it answers, or it does not).

#include "scan/ScanSession.h"
#include "app/DriveTreeBuilder.h"
#include "app/HfsBlockSize.h"
#include "device/DeviceList.h"
#include "device/DeviceLoad.h"
#include "bench/FailedReadLog.h"
#include "bench/PreviewRoad.h"
#include "device/DiskSectorReader.h"
#include "device/PartitionMapWalk.h"
#include "device/ReadDeviceSectors.h"
#include "device/RobustReader.h"
#include "device/VolumeFileSystem.h"
#include "platform/DiskServices.h"
#include "platform/linux/LinuxDiskArrivalMonitor.h"
#include "platform/linux/LinuxDiskEnumerator.h"
#include "platform/linux/LinuxDiskToolAnswers.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/LinuxVolumeNameSource.h"
#include "widgets/AppServices.h"
#include "results/model/ResultModel.h"
#include "scan/HeaderFile.h"
#include "scan/RawFileSys.h"
#include "scan/ScanSession.h"
#include "scan/VolumeScanner.h"
#include "recover/EntryModes.h"
#include "recover/ReaderFileSaver.h"
#include "recover/SaveEveryFind.h"
#include "recover/SavedFileDates.h"
#include "results/model/TREEITEM.h"
#include "scan/FoundFileSource.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>

#include <atomic>
#include <cstdio>
#include <limits>

namespace {

// The session every scan of this benchmark runs in.
ScanSession &BenchSession()
{
    static ScanSession session;
    return session;
}

// What SourceBytes found out when it found no size.
enum class SizeFailure { None, CannotOpen, StoppedResponding };

// Bytes of the image file or device at path, as the program's read gate
// (which opens nothing for writing) tells them, or where it cannot, found by
// reading: the first sector past the end reads as nothing. -1 when the path cannot be opened, or when the source
// stopped responding: each read that fails has judgement ask the source past
// the cache whether it still answers (a sector that failed lies inside the
// device as much as one that read, but a dead medium fails them all), and
// once it does not, nothing more is asked.
qint64 SourceBytes(const QString &path, const RobustReader &judgement, SizeFailure *failure)
{
    *failure = SizeFailure::CannotOpen;
    char none[1];
    if (QFileInfo(path).isDir() || ReadDeviceSectors(path, 0, none, 0) < 0)
        return -1;
    const DiskSectorReader disk(path, 512, judgement);
    QByteArray sector;
    // Sector 0 first: where it reads, the judgement starts from a place
    // known to have read well.
    disk.Read(0, 1, &sector);
    *failure = SizeFailure::StoppedResponding;
    if (disk.SourceLost())
        return -1;
    // The size as the gate tells it (a device's, a file's), as the drive
    // window takes it: no sector is asked for it (each may be a bad one,
    // with a time-out of a second or more).
    SourceMedium medium;
    if (CurrentSectorSource()->IdentifyMedium(path, &medium) && medium.Present && medium.Bytes > 0
        && medium.Bytes <= quint64(std::numeric_limits<qint64>::max())) {
        *failure = SizeFailure::None;
        return qint64(medium.Bytes);
    }
    const auto inside = [&](quint64 at) { return disk.Read(at, 1, &sector) != 0 && !disk.SourceLost(); };
    quint64 outside = 1;
    while (inside(outside) && outside < (quint64(1) << 52))
        outside *= 2;
    quint64 last = outside / 2; // inside (sector 0 when outside is 1)
    while (outside - last > 1 && !disk.SourceLost()) {
        const quint64 middle = last + (outside - last) / 2;
        (inside(middle) ? last : outside) = middle;
    }
    const qint64 tail = disk.Read(last, 1, &sector);
    if (disk.SourceLost())
        return -1;
    *failure = SizeFailure::None;
    return qint64(last * 512) + qMax<qint64>(tail, 0);
}

// The raw scan of sectors [first, end) into model; the unreadable sectors.
// sourceLost: set when the source stopped responding.
quint64 RawScan(ResultModel &model, const QString &path, quint64 first, quint64 end, bool *sourceLost)
{
    // A scan of its own, as the raw scan thread's: a source found lost by an
    // earlier volume's scan is asked afresh.
    RobustReader::BeginNewWork();
    RawFileSys scanner(BenchSession().Parts());
    scanner.SetShowPreview(false);
    scanner.SetResultModel(&model);
    QObject::connect(&scanner, &RawFileSys::CreateDirTreeRootItem, &model,
                     qOverload<>(&ResultModel::SetDirTreeItem), Qt::DirectConnection);
    QObject::connect(&scanner, &RawFileSys::AddDirToTree, &model, &ResultModel::GetDirRawRecovery,
                     Qt::DirectConnection);
    scanner.StartScan(first, end, path);
    *sourceLost = scanner.SourceLost();
    return scanner.UnreadableSectors();
}

// "Scan Now" on a volume row of any file system but FAT, exFAT, NTFS and
// APFS runs the HFS-family block scan, its range in allocation blocks as the
// drive window sizes it; a row that names no file system is searched by
// content.
bool IsHfsRow(const VOLUMEINFO &v)
{
    return v.IsVolume() && v.FsClass != FsClassCode::Fat && v.FsClass != FsClassCode::ExFat
           && v.FsClass != FsClassCode::Ntfs && v.FsClass != FsClassCode::Apfs && !NamesNoFileSystem(v);
}

// What a run gives: the finds, the saved files and the time the scans took.
struct RunTotals
{
    QString RefusalReason; // why the last volume's reader could not read its file system; empty where it could
    QString EndsEarlyNote; // the last volume ends before its file system does (its reader's note); else empty
    quint32 Found = 0;
    SaveEveryFind::Outcome Save;
    double Seconds = 0;
    quint64 Unreadable = 0;
    // The volumes whose every sector was read and counted when it failed:
    // those scanned raw, and those a reader searched sector by sector.
    QList<VOLUMEINFO> EverySectorCounted;
    int Volumes = 0;
    bool SourceLost = false; // a volume's scan or save ended because the source stopped responding
    PreviewRoad::Outcome Previews; // --preview: the previews of every volume
};

// The volumes of the image as the drive window lists them; the whole image
// as one volume when its map lists none (an HFS-family volume when it begins
// with one's header). Its reads are judged by judgement: none once the
// source is found lost (what was found before is returned).
QList<VOLUMEINFO> ImageVolumes(const VOLUMEINFO &image, const RobustReader &judgement, QSet<quint64> *shorter,
                               PartitionMapShortfall *shortfall)
{
    PartitionWalkOptions options;
    options.WalkFlavor = PartitionWalkOptions::Flavor::Image;
    options.SourceJudgement = &judgement;
    options.EntryShorterThanFileSystem = [shorter](const VOLUMEINFO &v) { shorter->insert(v.StartSector); };
    options.MapNotReadWhole = [shortfall](const PartitionMapShortfall &s) { *shortfall = s; };
    WalkCounters counters;
    QList<VOLUMEINFO> volumes;
    for (const VOLUMEINFO &v : PartitionMapWalk::Walk(image, options, counters))
        if (v.SectorCount > 0)
            volumes << v;
    if (!volumes.isEmpty())
        return volumes;
    VOLUMEINFO whole = image;
    QByteArray header;
    if (DiskSectorReader(image.DevicePath, 512, judgement).Read(2, 1, &header) >= 2) {
        const QByteArray signature = header.left(2);
        if (signature == "H+" || signature == "HX" || signature == "BD") {
            whole.ParentNumber = 1;
            whole.FsClass = signature == "BD" ? FsClassCode::Hfs : FsClassCode::HfsPlusOrNone;
        }
    }
    return {whole};
}

// The 512-byte sectors of the partition map that could not be read, but for
// those the scan of a volume read sector by sector (and counted) again.
quint64 MapSectorsNotCountedByScans(const PartitionMapShortfall &shortfall, const QList<VOLUMEINFO> &volumes)
{
    QSet<quint64> unread;
    for (const QPair<quint64, quint64> &range : shortfall.UnreadBytes)
        for (quint64 at = range.first / 512; at < (range.second + 511) / 512 && unread.size() < 4096; ++at)
            unread.insert(at);
    quint64 count = 0;
    for (const quint64 sector : std::as_const(unread)) {
        bool raw = false;
        for (const VOLUMEINFO &v : volumes) {
            const quint64 size = qMax<quint32>(v.SectorSize, 1);
            const quint64 first = v.StartSector * size / 512;
            raw = raw || (sector >= first && sector < first + v.SectorCount * size / 512);
        }
        count += raw ? 0 : 1;
    }
    return count;
}

// A name of the listing, as its volume holds it: a backslash, a tab and a
// newline written as \\, \t and \n, any other control character (and a "/",
// which would split the name) as \x and its two hex digits, so that no two
// names share a path and every line stays one line.
QByteArray ListedName(const QString &name)
{
    QString out;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u == u'\\')
            out += QLatin1String("\\\\");
        else if (u == u'\t')
            out += QLatin1String("\\t");
        else if (u == u'\n')
            out += QLatin1String("\\n");
        else if (u < 0x20 || u == u'/' || (u >= 0x7F && u <= 0x9F))
            out += QLatin1String("\\x") + QString::number(u, 16).rightJustified(2, QLatin1Char('0'));
        else
            out += c;
    }
    return out.toUtf8();
}

// Writes the listing lines of the files below folderId (see the top of the
// file), walking the model as the saving road walks it.
void ListFolder(FILE *list, int volume, qint64 folderId, const QByteArray &path, const FoundFileSource &files,
                SavedFileDates::DateWords words, QSet<qint64> &onPath)
{
    if (onPath.contains(folderId) || onPath.size() > 256)
        return;
    onPath.insert(folderId);
    QList<QPair<TREEITEM *, QByteArray>> children; // with their listed names
    {
        const ResultStore &store = BenchSession().Store();
        QMutexLocker lock(&store.ModelMutex);
        for (TREEITEM *item : store.ChildrenHash.values(folderId))
            if (item && item->Record && EntryModes::Parent(*item->Record, 1) == folderId
                && !(item->Record->Id == 0 && item->Record->ParentId == 0))
                children.append({item, ListedName(store.OnDiskName(*item->Record))});
    }
    for (const auto &[item, name] : std::as_const(children)) {
        const tagNTDIR &record = *item->Record;
        const QByteArray at = path.isEmpty() ? name : path + '/' + name;
        if (record.IsFolder()) {
            ListFolder(list, volume, EntryModes::Key(record, 1), at, files, words, onPath);
            continue;
        }
        QCryptographicHash sha(QCryptographicHash::Sha1);
        quint64 bytes = 0;
        // Marked damaged as the save judges the file.
        SavedFileCheck check(record.Name, record.Size);
        FoundFileSource::ReadReport report;
        files.Read(
            record,
            [&](const char *data, qint64 length) {
                sha.addData(QByteArrayView(data, length));
                check.Add(data, length);
                bytes += quint64(length);
                return true;
            },
            [] { return false; }, &report);
        const bool damaged = ReaderFileSaver::Judge(record, report, bytes, &check).Any();
        const std::optional<FileStamp> when = SavedFileDates::ForEntry(record, words);
        const QByteArray date = when ? QByteArray::number(when->Seconds) + '.'
                                           + QByteArray::number(when->Nanoseconds).rightJustified(9, '0')
                                     : QByteArray("-");
        std::fprintf(list, "%d\t%s\t%s\t%llu\t%s\t%s%s\n", volume, record.Deleted ? "deleted" : "live",
                     at.constData(), (unsigned long long)bytes, date.constData(), sha.result().toHex().constData(),
                     damaged ? "\tdamaged" : "");
    }
    onPath.remove(folderId);
}

// The line of every folder below folderId (and of folderId itself) whose
// record the scan marked damaged: its listing could not be read whole. The
// model is walked as ListFolder walks it, so PATH is the --list file's.
void ReportFoldersNotReadWhole(int volume, qint64 folderId, const QByteArray &path, bool damaged,
                               QSet<qint64> &onPath)
{
    if (onPath.contains(folderId) || onPath.size() > 256)
        return;
    if (damaged)
        std::fprintf(stderr, "scan_bench: volume %d: folder not read whole: %s\n", volume,
                     path.isEmpty() ? "/" : path.constData());
    onPath.insert(folderId);
    QList<QPair<qint64, QByteArray>> folders;
    QList<bool> marks;
    {
        const ResultStore &store = BenchSession().Store();
        QMutexLocker lock(&store.ModelMutex);
        for (TREEITEM *item : store.ChildrenHash.values(folderId)) {
            if (!item || !item->Record || !item->Record->IsFolder()
                || EntryModes::Parent(*item->Record, 1) != folderId
                || (item->Record->Id == 0 && item->Record->ParentId == 0))
                continue;
            const QByteArray name = ListedName(store.OnDiskName(*item->Record));
            folders.append({EntryModes::Key(*item->Record, 1), path.isEmpty() ? name : path + '/' + name});
            marks.append(item->Record->Damaged != 0);
        }
    }
    for (qsizetype i = 0; i < folders.size(); ++i)
        ReportFoldersNotReadWhole(volume, folders[i].first, folders[i].second, marks[i], onPath);
    onPath.remove(folderId);
}

// Every folder of the volume's scan marked damaged, from its root down,
// whichever reader filed it.
void ReportFoldersNotReadWhole(int volume)
{
    qint64 root = 0;
    bool damaged = false;
    {
        QMutexLocker lock(&BenchSession().Store().ModelMutex);
        const tagNTDIR *record = BenchSession().Store().ModelRootRecord;
        if (!record)
            return;
        root = record->Id;
        damaged = record->Damaged != 0;
    }
    QSet<qint64> onPath;
    ReportFoldersNotReadWhole(volume, root, QByteArray(), damaged, onPath);
}

// One volume scanned as "Scan Now" scans it (useReaders) or by the raw scan,
// then saved into saveDir (when given) through the saving road.
void ScanVolume(ScanSession &session, const VOLUMEINFO &volume, bool useReaders, const QString &saveDir,
                FILE *list, const QString &previewDir, RunTotals &totals)
{
    session.Model().ClearResultModel();
    session.ResetReaders();
    session.Counters().Reset();
    session.SetVolume(std::make_shared<VOLUMEINFO>(volume));
    session.Model().ResetForScan();
    const quint64 first = volume.StartSector;
    const quint64 end = volume.StartSector + volume.SectorCount;
    const bool reader = useReaders
                        && (volume.FsClass == FsClassCode::Fat || volume.FsClass == FsClassCode::ExFat
                            || volume.FsClass == FsClassCode::Ntfs);
    const bool hfs = useReaders && IsHfsRow(volume);
    if (hfs)
        session.SetRange(0, volume.SectorCount / qMax<quint32>(1, ReadHfsSectorsPerBlock(volume)));
    else
        session.SetRange(first, end);
    VolumeScanner *scanner = reader || hfs ? session.VolumeScannerFor(volume.FsClass) : nullptr;
    QElapsedTimer clock;
    clock.start();
    std::atomic<bool> lost{false};
    totals.RefusalReason.clear();
    totals.EndsEarlyNote.clear();
    if (scanner) {
        // Sent on the scan's thread, before its end.
        const QMetaObject::Connection told = QObject::connect(
            scanner, &WorkerThread::SourceStoppedResponding, scanner, [&lost] { lost = true; },
            Qt::DirectConnection);
        // The reader could not read the file system: why, as the window says it.
        QString reason;
        const QMetaObject::Connection searched = QObject::connect(
            scanner, &WorkerThread::VolumeSearchedBySectors, scanner, [&reason](const QString &r) { reason = r; },
            Qt::DirectConnection);
        const QMetaObject::Connection refused = QObject::connect(
            scanner, &WorkerThread::VolumeRefused, scanner,
            [&reason](const QString &r, quint64, quint64) { reason = r; }, Qt::DirectConnection);
        // The volume ends before its file system does: as the window says it.
        const QMetaObject::Connection endsEarly = QObject::connect(
            scanner, &VolumeScanner::VolumeEndsEarly, scanner,
            [&totals](const QString &note) { totals.EndsEarlyNote = note; }, Qt::DirectConnection);
        scanner->StartScan();
        scanner->wait();
        // A volume whose file system could not be read was searched sector
        // by sector: the sectors that search could not read count.
        const quint64 unread = scanner->SectorSearchUnreadBytes();
        if (unread) {
            totals.Unreadable += (unread + 511) / 512;
            totals.EverySectorCounted.append(volume);
        }
        QObject::disconnect(told);
        QObject::disconnect(searched);
        QObject::disconnect(refused);
        QObject::disconnect(endsEarly);
        totals.RefusalReason = reason;
    } else {
        if (reader || hfs)
            std::fprintf(stderr, "scan_bench: no reader of this file system; the raw scan serves it\n");
        bool rawLost = false;
        totals.Unreadable += RawScan(session.Model(), volume.DevicePath, first, end, &rawLost);
        totals.EverySectorCounted.append(volume);
        lost = rawLost;
    }
    totals.Seconds += double(clock.nsecsElapsed()) / 1e9;
    totals.Found += session.Counters().FoundFileCount.load();
    ++totals.Volumes;
    const auto tellLost = [&totals] {
        std::fprintf(stderr, "scan_bench: volume %d: the source stopped responding\n", totals.Volumes);
        totals.SourceLost = true;
    };
    if (lost)
        tellLost();
    if (volume.FsTag == QLatin1String(UnreadableFsTag) || !totals.RefusalReason.isEmpty()) {
        QString note = DriveTreeBuilder::FileSystemDisplayName(QString::fromLatin1(UnreadableFsTag));
        if (!totals.RefusalReason.isEmpty())
            note += QLatin1Char(' ') + totals.RefusalReason;
        std::fprintf(stderr, "scan_bench: volume %d: %s\n", totals.Volumes, qPrintable(note));
    }
    if (!totals.EndsEarlyNote.isEmpty())
        std::fprintf(stderr, "scan_bench: volume %d: %s\n", totals.Volumes, qPrintable(totals.EndsEarlyNote));
    ReportFoldersNotReadWhole(totals.Volumes);
    if (list && reader) {
        const std::shared_ptr<const FoundFileSource> files = session.FilesOf(volume.FsClass);
        const SavedFileDates::DateWords words = volume.FsClass == FsClassCode::Ntfs
                                                    ? SavedFileDates::DateWords::FileTime
                                                    : (volume.FsClass == FsClassCode::ExFat
                                                           ? SavedFileDates::DateWords::ExFat
                                                           : SavedFileDates::DateWords::Dos);
        // The root folder ids of the readers' scans.
        const qint64 root = volume.FsClass == FsClassCode::Fat ? 1 : (volume.FsClass == FsClassCode::ExFat ? 0 : 5);
        QSet<qint64> onPath;
        if (files)
            ListFolder(list, totals.Volumes, root, QByteArray(), *files, words, onPath);
        std::fflush(list);
    }
    if (!previewDir.isEmpty() && !lost) {
        const PreviewRoad::Outcome seen = PreviewRoad::Run(session, volume, previewDir, totals.Volumes);
        PreviewRoad::Outcome &all = totals.Previews;
        all.Asked += seen.Asked;
        all.Pictures += seen.Pictures;
        all.PartlyUnread += seen.PartlyUnread;
        all.Unreadable += seen.Unreadable;
        all.Seconds += seen.Seconds;
        if (seen.SourceLost) {
            tellLost();
            return;
        }
    }
    // A source that stopped responding is asked nothing more: a save would
    // ask it afresh.
    if (saveDir.isEmpty() || totals.Save.Failed || lost)
        return;
    QDir().mkpath(saveDir);
    const SaveEveryFind::Outcome out =
        SaveEveryFind::Run(session, volume.DevicePath, saveDir, volume,
                           reader ? session.FilesOf(volume.FsClass) : nullptr);
    totals.Save.Saved += out.Saved;
    totals.Save.Bytes += out.Bytes;
    totals.Save.Seconds += out.Seconds;
    totals.Save.Failed = out.Failed;
    for (const QString &line : out.Damaged)
        std::fprintf(stderr, "damaged: %s\n", qPrintable(line));
    if (out.SourceLost && !lost)
        tellLost();
}

// The machine's disks and volumes as the drive window lists them, and the
// time the listing took.
int ListDisks(const QString &sysfsRoot)
{
    QElapsedTimer clock;
    clock.start();
    std::shared_ptr<DiskServices> services = LinuxPlatform::Make().Disks;
    if (!sysfsRoot.isEmpty())
        services = std::make_shared<DiskServices>(
            std::make_unique<LinuxDiskEnumerator>(sysfsRoot), std::make_unique<LinuxDiskToolAnswers>(sysfsRoot),
            std::make_unique<LinuxVolumeNameSource>(sysfsRoot), std::make_unique<LinuxDiskArrivalMonitor>(sysfsRoot));
    DeviceLoadWait wait;
    wait.PatienceMs = DeviceLoad::Patience();
    // Nothing follows this listing: a disk that failed a read is said to
    // answer or not once its judgement is in, not still being read.
    wait.WaitForFailingDisks = true;
    const DeviceLoadResult result = DeviceLoad::Run(services, wait);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    DeviceList list;
    QHash<quint32, quint32> numbers; // the load's numbers to the list's
    for (const VOLUMEINFO &record : result.Devices) {
        VOLUMEINFO copy = record;
        copy.ParentNumber = record.ParentNumber ? numbers.value(record.ParentNumber) : 0;
        numbers.insert(record.DeviceNumber, list.Append(copy)->DeviceNumber);
    }
    const auto print = [](const DriveTreeRow &row, const char *indent) {
        const QString last = !row.note.isEmpty() ? row.note : row.fileSystem;
        std::printf("%s%s\t%s\t%s\t[%s]\n", indent, qPrintable(row.name), qPrintable(row.sizeText), qPrintable(last),
                    qPrintable(row.record->DevicePath));
    };
    int disks = 0;
    int volumes = 0;
    for (const DriveTreeRow &row : DriveTreeBuilder::Build(list.Records()).rows) {
        print(row, "");
        ++disks;
        for (const DriveTreeRow &child : row.children) {
            print(child, "  ");
            ++volumes;
        }
    }
    std::printf("listed %d disks and %d volumes", disks, volumes);
    if (result.PendingDisks > 0)
        std::printf(", %d disks still being read", result.PendingDisks);
    std::printf(" in %.3f s\n", seconds);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    AppServices::Install(FailedReadLog::Install(LinuxPlatform::Make()));
    const QStringList args = qapp.arguments().mid(1);
    if (!args.isEmpty() && args.first() == QStringLiteral("--disks") && args.size() <= 2)
        return ListDisks(args.value(1));
    if (args.isEmpty() || args.first().startsWith(QLatin1String("--"))) {
        std::fprintf(stderr, "usage: scan_bench IMAGE-OR-DEVICE [--walk] [--out DIR] [--list FILE]"
                             " | --disks [SYSFS_ROOT]\n");
        return 2;
    }
    const QString image = args.first();
    const qsizetype outAt = args.indexOf(QStringLiteral("--out"));
    if (outAt >= 0 && outAt + 1 >= args.size()) {
        std::fprintf(stderr, "usage: scan_bench IMAGE-OR-DEVICE [--walk] [--out DIR] [--list FILE]"
                             " | --disks [SYSFS_ROOT]\n");
        return 2;
    }
    const QString outDir = outAt >= 0 ? args.at(outAt + 1) : QString();
    const qsizetype listAt = args.indexOf(QStringLiteral("--list"));
    if (listAt >= 0 && listAt + 1 >= args.size()) {
        std::fprintf(stderr, "usage: scan_bench IMAGE-OR-DEVICE [--walk] [--out DIR] [--list FILE]"
                             " | --disks [SYSFS_ROOT]\n");
        return 2;
    }
    const bool walk = args.contains(QStringLiteral("--walk"));
    const qsizetype previewAt = args.indexOf(QStringLiteral("--preview"));
    if (previewAt >= 0 && (previewAt + 1 >= args.size() || !walk)) {
        std::fprintf(stderr, "usage: scan_bench IMAGE-OR-DEVICE --walk --preview DIR [--out DIR] [--list FILE]\n");
        return 2;
    }
    if (!outDir.isEmpty() && !QDir().mkpath(outDir)) {
        std::fprintf(stderr, "scan_bench: %s is not a folder and cannot be made\n", qPrintable(outDir));
        return 1;
    }

    g_SectorSize = 512;
    // What is known of the source, shared by the size probe, the walk and
    // the readers of every volume (they read the same path).
    const RobustReader judgement = RobustReader::ForSource(CurrentSectorSource(), image, 512);
    SizeFailure sizeFailure = SizeFailure::None;
    const qint64 sourceBytes = SourceBytes(image, judgement, &sizeFailure);
    if (sourceBytes < 0 && sizeFailure == SizeFailure::StoppedResponding) {
        std::fprintf(stderr, "scan_bench: %s: the source stopped responding\n", qPrintable(image));
        return 3;
    }
    if (sourceBytes < 0) {
        std::fprintf(stderr, "scan_bench: %s cannot be read\n", qPrintable(image));
        return 1;
    }
    // The build and install trees keep the header file in share/<application>/
    // beside bin/ and bench/.
    const QString headerFile = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/")
        + QStringLiteral(PHOTO_APP_NAME) + QStringLiteral("/HeaderFile.cfg");
    const QString headerPath = QFileInfo(headerFile).absoluteFilePath();
    if (!HeaderFile::LoadLists(BenchSession().Store(), headerPath, QString())
        || BenchSession().Store().CheckedHeaderList.isEmpty()) {
        std::fprintf(stderr, "scan_bench: no header records in %s\n", qPrintable(headerPath));
        return 1;
    }
    const quint64 bytes = quint64(sourceBytes);
    const quint64 sectors = (bytes + 511) / 512;
    VOLUMEINFO whole;
    whole.MediaKind = MediaKindCode::ImageFixedDisk;
    whole.SetDevicePath(image);
    whole.SectorSize = 512;
    whole.SizeBytes = bytes;
    whole.SectorCount = sectors;

    FILE *list = nullptr;
    if (listAt >= 0) {
        list = std::fopen(QFile::encodeName(args.at(listAt + 1)).constData(), "w");
        if (!list) {
            std::fprintf(stderr, "scan_bench: %s cannot be written\n", qPrintable(args.at(listAt + 1)));
            return 1;
        }
    }
    RunTotals totals;
    ScanSession &session = BenchSession();
    if (walk) {
        QSet<quint64> shorter; // first sectors of volumes whose entry is shorter than their file system
        PartitionMapShortfall shortfall;
        const QList<VOLUMEINFO> volumes = ImageVolumes(whole, judgement, &shorter, &shortfall);
        if (judgement.SourceLost()) {
            if (list)
                std::fclose(list);
            std::fprintf(stderr, "scan_bench: %s: the source stopped responding\n", qPrintable(image));
            return 3;
        }
        if (shortfall.MapNotFound)
            std::fprintf(stderr, "scan_bench: %s\n", qPrintable(DriveTreeBuilder::MapNotFoundText()));
        else if (shortfall.MayMissVolumes)
            std::fprintf(stderr, "scan_bench: %s\n", qPrintable(DriveTreeBuilder::MapNotReadWholeText()));
        for (int i = 0; i < volumes.size() && !totals.SourceLost; ++i) {
            if (shorter.contains(volumes.at(i).StartSector))
                std::fprintf(stderr, "scan_bench: volume %d: %s\n", i + 1,
                             qPrintable(DriveTreeBuilder::EntryShorterText()));
            const QString saveDir =
                outDir.isEmpty() ? QString() : outDir + QStringLiteral("/volume-") + QString::number(i + 1);
            const QString previewDir = previewAt < 0 ? QString()
                                                     : args.at(previewAt + 1) + QStringLiteral("/volume-")
                                                           + QString::number(i + 1);
            ScanVolume(session, volumes.at(i), true, saveDir, list, previewDir, totals);
        }
        totals.Unreadable += MapSectorsNotCountedByScans(shortfall, totals.EverySectorCounted);
    } else {
        ScanVolume(session, whole, false, outDir, nullptr, QString(), totals);
    }
    session.ReleaseWorkers();
    if (list)
        std::fclose(list);

    if (!outDir.isEmpty()) {
        const SaveEveryFind::Outcome &out = totals.Save;
        if (out.Failed)
            std::fprintf(stderr, "scan_bench: the save failed; %u files were written whole\n", out.Saved);
        std::printf("saved %llu bytes in %.3f s: %.1f MB/s\n", (unsigned long long)out.Bytes, out.Seconds,
                    out.Seconds > 0 ? double(out.Bytes) / 1e6 / out.Seconds : 0.0);
    }
    if (previewAt >= 0) {
        const PreviewRoad::Outcome &seen = totals.Previews;
        std::printf("previewed %d finds in %.3f s: %d pictures, %d partly unread, %d could not be read\n",
                    seen.Asked, seen.Seconds, seen.Pictures, seen.PartlyUnread, seen.Unreadable);
    }
    if (totals.Unreadable)
        std::fprintf(stderr, "scan_bench: %llu sectors could not be read\n", (unsigned long long)totals.Unreadable);
    const double seconds = totals.Seconds;
    std::printf("scanned %llu bytes in %.3f s: %.1f MB/s, %u files found, %u files saved",
                (unsigned long long)bytes, seconds, seconds > 0 ? double(bytes) / 1e6 / seconds : 0.0, totals.Found,
                totals.Save.Saved);
    if (walk)
        std::printf(", %d volumes", totals.Volumes);
    std::printf("\n");
    if (totals.SourceLost)
        return 3;
    return totals.Save.Failed ? 1 : 0;
}
