/*
 * Converts scan information between memory and the bytes of its file. The header has text fields
 * of fixed width, the reader state varies in length with its tables, and each find takes one entry
 * of fixed size. Numbers are little-endian, and nothing in the bytes names a field, so position
 * alone gives meaning. The offsets of EncodeEntry and DecodeEntry must therefore change together,
 * and both need the same fs value for an entry. No function keeps state between calls; the caller
 * puts the pieces in order.
 */
#include "recover/ScanInfoCodec.h"

#include "device/ByteCursor.h"
#include "device/ByteWriter.h"

#include <cstring>

const char ScanInfoCodec::Signature[] = "wkkrzmtdzxqyvfle_lumidrak";
const char ScanInfoCodec::OwnerText[] = "Vantrel Pelorix Dirud Orezidev scan information";

namespace {

// The widths also give the positions: signature at 0, owner text at 32, save time at 96.
constexpr int SignatureField = 32;
constexpr int OwnerField = 64;
constexpr int TimeField = 64;

// Appends little-endian values to a growing byte array.
class Appender
{
public:
    explicit Appender(QByteArray *out) : m_out(out) {}
    void U8(quint8 v) { m_out->append(char(v)); }
    void U16(quint16 v) { Le(v, 2); }
    void U32(quint32 v) { Le(v, 4); }
    void U64(quint64 v) { Le(v, 8); }
    void Bytes(const QByteArray &b) { m_out->append(b); }

private:
    void Le(quint64 v, int n)
    {
        // The lowest byte goes first: 0x1234 written in two bytes becomes 34 12.
        for (int i = 0; i < n; ++i)
            m_out->append(char((v >> (8 * i)) & 0xFF));
    }
    QByteArray *m_out;
};

// The order of these calls is the format. The table carries no byte length of its own; it follows
// from FatSectors times the sector size, which TablesMatch checks.
void AppendFat(Appender &a, const FatReaderState &s)
{
    a.U32(s.FatSectors);
    a.U8(s.Kind);
    a.U8(s.Mode);
    a.U32(s.ClusterCount);
    a.Bytes(s.Fat);
    a.U8(s.SectorsPerCluster);
    a.U32(s.RootDirSectors);
    a.U32(s.ReservedSectors);
    a.U8(s.AbsoluteSectors);
}

void AppendExFat(Appender &a, const ExFatReaderState &s)
{
    a.U32(s.SectorsPerCluster);
    a.U32(s.ClustersInUse);
    a.U8(s.BootState);
    a.U8(s.Mode);
    a.U32(s.FatLength);
    a.U32(s.RootCluster);
    a.U32(s.FatOffset);
    a.U32(s.ClusterCount);
    // In mode 2 no table bytes follow, although FatLength is still written, so the mode has to be
    // known before the table is reached.
    if (s.Mode != 2)
        a.Bytes(s.Fat);
    a.U8(s.AbsoluteSectors);
}

void AppendNtfs(Appender &a, const NtfsReaderState &s)
{
    // The two bytes after the sectors per cluster repeat the first two of
    // the MFT field, as files of this format always held them.
    a.U16(s.SectorsPerCluster);
    a.U16(quint16(s.MftSector & 0xFFFF));
    a.U64(s.MftSector);
    a.U64(s.MirrorSector);
    a.U32(s.RunCount);
    a.U32(quint32(s.RunTable.size()));
    a.U16(s.FirstRecord);
    a.U32(s.LocationCount);
    // This flag comes before the table because it tells which of the two follows: the run table,
    // sized by RunCount, or the location table, sized by LocationCount.
    a.U8(s.HasRunTable);
    a.Bytes(s.HasRunTable ? s.RunTable : s.LocationTable);
    a.U8(s.RawMode);
}

// Compares each table's real size with the count written beside it, since a mismatch would shift
// every field after the table. A FAT of 200 sectors of 512 bytes must hold 102400 bytes. Other
// volume classes write no table and always match.
bool TablesMatch(const VOLUMEINFO &record, const ScanReaderState &state)
{
    const quint64 ss = ScanInfoCodec::SectorSizeOf(record);
    switch (record.FsClass) {
    case FsClassCode::Fat:
        return quint64(state.Fat.Fat.size()) == quint64(state.Fat.FatSectors) * ss;
    case FsClassCode::ExFat:
        return state.ExFat.Mode == 2 || quint64(state.ExFat.Fat.size()) == quint64(state.ExFat.FatLength) * ss;
    case FsClassCode::Ntfs:
        return state.Ntfs.HasRunTable
                   ? quint64(state.Ntfs.RunTable.size()) == quint64(state.Ntfs.RunCount) * ScanInfoCodec::NtfsRunEntryBytes
                   : quint64(state.Ntfs.LocationTable.size())
                         == quint64(state.Ntfs.LocationCount) * ScanInfoCodec::NtfsLocationEntryBytes;
    default:
        return true;
    }
}

} // namespace

