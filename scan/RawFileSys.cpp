#include "scan/RawFileSys.h"

#include "device/ReadDeviceSectors.h"
#include "results/model/EntryIds.h"
#include "results/model/ResultModel.h"
#include "device/ChunkReader.h"
#include "formats/TypeNames.h"
#include "results/model/ResultStore.h"
#include "scan/ScanCounters.h"
#include "scan/ScanTimeText.h"
#include "scan/WorkerList.h"
#include "scan/WorkerThread.h"

#include <QMutexLocker>

namespace {

constexpr quint32 UnitBytes = 512;
constexpr quint32 OpticalSectorBytes = 2048;
constexpr quint32 ReadBytes = 1 << 20;       // one raw-scan read
constexpr quint32 MaxSectorBytes = 1 << 16;
constexpr quint64 ProgressEveryUnits = 2048;
constexpr quint64 SkipProgressUnits = 300;
constexpr quint64 DvFrameAllowance = 119988;
constexpr quint64 PreviewSizeLimit = 5242880;
constexpr quint32 PreviewEveryHits = 100;
constexpr quint16 FolderFileLimit = 2498;    // a folder holds its first file and 2499 more

bool Aborted()
{
    return g_AbortRequested.load();
}

quint8 CategoryOf(HeaderGroup group)
{
    switch (group) {
    case HeaderGroup::Audio: return 2;
    case HeaderGroup::Video: return 3;
    default: return 1;
    }
}

} // namespace

struct RawFileSys::ScanState
{
    quint64 S = 0;          // first sector of the range
    quint64 E = 0;          // end sector (not included)
    quint64 b = 0;          // first sector of the chunk in the buffer
    quint32 c = 0;          // chunk length in sectors (the grid)
    quint32 u = 0;          // first unit to examine in the chunk
    quint64 U = 0;          // units examined (plus the skip allowance)
    quint64 rangeBytes = 0; // the whole range in bytes: no find is larger
    QString path;
    QString elapsed;
    QString remaining;
    const unsigned char *chunk = nullptr; // the chunk's bytes
};

RawFileSys::RawFileSys(const ScanSessionParts &session) : RawFileSys(session, RecogniserSet::BuiltIn())
{
}

RawFileSys::RawFileSys(const ScanSessionParts &session, const RecogniserSet &recognisers)
    : m_settings(session.Settings), m_store(session.Store), m_counters(session.Counters), m_recognisers(recognisers)
{
    Initialize();
    if (g_OpticalMedia) {
        SectorSize = OpticalSectorBytes;
        SectorsPerRead = 1;
    } else {
        const quint32 device = g_SectorSize.load();
        SectorSize = (device >= UnitBytes && device <= MaxSectorBytes && device % UnitBytes == 0) ? device
                                                                                                : UnitBytes;
        SectorsPerRead = qMax<quint32>(1, ReadBytes / SectorSize);
    }
    BuildIndex();
}

RawFileSys::~RawFileSys() = default;

void RawFileSys::Initialize()
{
    Folders.clear();
    m_folderByName.clear();
    m_folderSuffix.clear();
    m_metadataText.clear();
    m_parserState.Clear();
}

void RawFileSys::BuildIndex()
{
    QList<USERHEADER> scanList;
    {
        QMutexLocker lock(&m_store.ModelMutex);
        for (const std::shared_ptr<USERHEADER> &h : std::as_const(m_store.CheckedHeaderList))
            if (h)
                scanList.append(*h);
    }
    const RecogniserSet::HasFn has = m_recognisers.Has;
    m_index = SignatureIndex(scanList, [has](int typeId) { return has && has(typeId); });
}

// ---------------------------------------------------------------------------
// Helpers

QString RawFileSys::GetTotalFoundText() const
{
    return WorkerThread::GetTotalFoundText(m_counters.FoundBytes, m_counters.FoundFileCount,
                                           m_counters.FoundFolderCount);
}

bool RawFileSys::IncrementFolderCount(qint64 folderId)
{
    QMutexLocker lock(&m_store.ModelMutex);
    for (FOLDERCOUNT &node : m_store.RawFolderList) {
        if (qint64(node.FolderId) == folderId) {
            ++node.FileCount;
            return true;
        }
    }
    return false;
}

