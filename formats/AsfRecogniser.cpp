#include "formats/AsfRecogniser.h"

#include "formats/FileBytes.h"
#include "formats/tagNTDIR.h"

#include <cstring>

namespace {

// Object identifiers as stored. The header and data objects are known by
// their first 8 bytes.
const char kHeader[] = "\x30\x26\xB2\x75\x8E\x66\xCF\x11";
const char kData[] = "\x36\x26\xB2\x75\x8E\x66\xCF\x11";
const char kFileProperties[] = "\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65";
const char kCodecList[] = "\x40\x52\xD1\x86\x1D\x31\xD0\x11\xA3\xA4\x00\xA0\xC9\x03\x48\xF6";
const char kContentDescription[] = "\x33\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C";
const char kStreamProperties[] = "\x91\x07\xDC\xB7\xB7\xA9\xCF\x11\x8E\xE6\x00\xC0\x0C\x20\x53\x65";
const char kVideoStream[] = "\xC0\xEF\x19\xBC\x4D\x5B\xCF\x11\xA8\xFD\x00\x80\x5F\x5C\x44\x2B";
const char kAudioStream[] = "\x40\x9E\x69\xF8\x4D\x5B\xCF\x11\xA8\xFD\x00\x80\x5F\x5C\x44\x2B";

constexpr quint64 kObjectHeader = 24; // identifier and 64-bit size
constexpr quint64 kFirstHeaderObject = 30;
// Header objects read at most, and the part of the file they are read in
// (512 sectors).
constexpr int kMaxObjects = 1024;
constexpr quint64 kHeaderWindowSectors = 512;
// Codec entries looked at, bytes of a title taken (64 characters), objects
// followed behind the data object.
constexpr quint32 kMaxCodecs = 64;
constexpr quint64 kMaxTitleBytes = 128;
constexpr int kMaxTrailingObjects = 16;

// What the header says.
struct AsfHeader
{
    bool fileProperties = false;
    quint64 declaredSize = 0;
    bool codecList = false;
    quint32 codecs = 0;
    bool video = false; // a video stream or codec is listed
    bool audio = false;
    bool hasTitle = false;
    QString title;
};

class AsfWalk
{
public:
    explicit AsfWalk(const ParserContext &ctx) : m_ctx(ctx), m_bytes(ctx) {}

    bool Run(tagNTDIR *record, int variant, char *skipPastFile);

private:
    bool Object(quint64 at, const char *id, quint64 n = 16) { return m_bytes.Matches(at, id, n); }
    quint64 U64(quint64 at)
    {
        quint32 low = 0, high = 0;
        return m_bytes.U32(at, false, low) && m_bytes.U32(at + 4, false, high) ? quint64(high) << 32 | low : 0;
    }
    void ReadHeaderObjects(quint64 headerSize);
    void ReadCodecList(quint64 at, quint64 end);
    void ReadTitle(quint64 at, quint64 end);
    bool Takes(int variant) const;
    bool EndsAtDeclaredSize(quint64 from);

