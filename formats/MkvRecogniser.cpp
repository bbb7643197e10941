#include "formats/MkvRecogniser.h"

#include "formats/EbmlElement.h"
#include "formats/FileBytes.h"
#include "formats/WalkMemo.h"
#include "formats/tagNTDIR.h"

namespace {

constexpr quint32 kEbmlHeader = 0x1A45DFA3;
constexpr quint32 kSegment = 0x18538067;
constexpr quint32 kInfo = 0x1549A966;
constexpr quint32 kTitle = 0x7BA9;
// Elements looked at for the title, bytes of a title kept, and top-level
// elements walked in a Segment of unknown size.
constexpr int kMaxInfoChildren = 64;
constexpr int kMaxSegmentChildren = 64;
constexpr quint64 kMaxTitleBytes = 128;
constexpr quint64 kMaxElements = quint64(1) << 24;

struct MkvEnd
{
    quint64 end = 0; // device byte past the last whole element
};

struct MkvScan
{
    WalkMemo<MkvEnd> walks;
};

bool IsTopLevel(quint32 id)
{
    switch (id) {
    case 0x114D9B74: // SeekHead
    case kInfo:
    case 0x1654AE6B: // Tracks
    case 0x1F43B675: // Cluster
    case 0x1C53BB6B: // Cues
    case 0x1043A770: // Chapters
    case 0x1254C367: // Tags
    case 0x1941A469: // Attachments
    case 0xEC:       // Void
    case 0xBF:       // CRC-32
        return true;
    default:
        return false;
    }
}

// The end of a Segment of unknown size: past the last top-level element of
// known size that follows its start without a gap.
quint64 OpenSegmentEnd(const ParserContext &ctx, FileBytes &bytes, quint64 pos)
{
    WalkTrail<MkvEnd> trail(ctx.Slot<MkvScan>().walks);
    const quint64 origin = ctx.DeviceByte(0);
    for (quint64 n = 0; n < kMaxElements && !ctx.Aborted(); ++n) {
        if (const MkvEnd *known = trail.Step(ctx.DeviceByte(pos))) {
            pos = known->end > origin ? known->end - origin : pos;
            break;
        }
        EbmlElement e;
        if (!EbmlElement::Read(bytes, pos, e) || !IsTopLevel(e.id) || e.unknownSize || e.End() <= pos)
            break;
        pos = e.End();
    }
    if (!ctx.Aborted())
        trail.Finish({ctx.DeviceByte(pos)});
    return pos;
}

// The Title of the Info element among the Segment's first children.
QString Title(FileBytes &bytes, const EbmlElement &segment)
{
    quint64 pos = segment.data;
    for (int n = 0; n < kMaxSegmentChildren; ++n) {
        EbmlElement e;
        if (!EbmlElement::Read(bytes, pos, e) || e.unknownSize)
            return QString();
        if (e.id == kInfo) {
            quint64 child = e.data;
            for (int k = 0; k < kMaxInfoChildren && child < e.End(); ++k) {
                EbmlElement c;
                if (!EbmlElement::Read(bytes, child, c) || c.unknownSize || c.End() > e.End())
                    return QString();
                if (c.id == kTitle) {
                    const QByteArray text = bytes.Bytes(c.data, qMin(c.size, kMaxTitleBytes));
                    const int zero = text.indexOf('\0');
                    return QString::fromUtf8(zero >= 0 ? text.left(zero) : text);
                }
                child = c.End();
            }
            return QString();
        }
        pos = e.End();
    }
    return QString();
}

} // namespace

bool MkvRecogniser::GetMkvFileSize(const ParserContext &ctx, tagNTDIR *record, char *)
{
    if (!record)
        return false;
    *record = tagNTDIR();
    if (ctx.Aborted())
        return false;
    FileBytes bytes(ctx);
    EbmlElement header;
    if (!EbmlElement::Read(bytes, 0, header) || header.id != kEbmlHeader || header.unknownSize)
        return false;
    EbmlElement segment;
    if (!EbmlElement::Read(bytes, header.End(), segment) || segment.id != kSegment)
        return false;
    record->Size = segment.unknownSize ? OpenSegmentEnd(ctx, bytes, segment.data) : segment.End();
    const QString title = Title(bytes, segment);
    if (ctx.infoText && !title.isEmpty())
        *ctx.infoText = title;
    return true;
}