bool RawFileSys::GetUserHeaderFileSize(tagNTDIR *record, quint32 maximumSizeKb)
{
    record->Size = quint64(maximumSizeKb) * 1024;
    record->Preview1Offset = 0;
    record->Preview1Length = quint32(record->Size);
    return true;
}

bool RawFileSys::IsPhotoFileType(const QString &typeName)
{
    static const char *const photoTypes[] = {"NEF", "CRW", "CR2", "ORF", "SR2", "SRF", "K25", "KDC", "DCR",
                                             "RAF", "MRW", "PEF", "JPEG", "JPG", "TIFF", "TIF", "PNG", "BMP",
                                             "GIF", "ARW", "DNG", "ERF", "NRW", "MOS", "RAW", "X3F"};
    const QByteArray name = typeName.toLatin1();
    for (const char *t : photoTypes)
        if (name == t)
            return true;
    return false;
}

QString RawFileSys::ShortTypeName(const QString &typeName)
{
    return TypeNames::Short(typeName);
}

// ---------------------------------------------------------------------------
// Dispatcher

bool RawFileSys::CheckFileHeader(const unsigned char *unit, tagNTDIR *record, const QString &devicePath,
                                 quint64 sector, char *skipFlag, quint8 mode)
{
    m_metadataText.clear();
    if (!unit || !record || m_index.IsEmpty())
        return false;
    m_index.Match(unit, &m_matches);
    for (int index : m_matches) {
        if (Aborted())
            return false;
        const USERHEADER &h = m_index.Record(index);
        if (!SizeHit(h, record, devicePath, sector, skipFlag, mode))
            continue;
        TypeName = ShortTypeName(h.TypeName);
        LastHitCategory = CategoryOf(h.Group);
        return true;
    }
    return false;
}