bool ScanInfoCodec::IsFileSystemForm(const VOLUMEINFO &record)
{
    return record.FsClass == FsClassCode::Fat || record.FsClass == FsClassCode::ExFat
           || record.FsClass == FsClassCode::Ntfs;
}

bool ScanInfoCodec::HasSectorCount(const VOLUMEINFO &record)
{
    // An image file, or a volume found inside one.
    return IsImageKind(record.MediaKind) || record.VolumeSubKind == 2;
}

// A size outside the four listed, zero included, counts as 512, so the table sizes are never
// worked out from an odd value.
quint32 ScanInfoCodec::SectorSizeOf(const VOLUMEINFO &record)
{
    switch (record.SectorSize) {
    case 512:
    case 1024:
    case 2048:
    case 4096:
        return record.SectorSize;
    default:
        return 512;
    }
}

QByteArray ScanInfoCodec::EncodeHeader(const QString &saveTime)
{
    ByteWriter w(HeaderSize);
    w.Bytes(0, QByteArray(Signature));
    w.Bytes(SignatureField, QByteArray(OwnerText));
    // The time is cut to 63 characters, so text never fills the last byte of its field;
    // DecodeHeader ends the text at the first zero byte.
    w.Bytes(SignatureField + OwnerField, saveTime.toLatin1().left(TimeField - 1));
    return w.Data();
}

QByteArray ScanInfoCodec::EncodeState(const VOLUMEINFO &record, const ScanReaderState &state, bool *ok)
{
    // A mismatch is only reported: the bytes are built all the same, so a caller that needs a
    // readable file must look at ok. A null ok skips the check.
    if (ok)
        *ok = TablesMatch(record, state);
    QByteArray out;
    if (!IsFileSystemForm(record))
        return out;
    Appender a(&out);
    // The count has no marker of its own. Whoever reads the state must apply the same
    // HasSectorCount test, or every later field is read 8 bytes off.
    if (HasSectorCount(record))
        a.U64(state.SectorCount);
    if (record.FsClass == FsClassCode::Fat)
        AppendFat(a, state.Fat);
    else if (record.FsClass == FsClassCode::ExFat)
        AppendExFat(a, state.ExFat);
    else
        AppendNtfs(a, state.Ntfs);
    return out;
}

