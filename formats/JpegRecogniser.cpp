#include "formats/JpegRecogniser.h"

#include "formats/ParserHelpers.h"
#include "formats/SectorWindow.h"
#include "formats/WalkMemo.h"
#include "formats/tagNTDIR.h"

#include <cstring>

namespace {

// The end-of-image search after a start of scan looks at most this far.
constexpr quint64 kEndSearchLimit = 31457280;
// A marker walk ends after this many segments or past this position, whatever
// the segment lengths say.
constexpr int kMaxSegments = 65536;
constexpr quint64 kMaxWalkPosition = quint64(1) << 30;
constexpr int kMaxDimension = 9999;
constexpr int kCameraTextSize = 256;

// Segments stepped over by their length: every application segment but the
// Photoshop one (APP13, searched for a thumbnail), comments, quantisation and
// Huffman tables, the restart interval and arithmetic-coding conditioning.
bool IsSkippedMarker(uchar m)
{
    if (m >= 0xE0 && m <= 0xEF)
        return m != 0xED;
    return m == 0xFE || m == 0xDB || m == 0xC4 || m == 0xDD || m == 0xCC;
}

// Start-of-frame markers of every coding process (C4, C8 and CC are not frames).
bool IsFrameMarker(uchar m)
{
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// Where a marker walk ended: the device byte it reached, and whether that is
// just past an end-of-image marker.
struct JpegEnd
{
    quint64 end = 0;
    bool endMarker = false;
};

// What the scan keeps across JPEG hits: the ends of the marker walks, by the
// device byte of a marker.
struct JpegScan
{
    WalkMemo<JpegEnd> walks;
};

class JpegWalk
{
public:
    JpegWalk(const ParserContext &ctx, tagNTDIR *record, QString &info)
        : m_ctx(ctx), m_rec(record), m_info(info), m_ss(ctx.sectorSize), m_win(ctx)
    {
        std::memset(m_camera, 0, sizeof m_camera);
    }

    bool Run();
    // The end-of-image marker was found: the file's end is known.
    bool EndFound() const { return m_endFound; }

private:
    enum class Start { NotJpeg, Exif, Walk };
    Start ReadStart();
    bool ReadExifSegment();
    void FindExifPreviews(const ByteCursor &c, qint64 from, qint64 end);
    void ReadExifTags(const ByteCursor &c, qint64 tiff);
    void TakeExifTag(const ByteCursor &c, qint64 tiff, bool be, qint64 entry);
    void WalkSegments();
    bool StepSegment(quint64 two);
    bool SearchPhotoshopSegment(quint64 marker, quint16 length);
    bool SearchEndOfImage();
    void Finish();
    void NoteEnd(const SectorWindow &w) { m_end = qMin(m_end, w.KnownEnd()); }

    const ParserContext &m_ctx;
    tagNTDIR *m_rec;
    QString &m_info;
    const quint32 m_ss;
    SectorWindow m_win;
    quint64 m_pos = 0;
    quint64 m_end = ~quint64(0); // where the device ends, once a read has shown it
    bool m_recognised = false;
    bool m_endFound = false;
    QByteArray m_date;
    bool m_haveDate = false;
    char m_camera[kCameraTextSize];
    int m_cameraLength = 0;
    bool m_haveCamera = false;
    quint16 m_width = 0;
    quint16 m_height = 0;
};

bool JpegWalk::Run()
{
    *m_rec = tagNTDIR();
    m_rec->Size = kEndSearchLimit;
    switch (ReadStart()) {
    case Start::NotJpeg:
        return false;
    case Start::Exif:
        if (!ReadExifSegment()) {
            // The segment could not be read: the file ends with it, if an
            // application segment in front of it was recognised.
            if (!m_recognised)
                return false;
            Finish();
            return true;
        }
        break;
    case Start::Walk:
        break;
    }
    WalkSegments();
    Finish();
    return true;
}

JpegWalk::Start JpegWalk::ReadStart()
{
    const quint64 two = 2 * quint64(m_ss);
    if (m_win.Load(0, two) <= 0)
        return Start::NotJpeg;
    const ByteCursor &c = m_win.Cursor();
    static const uchar soi[3] = {0xFF, 0xD8, 0xFF};
    if (!c.Matches(0, soi, 3))
        return Start::NotJpeg;
    const uchar fourth = c.U8Or(3);
    if (fourth == 0xE1) {
        m_pos = 0;
        return Start::Exif;
    }
    if (!ParserHelpers::IsJpegOpeningMarker(fourth))
        return Start::NotJpeg;
    m_pos = quint64(c.U16Or(4, true)) + 4;
    m_recognised = true;
    static const uchar app1[2] = {0xFF, 0xE1};
    static const uchar soiApp1[4] = {0xFF, 0xD8, 0xFF, 0xE1};
    if (m_pos + 4 < two && (c.Matches(qint64(m_pos), app1, 2) || c.Matches(qint64(m_pos), soiApp1, 4)))
        return Start::Exif;
    return Start::Walk;
}

// The EXIF segment is read whole and stepped over whole: a thumbnail inside it
// becomes a preview range and never ends the file. False when the segment
// cannot be read.
bool JpegWalk::ReadExifSegment()
{
    const quint64 two = 2 * quint64(m_ss);
    const ByteCursor &first = m_win.Cursor();
    static const uchar app1[2] = {0xFF, 0xE1};
    static const uchar soiApp1[4] = {0xFF, 0xD8, 0xFF, 0xE1};
    if (m_pos + 4 < two) {
        if (first.Matches(qint64(m_pos), app1, 2))
            m_pos += 2;
        else if (first.Matches(qint64(m_pos), soiApp1, 4))
            m_pos += 4;
    }
    const quint64 lengthField = m_pos;
    const quint64 segmentLength = lengthField + 2 < two ? first.U16Or(qint64(lengthField), true) : 0;
    const quint64 end = lengthField + segmentLength;
    SectorWindow segment(m_ctx);
    const bool loaded = end != 0 && segment.Load(0, end) > 0;
    NoteEnd(segment);
    if (!loaded) {
        m_pos = end;
        return false;
    }
    const ByteCursor &c = segment.Cursor();
    FindExifPreviews(c, qint64(lengthField) + 2, qint64(end) + 1);
    ReadExifTags(c, qint64(lengthField) + 8);
    m_recognised = true;
    m_pos = end;
    return true;
}

void JpegWalk::FindExifPreviews(const ByteCursor &c, qint64 from, qint64 last)
{
    bool second = false;
    for (qint64 p = from; p <= last && c.Has(p, 4); ++p) {
        if ((p & 0xFFF) == 0 && m_ctx.Aborted())
            return;
        const uchar *b = c.At(p, 4);
        if (b[0] != 0xFF)
            continue;
        if (b[1] == 0xD8 && b[2] == 0xFF) {
            (second ? m_rec->Preview2Offset : m_rec->Preview1Offset) = quint64(p);
        } else if (b[1] == 0xD9) {
            if (!second && m_rec->Preview1Offset != 0) {
                m_rec->Preview1Length = quint32(quint64(p) - m_rec->Preview1Offset + 2);
                second = true;
            } else if (second && m_rec->Preview2Offset != 0) {
                m_rec->Preview2Length = quint32(quint64(p) - m_rec->Preview2Offset + 2);
            }
        }
    }
}

void JpegWalk::ReadExifTags(const ByteCursor &c, qint64 tiff)
{
    static const uchar mm[4] = {0x4D, 0x4D, 0x00, 0x2A};
    const bool be = c.Matches(tiff, mm, 4); // anything but "MM" reads little-endian
    const qint64 ifd = tiff + qint64(c.U32Or(tiff + 4, be));
    const int count = c.U16Or(ifd, be);
    for (int i = 0; i < count; ++i) {
        const qint64 entry = ifd + 2 + 12 * qint64(i);
        if (!c.Has(entry, 12) || m_ctx.Aborted())
            return;
        TakeExifTag(c, tiff, be, entry);
    }
}

void JpegWalk::TakeExifTag(const ByteCursor &c, qint64 tiff, bool be, qint64 entry)
{
    const quint16 tag = c.U16Or(entry, be);
    if (tag != 0x0132 && tag != 0x010F && tag != 0x0110)
        return;
    const quint64 length = ParserHelpers::TiffValueBytes(c.U16Or(entry + 2, be)) * c.U32Or(entry + 4, be);
    const qint64 valueAt = tiff + qint64(c.U32Or(entry + 8, be));
    if (length == 0 || length > quint64(c.Size()) || !c.Has(valueAt, qint64(length)))
        return;
    const uchar *value = c.At(valueAt, qint64(length));
    if (tag == 0x0132) {
        m_date = c.Copy(valueAt, qint64(length));
        m_haveDate = true;
    } else if (tag == 0x010F) {
        if (length > 128)
            return;
        std::memcpy(m_camera, value, size_t(length - 1));
        m_camera[length - 1] = ' ';
        m_cameraLength = int(length);
        m_haveCamera = true;
    } else if (quint64(m_cameraLength) + length <= 127) {
        std::memcpy(m_camera + m_cameraLength, value, size_t(length));
        m_haveCamera = true;
    }
}

void JpegWalk::WalkSegments()
{
    const quint64 two = 2 * quint64(m_ss);
    WalkTrail<JpegEnd> trail(m_ctx.Slot<JpegScan>().walks);
    const quint64 origin = m_ctx.DeviceByte(0);
    for (int step = 0; step < kMaxSegments && m_pos < kMaxWalkPosition && !m_ctx.Aborted(); ++step) {
        if (const JpegEnd *known = trail.Step(m_ctx.DeviceByte(m_pos))) {
            // An earlier hit walked on from here: its end is this file's.
            m_pos = known->end > origin ? known->end - origin : 0;
            m_endFound = known->endMarker;
            m_recognised = m_recognised || known->endMarker;
            break;
        }
        if (!StepSegment(two))
            break;
    }
    // A walk cut short by a stop request has no outcome to remember.
    if (!m_ctx.Aborted())
        trail.Finish(JpegEnd{m_ctx.DeviceByte(m_pos), m_endFound});
}

// One marker segment at m_pos; false when the walk ends with it.
bool JpegWalk::StepSegment(quint64 two)
{
    if (m_win.Load(m_pos, two) <= 0)
        return false;
    const ByteCursor &c = m_win.Cursor();
    const qint64 o = m_win.Offset(m_pos);
    const uchar mark = c.U8Or(o + 1);
    if (c.U8Or(o) != 0xFF) {
        m_pos += 1;
        return false;
    }
    const quint16 length = c.U16Or(o + 2, true);
    if (IsSkippedMarker(mark)) {
        m_pos += 2 + quint64(length);
    } else if (IsFrameMarker(mark)) {
        m_height = c.U16Or(o + 5, true);
        m_width = c.U16Or(o + 7, true);
        m_pos += 2 + quint64(length);
    } else if (mark == 0xED) {
        const quint64 marker = m_pos;
        m_pos += 2 + quint64(length);
        return SearchPhotoshopSegment(marker, length);
    } else if (mark == 0xDA) {
        m_pos += 2;
        return !SearchEndOfImage();
    } else {
        m_pos += 1;
        return false;
    }
    return true;
}

// A Photoshop segment may carry a JPEG thumbnail: it becomes the second
// preview. False when the segment cannot be read (the walk then ends).
bool JpegWalk::SearchPhotoshopSegment(quint64 marker, quint16 length)
{
    SectorWindow seg(m_ctx);
    const quint64 end = marker + 2 + length;
    // One sector more than the segment, so the last examined pairs are there.
    const int n = seg.Load(marker, end - (marker / m_ss) * m_ss + m_ss);
    NoteEnd(seg);
    if (n <= 0)
        return false;
    const ByteCursor &c = seg.Cursor();
    const qint64 from = seg.Offset(marker + 2);
    for (qint64 k = 0; k < qint64(length) + 2 && c.Has(from + k, 2); ++k) {
        if ((k & 0xFFF) == 0 && m_ctx.Aborted())
            break;
        const qint64 p = from + k;
        const uchar *b = c.At(p, 2);
        if (b[0] != 0xFF)
            continue;
        if (b[1] == 0xD8 && c.U8Or(p + 2) == 0xFF) {
            m_rec->Preview2Offset = seg.Base() + quint64(p);
        } else if (b[1] == 0xD9) {
            if (m_rec->Preview2Offset != 0)
                m_rec->Preview2Length = quint32(seg.Base() + quint64(p) - m_rec->Preview2Offset + 2);
            break;
        }
    }
    return true;
}

// Looks for FF D9 from m_pos over at most kEndSearchLimit bytes (and no
// further than the range goes). True when the walk ends here (found, or the
// range ends); false when it goes on from m_pos, past the stretch searched.
bool JpegWalk::SearchEndOfImage()
{
    const quint64 left = m_ctx.BytesLeft();
    const quint64 stop = qMin(m_pos + kEndSearchLimit, left);
    const quint64 at = m_ctx.Find(m_pos, stop, QByteArrayLiteral("\xFF\xD9"));
    if (at != ParserContext::NotFound) {
        m_pos = at + 2;
        m_recognised = true;
        m_endFound = true;
        return true;
    }
    if (m_ctx.Aborted())
        return true;
    m_pos = qMax(m_pos, stop);
    return m_pos >= left;
}

void JpegWalk::Finish()
{
    // A file cut off by the end of the device ends there, wherever its
    // segment lengths or the end-marker search would have taken it.
    NoteEnd(m_win);
    m_rec->Size = qMin(m_pos, m_end);
    if (m_rec->Preview1Length == 0) {
        // A thumbnail start without its end is no preview: the file is.
        m_rec->Preview1Offset = 0;
        m_rec->Preview1Length = quint32(m_rec->Size);
    }
    m_info.clear();
    if (m_haveDate)
        ParserHelpers::AppendCaptureDateText(m_info, m_rec, m_date);
    const QByteArray camera(m_camera, int(qstrnlen(m_camera, sizeof m_camera)));
    if (m_haveCamera && !camera.isEmpty())
        m_info += QString::fromLatin1(camera);
    if (m_width >= 1 && m_width <= kMaxDimension && m_height >= 1 && m_height <= kMaxDimension)
        ParserHelpers::AppendDimensionText(m_info, m_width, m_height);
}

} // namespace

bool JpegRecogniser::GetJpegFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile)
{
    if (!record || ctx.Aborted())
        return false;
    QString scratch;
    JpegWalk walk(ctx, record, ctx.infoText ? *ctx.infoText : scratch);
    if (!walk.Run())
        return false;
    // Only an end marker tells where the file ends: a file without one must
    // not hide the files behind it.
    if (skipPastFile && walk.EndFound())
        *skipPastFile = 1;
    return true;
}
