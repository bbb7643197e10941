#pragma once

#include "device/ChunkReader.h"
#include "formats/ParserHelpers.h"
#include "formats/ParserState.h"
#include "formats/ParserTable.h"
#include "formats/tagNTDIR.h"
#include "scan/ScanSessionParts.h"
#include "scan/SignatureIndex.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class ResultModel;

// One folder of finds of one type name made by a raw scan.
struct RAWFOLDER
{
    QByteArray Name;      // type name, or type name and a number for an overflow folder
    qint64 FolderId = 0;  // id of the folder's entry in the result model
    quint16 FileCount = 0; // files after the first (the limit test)
};

// How hits of built-in types are sized: the recognisers of the formats table,
// or a stand-in table in tests.
struct RecogniserSet
{
    using RunFn = ParseOutcome (*)(int typeId, const ParserContext &ctx, tagNTDIR *record, char *skipFlag,
                                   quint8 mode);
    using HasFn = bool (*)(int typeId);
    RunFn Run = nullptr;
    HasFn Has = nullptr;

    static RecogniserSet BuiltIn() { return {&ParserTable::Run, &ParserTable::HasParser}; }
};

// The signature scanner: the state of one signature job (a raw scan, or a
// single re-examination of a file), the signature dispatcher and the raw scan
// loop. Made afresh for every job and used by the thread that made it.
//
// The scanner works for the scan session whose parts it is made with
// (ScanSession::Parts): it counts into the session's counters and files into
// its store (through the result model when one is set). Construction reads
// the session's scan header list (ResultStore::CheckedHeaderList) once
// and compiles it into a SignatureIndex; switching types on and off affects
// the scanners made afterwards.
class RawFileSys : public QObject, public ParserHelpers
{
    Q_OBJECT

public:
    // Geometry: SectorSize bytes per sector (2048 on optical media, else the
    // device's sector size g_SectorSize when it is a multiple of 512 up to
    // 64 KiB, else 512); SectorsPerRead sectors per raw-scan read (1 on
    // optical media, else 1 MiB worth).
    explicit RawFileSys(const ScanSessionParts &session);
    RawFileSys(const ScanSessionParts &session, const RecogniserSet &recognisers);
    ~RawFileSys() override;

    // Empties the folder list, the metadata text and the recognisers' state.
    void Initialize();

    // Whether photos are previewed while the raw scan runs; without a call the
    // scan takes the session's ScanSettings::ShowPreview when it starts.
    void SetShowPreview(bool show) { m_showPreview = show ? 1 : 0; }

    // Where the raw scan files its finds; without one nothing is filed.
    void SetResultModel(ResultModel *model) { m_model = model; }

    // The signature dispatcher: true when a file of an enabled type begins at
    // the start of the 512-byte unit and was sized; the record is then filled,
    // TypeName holds the shortened type name and LastHitCategory the category.
    // The skip flag is passed to the recognisers that take it (never reset
    // here). mode 0 from scans, 1 for the preview ranges of a known file.
    bool CheckFileHeader(const unsigned char *unit, tagNTDIR *record, const QString &devicePath, quint64 sector,
                         char *skipFlag, quint8 mode);

    // The raw scan of the sectors start up to (not including) end.
    void StartScan(quint64 startSector, quint64 endSector, const QString &devicePath);

    // --- Filing, shared by the raw scan and the HFS+ block scan ---
    // The start of a scan's filing: an empty folder list, the found totals,
    // the folder numbers and the preview countdown at their start, the scan
    // clock restarted and the preview setting read.
    void BeginFiling();
    // Files the hit CheckFileHeader just accepted at sector (id and location
    // of the find) in the folder of its type name, made when needed, with the
    // totals and the running preview. False when a stop request came while
    // the folder was looked for (nothing was filed).
    bool FileFind(tagNTDIR &record, quint64 sector);
    // A scan that reads its own units (the HFS-family block scan) opens the
    // sectors its finds are bounded by before its first CheckFileHeader: the
    // recognisers then see the bytes left to the range's end and read through
    // the shared read-ahead. CloseRange ends it (the raw scan does both itself).
    // blockBytes: the read-ahead's block (0: its own choice, 64 KiB);
    // maxBlocks: the blocks it keeps (0: its own choice, 256).
    void OpenRange(const QString &devicePath, quint64 startSector, quint64 endSector, quint32 blockBytes = 0,
                   size_t maxBlocks = 0);
    void CloseRange();
    // Forgets what the recognisers carried from hit to hit in their own slots
    // (walk memos, per-type state); the read-ahead and the byte searches'
    // marks stay. For hits that lie apart, where a memo never pays back.
    void ForgetWalkMemos() { m_parserState.ClearSlots(); }
    // Such a scan hands each chunk it reads to the shared read-ahead before
    // examining it (null before the next read), so the recognisers read what
    // the scan holds instead of reading the device again.
    void ShareChunk(ReadCache::BlockPtr chunk) { m_parserState.Cache().SetChunk(std::move(chunk)); }
    // Reads from sector (SectorSize units) of the open range through its
    // read-ahead, with ReadDeviceSectors' results; 0 past a sector beyond 64 bits.
    int ReadThroughRange(quint64 sector, void *buffer, quint32 byteCount)
    {
        quint64 at = 0;
        if (__builtin_mul_overflow(sector, quint64(SectorSize), &at))
            return 0;
        return m_parserState.Cache().Read(at, buffer, byteCount);
    }
    // A stretch of device bytes the scan read in its own chunk that could not
    // be read (zeros there).
    void NoteUnreadable(quint64 deviceByte, quint64 length) { m_parserState.Cache().NoteUnread(deviceByte, length); }
    // Units of unitBytes to step over after the find CheckFileHeader just
    // accepted at sector (SectorSize units), of size bytes, that asked for a skip:
    // SkipUnits, but no further than the end of the first stretch inside
    // them that the scan or the recognisers could not read. Where the find
    // was sized by walking on over such zeros, the files behind them are
    // then still looked at.
    quint64 SkipFindUnits(quint64 size, quint64 sector, quint64 unitBytes) const;
    // Whether a sized hit is filed: a size of 0, or one larger than the
    // whole scanned range, is passed over and causes no skip.
    static bool IsFileableSize(quint64 size, quint64 rangeBytes);
    // Units of unitBytes to step over after a find that asked for a skip: the
    // units its size covers, at least 1. A DV find keeps its last frame's
    // worth for another look.
    static quint64 SkipUnits(quint64 size, const QString &typeName, quint64 unitBytes);
    // The elapsed and remaining time texts of a scan that has done `done`
    // of `total` units in `seconds`; empty parts are left out.
    static void TimeTexts(quint64 seconds, quint64 done, quint64 total, QString *elapsed, QString *remaining);