    const ParserContext &m_ctx;
    FileBytes m_bytes;
    AsfHeader m_h;
};

bool AsfWalk::Run(tagNTDIR *record, int variant, char *skipPastFile)
{
    if (!Object(0, kHeader, 8))
        return false;
    const quint64 headerSize = U64(16);
    // The header and, right behind it, the data object.
    quint64 objects = headerSize;
    if (!m_bytes.At(objects, 1))
        return false;
    if (Object(objects, kData, 8)) {
        const quint64 data = U64(objects + 16);
        objects = data > ~quint64(0) - objects ? ~quint64(0) : objects + data;
    }
    ReadHeaderObjects(headerSize);
    if (!m_h.fileProperties || !Takes(variant))
        return false;
    record->Size = qMax(m_h.declaredSize, objects);
    if (m_h.hasTitle && m_ctx.infoText)
        *m_ctx.infoText = m_h.title;
    if (skipPastFile && EndsAtDeclaredSize(objects))
        *skipPastFile = 1;
    return true;
}

void AsfWalk::ReadHeaderObjects(quint64 headerSize)
{
    const quint64 window = kHeaderWindowSectors * m_ctx.sectorSize;
    const quint64 end = qMin(headerSize, window);
    quint64 at = kFirstHeaderObject;
    for (int i = 0; i < kMaxObjects && at < end && end - at >= kObjectHeader && !m_ctx.Aborted(); ++i) {
        const quint64 size = U64(at + 16);
        if (size < kObjectHeader || size > end - at)
            break;
        const quint64 objectEnd = at + size;
        if (Object(at, kFileProperties) && objectEnd >= at + 48) {
            m_h.fileProperties = true;
            m_h.declaredSize = U64(at + 40);
        } else if (Object(at, kCodecList)) {
            ReadCodecList(at, objectEnd);
        } else if (Object(at, kContentDescription)) {
            ReadTitle(at, objectEnd);
        } else if (Object(at, kStreamProperties)) {
            m_h.video = m_h.video || Object(at + 24, kVideoStream);
            m_h.audio = m_h.audio || Object(at + 24, kAudioStream);
        }
        at = objectEnd;
    }
}

// The number of codecs, and whether each is a video (1) or audio (2) codec.
void AsfWalk::ReadCodecList(quint64 at, quint64 end)
{
    if (!m_bytes.U32(at + 40, false, m_h.codecs) || at + 44 > end)
        return;
    m_h.codecList = true;
    quint64 entry = at + 44;
    for (quint32 i = 0; i < qMin(m_h.codecs, kMaxCodecs) && entry < end; ++i) {
        quint16 type = 0, nameChars = 0, descriptionChars = 0, infoBytes = 0;
        if (!m_bytes.U16(entry, false, type) || !m_bytes.U16(entry + 2, false, nameChars))
            return;
        m_h.video = m_h.video || type == 1;
        m_h.audio = m_h.audio || type == 2;
        const quint64 description = entry + 4 + 2 * quint64(nameChars);
        if (!m_bytes.U16(description, false, descriptionChars))
            return;
        const quint64 info = description + 2 + 2 * quint64(descriptionChars);
        if (!m_bytes.U16(info, false, infoBytes))
            return;
        entry = info + 2 + infoBytes;
    }
}

// The title, or the author when the title is empty: the low bytes of its
// first 64 UTF-16 units, up to the first zero.
void AsfWalk::ReadTitle(quint64 at, quint64 end)
{
    quint16 titleBytes = 0, authorBytes = 0;
    if (!m_bytes.U16(at + 24, false, titleBytes) || !m_bytes.U16(at + 26, false, authorBytes))
        return;
    const quint64 length = titleBytes ? titleBytes : authorBytes;
    const quint64 text = at + 34;
    if (length == 0 || text > end || length > end - text)
        return;
    const QByteArray units = m_bytes.Bytes(text, qMin(length, kMaxTitleBytes));
    QByteArray low;
    for (qsizetype i = 0; i < units.size() && units[i] != 0; i += 2)
        low.append(units[i]);
    m_h.title = QString::fromLatin1(low);
    m_h.hasTitle = true;
}

// Variant 1 takes audio files, variant 0 video files: by the streams and
// codecs the header lists, or else by the number of codecs (one: audio).
bool AsfWalk::Takes(int variant) const
{
    const bool known = m_h.video || m_h.audio;
    switch (variant) {
    case 1: return known ? !m_h.video : !m_h.codecList || m_h.codecs == 1;
    case 0: return known ? m_h.video : !m_h.codecList || m_h.codecs != 1;
    default: return true;
    }
}

// The objects behind the header and data objects (indexes) lead to the
// declared size, or there are none and the two agree.
bool AsfWalk::EndsAtDeclaredSize(quint64 from)
{
    quint64 at = from;
    for (int i = 0; i < kMaxTrailingObjects && at < m_h.declaredSize; ++i) {
        const quint64 size = U64(at + 16);
        if (size < kObjectHeader || size > m_h.declaredSize - at)
            return false;
        at += size;
    }
    return at == m_h.declaredSize;
}

} // namespace

bool AsfRecogniser::GetAsfFileSize(const ParserContext &ctx, tagNTDIR *record, int variant, char *skipPastFile)
{
    if (!record)
        return false;
    *record = tagNTDIR();
    return AsfWalk(ctx).Run(record, variant, skipPastFile);
}