bool RawFileSys::SizeHit(const USERHEADER &h, tagNTDIR *record, const QString &devicePath, quint64 sector,
                         char *skipFlag, quint8 mode)
{
    *record = tagNTDIR();
    if (h.IsUserDefined())
        return GetUserHeaderFileSize(record, h.MaxSizeKb);
    if (!m_recognisers.Run)
        return false;
    ParserContext ctx;
    ctx.devicePath = devicePath;
    ctx.startSector = sector;
    ctx.sectorSize = SectorSize;
    ctx.state = &m_parserState;
    if (sector < m_rangeEndSector) {
        const quint64 left = m_rangeEndSector - sector;
        ctx.bytesLeft = left > ParserContext::Unbounded / SectorSize ? ParserContext::Unbounded : left * SectorSize;
    }
    // Reads outside the scan's read-ahead go through the robust read as the
    // scan's chunks do (judged with them): a recogniser's window that runs
    // over an unreadable sector is split, the bad ones as zeros, so one bad
    // sector behind a file does not cut the file short.
    const quint32 sectorSize = SectorSize;
    ctx.readSectors = [devicePath, sectorSize](quint64 at, void *buffer, quint32 byteCount) {
        return ChunkReader(devicePath, sectorSize).ReadBytes(at, static_cast<unsigned char *>(buffer), byteCount);
    };
    // A source that stopped responding ends the recogniser's reads too.
    ctx.abortRequested = [this] { return Aborted() || m_rangeReader.SourceLost(); };
    ctx.infoText = &m_metadataText;
    // The skip flag says the recogniser found the file's end in its own
    // structure (the caller's flag keeps its value where it did not).
    char endFound = 0;
    const ParseOutcome outcome = m_recognisers.Run(h.TypeId, ctx, record, &endFound, mode);
    if (endFound && skipFlag)
        *skipFlag = endFound;
    if (outcome != ParseOutcome::Accepted)
        return false;
    // A find that runs on past where the range or the device ends, or up to
    // there without its end found, was cut there: it is marked as a reader
    // marks a file its volume's maps hold less of, so that it is saved and
    // said as cut. A camera movie rebuilt from media data before its header
    // is not read from the hit on: its save finds out.
    if (ctx.bytesLeft != ParserContext::Unbounded && !record->SpecialSave) {
        const quint64 left = ctx.BytesLeft();
        if (record->Size > left || (record->Size == left && !endFound))
            record->Damaged = DamageMarks::Doubted;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Raw scan loop

void RawFileSys::StartScan(quint64 startSector, quint64 endSector, const QString &devicePath)
{
    m_unreadableSectors = 0;
    m_sourceLost = false;
    ScanState s;
    s.S = startSector;
    s.E = endSector;
    s.path = devicePath;
    BeginFiling();
    emit MaxProgressRange(ulong(endSector > startSector ? endSector - startSector : 0));

    if (s.E > s.S && !Aborted())
        ScanRange(s);

    const QString totals = GetTotalFoundText();
    WorkerList::Busy() = false;
    emit RawRecoveryWidgetVisibility(totals);
}

// The chunks of the range, one after the other (or where a skip leads). The
// recognisers read through the scan's read-ahead, which holds the chunk in
// hand and reads blocks around it as they need them.
void RawFileSys::ScanRange(ScanState &s)
{
    const quint64 length = s.E - s.S;
    const quint32 ss = SectorSize;
    s.c = quint32(qMin<quint64>(SectorsPerRead, length));
    s.rangeBytes = length > ~quint64(0) / ss ? ~quint64(0) : length * ss;
    s.b = s.S;
    s.u = 0;
    const auto byteOf = [ss](quint64 sector) { return sector > ~quint64(0) / ss ? ~quint64(0) : sector * ss; };
    OpenRange(s.path, s.S, s.E);
    const ChunkReader reader = m_rangeReader; // the read-ahead's: one judgement of the source
    const RobustReader::UnreadFn unread = [this](quint64 at, quint64 n) { NoteUnreadable(at, n); };
    std::shared_ptr<ReadCache::Block> chunk;
    for (;;) {
        const quint32 count = quint32(qMin<quint64>(s.c, s.E - s.b));
        // A chunk a recogniser still holds stays as it is; the scan reads into a new one.
        m_parserState.Cache().SetChunk(nullptr);
        if (!chunk || chunk.use_count() > 1)
            chunk = std::make_shared<ReadCache::Block>();
        chunk->Bytes.resize(size_t(count) * ss);
        chunk->Start = byteOf(s.b);
        const ChunkReader::Result r = reader.Read(s.b, count, chunk->Bytes.data(), unread);
        // A last sector the device ends in holds only its bytes: nothing past
        // the source's last byte is a find's.
        chunk->Valid = r.Bytes;
        chunk->Unreadable = r.Unreadable;
        chunk->EndOfDevice = r.EndOfDevice || r.Sectors < count;
        m_parserState.Cache().SetChunk(chunk);
        s.chunk = chunk->Bytes.data();
        m_unreadableSectors += r.Unreadable;
        // A source that stopped responding ends the scan; the finds made stay.
        m_sourceLost = m_sourceLost || r.SourceLost || reader.SourceLost();
        UpdateTimeTexts(s);
        const quint64 before = s.b;
        if (!ScanChunk(s, r.Sectors))
            break;
        if (s.b != before)
            continue;           // a skip moved the scan on to another chunk
        if (r.EndOfDevice || r.Sectors < count || m_sourceLost)
            break;
        s.b += count;
        s.u = 0;
        if (s.b >= s.E || Aborted())
            break;
    }
    CloseRange();
}

void RawFileSys::OpenRange(const QString &devicePath, quint64 startSector, quint64 endSector, quint32 blockBytes,
                           size_t maxBlocks)
{
    const quint32 ss = SectorSize;
    m_rangeReader = ChunkReader(devicePath, ss);
    const ChunkReader reader = m_rangeReader;
    const auto byteOf = [ss](quint64 sector) { return sector > ~quint64(0) / ss ? ~quint64(0) : sector * ss; };
    m_parserState.Clear();
    ReadCache *cache = &m_parserState.Cache();
    const RobustReader::UnreadFn unread = [cache](quint64 at, quint64 n) { cache->NoteUnread(at, n); };
    m_parserState.Cache().Configure(devicePath, ss, byteOf(startSector), byteOf(endSector),
                                    [reader, ss, unread](ReadCache::Block &block) {
                                        const quint32 count = quint32(block.Bytes.size() / ss);
                                        const ChunkReader::Result r =
                                            reader.Read(block.Start / ss, count, block.Bytes.data(), unread);
                                        block.Valid = r.Bytes;
                                        block.Unreadable = r.Unreadable;
                                        block.EndOfDevice = r.EndOfDevice || r.Sectors < count;
                                    },
                                    blockBytes, maxBlocks);
    m_rangeEndSector = endSector;
}

void RawFileSys::CloseRange()
{
    m_rangeEndSector = 0;
    m_parserState.Cache().Reset();
    m_parserState.Clear();
}

// Examines the units u .. available - 1 of the chunk at b. False when the scan
// is over (stop request, or a skip past the end of the range or device).
bool RawFileSys::ScanChunk(ScanState &s, quint32 available)
{
    for (quint32 i = s.u; i < available; ++i) {
        if (Aborted())
            return false;
        if (s.U % ProgressEveryUnits == 0)
            emit SectorReadLabel(tr("Reading Sector: "),
                                 QString::number(s.b + i) + tr(" of ") + QString::number(s.E),
                                 ulong(s.b - s.S + i), s.elapsed, s.remaining);
        ++s.U;
        char skip = 0;
        tagNTDIR record;
        const quint64 sector = s.b + i;
        if (!CheckFileHeader(s.chunk + size_t(i) * SectorSize, &record, s.path, sector, &skip, 0))
            continue;
        if (Aborted())
            return false;
        if (!IsFileableSize(record.Size, s.rangeBytes))
            continue;
        if (!FileFind(record, sector))
            return false;
        if (!skip)
            continue;

        // Step over the file's body.
        s.U += SkipProgressUnits;
        const quint64 step = SkipFindUnits(record.Size, sector, SectorSize);
        if (step >= s.E - sector)
            return false;        // the file reaches the end of the range
        const quint64 n = sector + step;
        if (n < s.b + available) {
            i = quint32(n - s.b) - 1;
            continue;
        }
        if (n < s.b + s.c)
            return false;        // beyond the end of the device
        s.b = s.S + quint64(s.c) * ((n - s.S) / s.c);
        s.u = quint32(n - s.b);
        return true;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Filing

void RawFileSys::BeginFiling()
{
    Initialize();
    m_hitsFiled = 0;
    m_counters.Reset();
    m_counters.NextRawFolderId = EntryIds::FirstRawFolderId;
    m_counters.ScanClock.start();
    m_previewOn = m_showPreview >= 0 ? m_showPreview == 1 : m_settings().ShowPreview;
}

bool RawFileSys::IsFileableSize(quint64 size, quint64 rangeBytes)
{
    return size != 0 && size <= rangeBytes;
}

quint64 RawFileSys::SkipUnits(quint64 size, const QString &typeName, quint64 unitBytes)
{
    quint64 z = size;
    if (typeName.compare(QLatin1String("DV"), Qt::CaseInsensitive) == 0)
        z = z > DvFrameAllowance ? z - DvFrameAllowance : 0;
    if (unitBytes == 0)
        return 1;
    return qMax<quint64>(1, z / unitBytes + (z % unitBytes ? 1 : 0));
}

quint64 RawFileSys::SkipFindUnits(quint64 size, quint64 sector, quint64 unitBytes) const
{
    const quint64 units = SkipUnits(size, TypeName, unitBytes);
    quint64 from = 0;
    if (__builtin_mul_overflow(sector, quint64(SectorSize), &from))
        return units;
    return m_parserState.Cache().UnitsUpToUnread(from, units, unitBytes);
}

bool RawFileSys::FileFind(tagNTDIR &record, quint64 sector)
{
    qint64 folderId = 0;
    if (!FindFolder(&folderId))
        return false;
    record.Flags = EntryFlags::File;
    record.Id = qint64(sector);
    record.Location = sector;
    record.CheckState1 = CheckStates::Unchecked;
    record.ParentId = folderId;
    if (m_model)
        m_model->AddSignatureHit(record, HitName(record));
    ++m_counters.FoundEntryCount;
    ++m_counters.FoundFileCount;
    m_counters.FoundBytes += record.Size;
    if (m_model) {
        m_model->CountFileInFolder(folderId);
    } else if (!IncrementFolderCount(folderId)) {
        QMutexLocker lock(&m_store.ModelMutex);
        m_store.RawFolderList.append(FOLDERCOUNT{quint64(folderId), 1});
    }
    if (m_hitsFiled <= 100 || m_hitsFiled % 2048 == 0)
        emit FileFoundForPID(GetTotalFoundText());
    ++m_hitsFiled;
    MaybePreview(record);
    return true;
}

// The folder of the hit's type name that still has room, made when needed.
// The type's folders fill one after the other (T, T1, T2, ...), so the scan
// keeps the last one of each type in hand instead of walking the full ones.
bool RawFileSys::FindFolder(qint64 *folderId)
{
    if (Aborted())
        return false;
    const QByteArray type = TypeName.toLatin1();
    int suffix = m_folderSuffix.value(type, 0);
    QByteArray name = suffix ? type + QByteArray::number(suffix) : type;
    for (;;) {
        const int index = m_folderByName.value(name, -1);
        if (index < 0 || index >= Folders.size() || Folders[index].Name != name)
            break;
        RAWFOLDER &folder = Folders[index];
        if (folder.FileCount <= FolderFileLimit) {
            ++folder.FileCount;
            *folderId = folder.FolderId;
            return true;
        }
        name = type + QByteArray::number(++suffix);
        m_folderSuffix.insert(type, suffix);
    }

    RAWFOLDER folder;
    folder.Name = name;
    folder.FolderId = ResultModel::SignatureFolderIdBase + qint64(m_counters.NextRawFolderId++);
    m_folderByName.insert(name, int(Folders.size()));
    Folders.append(folder);
    *folderId = folder.FolderId;

    tagNTDIR entry;
    entry.Flags = EntryFlags::Folder;
    entry.Id = folder.FolderId;
    entry.ParentId = ResultModel::GroupFolderId(LastHitCategory);
    entry.CheckState1 = CheckStates::Unchecked;
    if (m_counters.FoundEntryCount == 0)
        emit CreateDirTreeRootItem();
    ++m_counters.FoundEntryCount;
    ++m_counters.FoundFolderCount;
    m_store.FolderReady = false;
    emit AddDirToTree(&entry, QString::fromLatin1(name), char(LastHitCategory));
    emit FileFoundForPID(GetTotalFoundText());
    return true;
}

QString RawFileSys::HitName(const tagNTDIR &record) const
{
    if (m_metadataText.isEmpty())
        return QString::number(record.Location) + QLatin1Char('.') + TypeName;
    QString name = m_metadataText + QLatin1Char('.') + TypeName;
    static const QString removed = QStringLiteral("/*?<|>\"");
    name.removeIf([](QChar c) { return removed.contains(c); });
    return name;
}

void RawFileSys::MaybePreview(const tagNTDIR &record)
{
    const bool plainImage = TypeName.compare(QLatin1String("PNG"), Qt::CaseInsensitive) == 0
        || TypeName.compare(QLatin1String("BMP"), Qt::CaseInsensitive) == 0
        || TypeName.compare(QLatin1String("GIF"), Qt::CaseInsensitive) == 0;
    const bool candidate = m_previewOn && record.Size <= PreviewSizeLimit && IsPhotoFileType(TypeName)
        && (record.Preview1Offset != 0 || plainImage);
    // At least every 100th filed hit: a countdown past 100 waits for the next candidate.
    if (candidate && m_counters.PreviewCountdown >= PreviewEveryHits) {
        m_counters.PreviewCountdown = 0;
        emit GetPreview(record, TypeName);
    }
    ++m_counters.PreviewCountdown;
}

void RawFileSys::UpdateTimeTexts(ScanState &s)
{
    s.elapsed.clear();
    s.remaining.clear();
    if (s.b == s.S)
        return;
    const QElapsedTimer &clock = m_counters.ScanClock;
    const quint64 t = quint64(clock.isValid() ? clock.elapsed() : 0) / 1000;
    TimeTexts(t, s.b - s.S, s.E - s.S, &s.elapsed, &s.remaining);
}

void RawFileSys::TimeTexts(quint64 seconds, quint64 done, quint64 total, QString *elapsed, QString *remaining)
{
    elapsed->clear();
    remaining->clear();
    if (done == 0)
        return;
    const quint64 rest = total > done ? total - done : 0;
    if (seconds != 0)
        *elapsed = ScanTimeText::Format(seconds, tr("elapsed"));
    const quint64 r = quint64(double(seconds) * double(rest) / double(done));
    if (r != 0)
        *remaining = ScanTimeText::Format(r, tr("left"));
}