    // --- Helpers ---
    QString GetTotalFoundText() const;
    bool IncrementFolderCount(qint64 folderId);
    static bool GetUserHeaderFileSize(tagNTDIR *record, quint32 maximumSizeKb);
    static bool IsPhotoFileType(const QString &typeName);
    // "JPEG, JPG" -> "JPEG" and the other composite names; others unchanged.
    static QString ShortTypeName(const QString &typeName);

    quint32 SectorSize = 512;
    quint32 SectorsPerRead = 2048;
    QString TypeName;                  // shortened type name of the last hit
    quint8 LastHitCategory = 1;        // 1 photo, 2 audio, 3 video
    QList<RAWFOLDER> Folders;

    // The name text of the last recognised file (date, camera, dimensions...).
    const QString &MetadataText() const { return m_metadataText; }
    // Sectors of the last raw scan that could not be read (read as zeros).
    quint64 UnreadableSectors() const { return m_unreadableSectors; }
    // Whether the source stopped responding (reads failed past the cache
    // where it had read well) during the last raw scan or the reads of the
    // open range, which then ended there.
    bool SourceLost() const { return m_sourceLost || m_rangeReader.SourceLost(); }
    const SignatureIndex &Index() const { return m_index; }

signals:
    void GetPreview(const tagNTDIR &record, const QString &typeName);
    void SectorReadLabel(const QString &label, const QString &sectorText, ulong done, const QString &elapsed,
                         const QString &remaining);
    void MaxProgressRange(ulong sectors);
    void RawRecoveryProgressReset();
    void RawRecoveryWidgetVisibility(const QString &totals);
    void AddDirToTree(tagNTDIR *folder, const QString &name, char category);
    void CreateDirTreeRootItem();
    void ExactSizeCalculatedFinished();
    void ScanningFiles(const char *text);
    void FileFoundForPID(const QString &totals);

private:
    struct ScanState;
    void BuildIndex();
    bool SizeHit(const USERHEADER &h, tagNTDIR *record, const QString &devicePath, quint64 sector, char *skipFlag,
                 quint8 mode);
    void ScanRange(ScanState &s);
    bool ScanChunk(ScanState &s, quint32 available);
    bool FindFolder(qint64 *folderId);
    void MaybePreview(const tagNTDIR &record);
    void UpdateTimeTexts(ScanState &s);
    QString HitName(const tagNTDIR &record) const;

    std::function<ScanSettings()> m_settings; // the session's settings when asked
    ResultStore &m_store;
    ScanCounters &m_counters;
    RecogniserSet m_recognisers;
    QHash<QByteArray, int> m_folderByName;   // folder name -> place in Folders
    QHash<QByteArray, int> m_folderSuffix;   // type name -> suffix of its last folder
    // What the recognisers keep across the hits of this job: the read-ahead
    // (serving the raw scan's range while it runs), search marks, slots.
    ParserState m_parserState;
    quint64 m_rangeEndSector = 0; // end of the running raw scan's range; 0 outside one
    // The reads of the open range, the scan's chunks and the read-ahead's
    // blocks alike: one judgement of whether the source still answers.
    ChunkReader m_rangeReader{QString(), 512};
    bool m_sourceLost = false; // the last scan's source stopped responding
    SignatureIndex m_index;
    std::vector<int> m_matches;
    QString m_metadataText;
    ResultModel *m_model = nullptr;
    quint64 m_unreadableSectors = 0;
    int m_showPreview = -1; // -1: from the session's settings
    bool m_previewOn = false;  // the running preview of this scan
    quint64 m_hitsFiled = 0;   // paces the totals texts
};
