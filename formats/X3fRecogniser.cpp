#include "formats/X3fRecogniser.h"

#include "formats/FileBytes.h"
#include "formats/ParserHelpers.h"
#include "formats/RawNameParts.h"
#include "formats/TiffReader.h"
#include "formats/TiffTags.h"
#include "formats/tagNTDIR.h"

#include <unordered_map>

namespace {

const QByteArray kDirectoryMark("SECd\0\0\2\0", 8);
const QByteArray kImageMark("SECi\0\0\2\0", 8);
const QByteArray kJpegWithExif("\xFF\xD8\xFF\xE1", 4);
// Directory entries looked at for the preview, at most (cameras write a
// handful).
constexpr quint32 kMaxEntries = 64;
// An image section's header; its data follows.
constexpr quint64 kSectionHeader = 28;
// The JPEG's EXIF TIFF header, from the section's start.
constexpr quint64 kExifAt = 40;
constexpr quint16 kNotePreviewStart = 0x001A; // in the Sigma maker note
constexpr quint16 kNotePreviewLength = 0x001B;
// The Sigma maker note's header ("SIGMA", zeros and a version).
constexpr quint64 kNoteHeader = 10;

// The section directories the scan has looked at, so that each is read once
// however many headers search past it: every directory mark from `from` up
// to `to` (device bytes) was examined, and a directory whose closing word
// points back at a file start is kept under that start (the first one).
struct X3fDirectories
{
    quint64 from = 0;
    quint64 to = 0;
    std::unordered_map<quint64, quint64> byStart;
};

class X3fWalk
{
public:
    X3fWalk(const ParserContext &ctx, tagNTDIR *record) : m_ctx(ctx), m_rec(record), m_reader(ctx, false) {}

    bool Run(QString &info);

private:
    // File position of the directory that ends this file, or NotFound.
    quint64 FindDirectory();
    // Examines the directory mark at file position `j`: the file start its
    // closing word points back at is noted.
    void Examine(quint64 j, X3fDirectories &dirs);
    bool FindPreview(quint64 dir, quint32 n);
    quint32 JpegLength(quint64 section, quint32 sectionLength);
    void ReadExif(quint64 section);