QByteArray ScanInfoCodec::EncodeEntry(const tagNTDIR &r, bool fs)
{
    ByteWriter w(EntrySize);
    w.U64LE(0, r.Location);
    w.U64LE(8, r.Size);
    w.U64LE(16, r.Preview1Offset);
    w.U64LE(24, r.Preview2Offset);
    w.U32LE(32, r.Preview1Length);
    w.U32LE(36, r.Preview2Length);
    if (fs) {
        w.U32LE(40, r.ModifiedDate);
        w.U32LE(44, r.CreatedDate);
        w.U32LE(48, r.ModifiedTime);
        w.U32LE(52, r.CreatedTime);
    }
    w.U64LE(56, quint64(r.ParentId));
    w.U64LE(64, quint64(r.Id));
    // The mark is written as unchecked whatever the record holds, so a save's selection does not
    // pass into the file.
    w.U8(72, CheckStates::Unchecked);
    w.U8(73, r.Flags);
    // Byte 74: the category of a signature find; in the file-system form the
    // allocation flag (an exFAT file whose clusters follow its chain).
    w.U8(74, fs ? r.AllocationFlag : r.Category);
    if (fs) {
        w.U8(75, r.Deleted);
        w.U8(76, r.FoundBySignature);
    }
    w.U8(77, r.MovieKind);
    w.U8(78, r.SpecialSave);
    // 79: the writer's folder-item word, which has no meaning in a file; its
    // second bit keeps the find's damage mark (the volume's maps hold less of
    // it than its size, or its run was bent), so that a resumed scan saves
    // it marked damaged as the scan did; its third bit, that the mark is one
    // of clusters guessed. Files written without them read as undamaged, as
    // before.
    const quint32 guessed = r.Damaged == DamageMarks::ClustersGuessed ? GuessedBit : 0u;
    // The bits add up: a folder with guessed clusters in the file-system form gives 1 + 2 + 4 = 7,
    // a file with any other damage mark gives 2.
    w.U32LE(79, (fs && r.IsFolder() ? 1u : 0u) | (r.Damaged ? DamagedBit | guessed : 0u));
    return w.Data();
}

bool ScanInfoCodec::DecodeHeader(QByteArrayView bytes, QString *saveTime, QString *error)
{
    // The length is tested first because the reads below use fixed positions within the header. On
    // failure the error is set and saveTime stays untouched.
    if (bytes.size() < HeaderSize) {
        *error = QStringLiteral("the file is shorter than its header");
        return false;
    }
    ByteCursor c(bytes);
    if (!c.Matches(0, Signature, SignatureBytes)) {
        *error = QStringLiteral("no scan-information signature");
        return false;
    }
    if (c.Text8(SignatureField, OwnerField) != QLatin1String(OwnerText)) {
        *error = QStringLiteral("written by another program");
        return false;
    }
    const QByteArray time = c.Bytes(SignatureField + OwnerField, TimeField);
    // A field without a zero byte is taken at its full 64 characters.
    const qsizetype end = time.indexOf('\0');
    *saveTime = QString::fromLatin1(end < 0 ? time : time.left(end));
    return true;
}

void ScanInfoCodec::DecodeEntry(QByteArrayView bytes, bool fs, tagNTDIR *r)
{
    *r = tagNTDIR();
    // The bytes must hold a whole entry, as the last read covers bytes 79 to 82.
    ByteCursor c(bytes);
    r->Location = c.U64LE(0);
    r->Size = c.U64LE(8);
    r->Preview1Offset = c.U64LE(16);
    r->Preview2Offset = c.U64LE(24);
    r->Preview1Length = c.U32LE(32);
    r->Preview2Length = c.U32LE(36);
    if (fs) {
        r->ModifiedDate = c.U32LE(40);
        r->CreatedDate = c.U32LE(44);
        r->ModifiedTime = c.U32LE(48);
        r->CreatedTime = c.U32LE(52);
    }
    r->ParentId = qint64(c.U64LE(56));
    r->Id = qint64(c.U64LE(64));
    r->CheckState1 = c.U8(72);
    r->Flags = c.U8(73);
    if (fs) {
        r->AllocationFlag = c.U8(74);
        r->Deleted = c.U8(75);
        r->FoundBySignature = c.U8(76);
    } else {
        r->Category = c.U8(74);
    }
    r->MovieKind = c.U8(77);
    r->SpecialSave = c.U8(78);
    const quint32 word = c.U32LE(79);
    // The guessed bit counts only together with the damaged bit: 6 gives ClustersGuessed, 2 gives
    // Doubted and 4 alone gives None. The folder bit is not read back.
    r->Damaged = !(word & DamagedBit) ? DamageMarks::None
                 : (word & GuessedBit) ? DamageMarks::ClustersGuessed
                                       : DamageMarks::Doubted;
}
