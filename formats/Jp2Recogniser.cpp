#include "formats/Jp2Recogniser.h"

#include "formats/FileBytes.h"
#include "formats/ParserHelpers.h"
#include "formats/WalkMemo.h"
#include "formats/tagNTDIR.h"

#include <cstring>

namespace {

constexpr quint32 kMaxDimension = 9999;
// Boxes, marker segments and tile parts walked at most.
constexpr int kMaxSteps = 1 << 20;
constexpr quint16 kSoc = 0xFF4F, kSot = 0xFF90, kEoc = 0xFFD9;

// Where a walk ended (a device byte), whether it met a tile part or the end
// of the code stream, whether that end, and the image header's size.
struct Jp2End
{
    quint64 end = 0;
    bool codeStream = false;
    bool endMarker = false;
    quint32 width = 0, height = 0;
};

// What the scan keeps across JPEG 2000 hits: the walks' ends, by the device
// byte of a box or marker they passed.
struct Jp2Scan
{
    WalkMemo<Jp2End> walks;
};

bool IsBoxToStepOver(const uchar *type)
{
    static const char *const kTypes[] = {"jP  ", "ftyp", "xml ", "uuid", "jp2i", "rreq", "res ", "uinf"};
    for (const char *t : kTypes)
        if (std::memcmp(type, t, 4) == 0)
            return true;
    return false;
}

// Marker segments of a code stream's headers: a 16-bit length follows them.
bool IsMarkerSegment(quint16 marker)
{
    switch (marker) {
    case 0xFF50: // CAP
    case 0xFF51: // SIZ
    case 0xFF52: // COD
    case 0xFF53: // COC
    case 0xFF55: // TLM
    case 0xFF57: // PLM
    case 0xFF59: // CPF
    case 0xFF5C: // QCD
    case 0xFF5D: // QCC
    case 0xFF5E: // RGN
    case 0xFF5F: // POC
    case 0xFF60: // PPM
    case 0xFF63: // CRG
    case 0xFF64: // COM
        return true;
    default:
        return false;
    }
}

class Jp2Walk
{
public:
    Jp2Walk(const ParserContext &ctx) : m_ctx(ctx), m_bytes(ctx) {}

    Jp2End Run();

private:
    // One step from `pos`; false when the walk ends there.
    bool Step(quint64 &pos);
    bool StepBox(quint64 &pos, const uchar *head);
    bool StepMarker(quint64 &pos, quint16 marker);

    const ParserContext &m_ctx;
    FileBytes m_bytes;
    Jp2End m_out;
};

Jp2End Jp2Walk::Run()
{
    WalkTrail<Jp2End> trail(m_ctx.Slot<Jp2Scan>().walks);
    quint64 pos = 0;
    for (int i = 0; i < kMaxSteps; ++i) {
        if (m_ctx.Aborted())
            return Jp2End(); // not remembered: the walk did not end
        if (const Jp2End *known = trail.Step(m_ctx.DeviceByte(pos))) {
            const quint32 w = m_out.width, h = m_out.height;
            m_out = *known;
            if (w || h) {
                m_out.width = w;
                m_out.height = h;
            }
            return m_out;
        }
        const quint64 before = pos;
        if (!Step(pos) || pos <= before)
            break;
    }
    m_out.end = m_ctx.DeviceByte(pos);
    trail.Finish(m_out);
    return m_out;
}

bool Jp2Walk::Step(quint64 &pos)
{
    uchar head[8];
    if (!m_bytes.Get(pos, head, 8)) {
        // The last two bytes of a file can still be its end marker.
        quint16 marker = 0;
        if (m_bytes.U16(pos, true, marker) && marker == kEoc)
            return StepMarker(pos, marker);
        return false;
    }
    if (IsBoxToStepOver(head + 4) || std::memcmp(head + 4, "jp2h", 4) == 0 || std::memcmp(head + 4, "jp2c", 4) == 0)
        return StepBox(pos, head);
    // Behind the end of the code stream only boxes belong to the file.
    if (m_out.endMarker)
        return false;
    return StepMarker(pos, quint16(head[0] << 8 | head[1]));
}

bool Jp2Walk::StepBox(quint64 &pos, const uchar *head)
{
    if (std::memcmp(head + 4, "jp2c", 4) == 0) {
        // Into the code stream: its markers are walked one by one, so a box
        // length of 0 ("to the end of the file") needs nothing more.
        pos += 8;
        quint16 soc = 0;
        if (m_bytes.U16(pos, true, soc) && soc == kSoc)
            pos += 2;
        return true;
    }
    quint64 length = quint32(head[0]) << 24 | quint32(head[1]) << 16 | quint32(head[2]) << 8 | head[3];
    if (length == 1) {
        // A 64-bit length behind the type.
        quint32 hi = 0, lo = 0;
        if (!m_bytes.U32(pos + 8, true, hi) || !m_bytes.U32(pos + 12, true, lo))
            return false;
        length = quint64(hi) << 32 | lo;
        if (length < 16)
            return false;
    } else if (length < 8) {
        return false; // 0: "to the end of the file", which tells no end
    }
    if (std::memcmp(head + 4, "jp2h", 4) == 0) {
        uchar ihdr[4];
        if (m_bytes.Get(pos + 12, ihdr, 4) && std::memcmp(ihdr, "ihdr", 4) == 0) {
            m_bytes.U32(pos + 16, true, m_out.height);
            m_bytes.U32(pos + 20, true, m_out.width);
        }
    }
    if (pos > ~quint64(0) - length)
        return false;
    pos += length;
    return true;
}

bool Jp2Walk::StepMarker(quint64 &pos, quint16 marker)
{
    if (IsMarkerSegment(marker)) {
        quint16 length = 0;
        if (!m_bytes.U16(pos + 2, true, length) || length < 2)
            return false;
        pos += 2 + quint64(length);
        return true;
    }
    if (marker == kEoc) {
        pos += 2;
        m_out.codeStream = m_out.endMarker = true;
        return true;
    }
    if (marker != kSot)
        return false;
    quint32 psot = 0;
    if (!m_bytes.U32(pos + 6, true, psot))
        return false;
    if (psot == 0) {
        // The last tile part runs to the end marker, which no coded byte
        // pair can imitate.
        const quint64 eoc = m_ctx.Find(pos + 12, m_ctx.BytesLeft(), QByteArrayLiteral("\xFF\xD9"));
        if (eoc == ParserContext::NotFound)
            return false;
        pos = eoc;
    } else if (psot >= 14) {
        pos += psot;
    } else {
        return false;
    }
    m_out.codeStream = true;
    return true;
}

} // namespace

bool Jp2Recogniser::GetJp2FileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile)
{
    if (!record)
        return false;
    *record = tagNTDIR();
    if (ctx.Aborted())
        return false;
    FileBytes bytes(ctx);
    if (!bytes.Matches(0, "\0\0\0\x0CjP  ", 8))
        return false;
    Jp2Walk walk(ctx);
    const Jp2End end = walk.Run();
    const quint64 origin = ctx.DeviceByte(0);
    if (!end.codeStream || end.end <= origin)
        return false;
    record->Size = end.end - origin;
    record->Preview1Length = quint32(record->Size);
    if (end.width >= 1 && end.width <= kMaxDimension && end.height >= 1 && end.height <= kMaxDimension
        && ctx.infoText)
        ParserHelpers::AppendDimensionText(*ctx.infoText, int(end.width), int(end.height));
    if (skipPastFile && end.endMarker)
        *skipPastFile = 1;
    return true;
}