    const ParserContext &m_ctx;
    tagNTDIR *m_rec;
    TiffReader m_reader; // little-endian, at the file's start
    RawNameParts m_name;
};

bool X3fWalk::Run(QString &info)
{
    *m_rec = tagNTDIR();
    if (m_reader.Bytes(0, 4) != "FOVb")
        return false;
    const quint64 j = FindDirectory();
    if (j != ParserContext::NotFound) {
        // The directory: mark, count, 12-byte entries, then the 4-byte offset
        // of the directory that ends the file.
        const quint32 n = m_reader.U32Or(j + 8);
        m_rec->Size = j + 16 + 12 * quint64(n);
        if (FindPreview(j, n))
            ReadExif(m_rec->Preview1Offset - kSectionHeader);
    }
    ParserHelpers::DropPreviewsPast(m_rec, X3fRecogniser::kMaxFileBytes);
    m_name.Compose(info, m_rec, false);
    if (m_rec->Preview1Offset == 0)
        m_rec->Preview1Length = quint32(m_rec->Size);
    return true;
}

quint64 X3fWalk::FindDirectory()
{
    const quint64 limit = qMin(m_ctx.BytesLeft(), X3fRecogniser::kMaxFileBytes);
    if (limit < 16)
        return ParserContext::NotFound;
    X3fDirectories &dirs = m_ctx.Slot<X3fDirectories>();
    const quint64 start = m_ctx.DeviceByte(0);
    if (start < dirs.from) {
        dirs = X3fDirectories();
        dirs.from = dirs.to = start;
    }
    dirs.to = qMax(dirs.to, start);
    for (;;) {
        const auto known = dirs.byStart.find(start);
        if (known != dirs.byStart.end())
            return known->second - start;
        const quint64 from = dirs.to - start;
        if (from + 16 > limit || m_ctx.Aborted())
            return ParserContext::NotFound;
        const quint64 j = m_ctx.Find(from, limit - 15, kDirectoryMark);
        if (m_ctx.Aborted())
            return ParserContext::NotFound;
        if (j == ParserContext::NotFound) {
            dirs.to = start + limit - 15;
            continue;
        }
        Examine(j, dirs);
        dirs.to = start + j + 1;
    }
}

void X3fWalk::Examine(quint64 j, X3fDirectories &dirs)
{
    FileBytes bytes(m_ctx);
    quint32 n = 0, back = 0;
    if (!bytes.U32(j + 8, false, n))
        return;
    const quint64 length = 16 + 12 * quint64(n);
    // A file holds its directory: its start lies at most that far before
    // the directory's end.
    if (length > X3fRecogniser::kMaxFileBytes || !bytes.U32(j + length - 4, false, back) || back > j
        || length > X3fRecogniser::kMaxFileBytes - back)
        return;
    const quint64 dir = m_ctx.DeviceByte(j);
    dirs.byStart.emplace(dir - back, dir);
}

bool X3fWalk::FindPreview(quint64 dir, quint32 n)
{
    for (quint32 k = 0; k < qMin(n, kMaxEntries) && !m_ctx.Aborted(); ++k) {
        const quint64 e = dir + 12 + 12 * quint64(k);
        const quint64 s = m_reader.U32Or(e);
        if (s >= dir || m_reader.Bytes(s, 8) != kImageMark || m_reader.Bytes(s + kSectionHeader, 4) != kJpegWithExif)
            continue;
        m_name.SetSize(m_reader.U32Or(s + 16), m_reader.U32Or(s + 20));
        m_rec->Preview1Offset = s + kSectionHeader;
        m_rec->Preview1Length = JpegLength(s, m_reader.U32Or(e + 4));
        return true;
    }
    return false;
}

// The JPEG's length: up to its end-of-image marker near the section's end
// (sections are padded), or the whole section data without one.
quint32 X3fWalk::JpegLength(quint64 section, quint32 sectionLength)
{
    if (sectionLength < kSectionHeader + 2)
        return 0;
    const quint64 data = section + kSectionHeader;
    const quint64 dataLength = sectionLength - kSectionHeader;
    const qint64 tail = qint64(qMin<quint64>(dataLength, 16));
    const QByteArray last = m_reader.Bytes(data + dataLength - quint64(tail), tail);
    const int eoi = last.lastIndexOf(QByteArray("\xFF\xD9", 2));
    return eoi < 0 ? quint32(dataLength) : quint32(dataLength - quint64(tail) + quint64(eoi) + 2);
}

// The preview's big-endian EXIF block: the date, the camera text (left out,
// with the second preview, when it carries DNGVersion) and the second
// preview from the Sigma maker note.
void X3fWalk::ReadExif(quint64 section)
{
    const quint64 t = section + kExifAt;
    TiffReader exif(m_ctx, true, t);
    quint32 ifd0At = 0;
    TiffDirectory ifd0, note;
    if (exif.Bytes(0, 4) != QByteArray("MM\0\x2A", 4) || !exif.U32At(4, ifd0At) || !exif.ReadDirectory(ifd0At, ifd0))
        return;
    if (const TiffEntry *date = ifd0.Find(TiffTag::DateTime)) {
        const QByteArray value = exif.Value(*date, 64);
        if (!value.isEmpty())
            m_name.SetDate(value);
    }
    if (ifd0.Find(TiffTag::DngVersion))
        return;
    if (const TiffEntry *make = ifd0.Find(TiffTag::Make))
        m_name.TakeMaker(exif.Value(*make, RawNameParts::kTextBytes));
    if (const TiffEntry *model = ifd0.Find(TiffTag::Model))
        m_name.TakeModel(exif.Value(*model, RawNameParts::kTextBytes - 1));
    const quint32 noteAt = exif.MakerNoteAt(ifd0);
    if (noteAt == 0 || !exif.ReadDirectory(quint64(noteAt) + kNoteHeader, note))
        return;
    if (const TiffEntry *start = note.Find(kNotePreviewStart))
        m_rec->Preview2Offset = t + start->value;
    if (const TiffEntry *length = note.Find(kNotePreviewLength))
        m_rec->Preview2Length = length->value;
}

} // namespace

bool X3fRecogniser::GetX3fFileSize(const ParserContext &ctx, tagNTDIR *record)
{
    if (!record)
        return false;
    QString scratch;
    X3fWalk walk(ctx, record);
    return walk.Run(ctx.infoText ? *ctx.infoText : scratch);
}
