/*
 * Reads chunk headers and finds where a file of several forms ends. EndOfFile takes the end of the
 * caller's walk over the first form and, if that walk ended properly, lets FollowExtensions carry
 * on from there.
 */
#include "formats/RiffChunks.h"

namespace {

// Extension forms behind a file's first form at most.
constexpr quint32 kMaxExtensionForms = 4096;

// What the scan keeps across hits: the ends of the walks over extension forms.
struct ExtensionScan
{
    ChainMemo walks;
};

} // namespace

bool RiffChunks::Read(FileBytes &bytes, quint64 pos, Chunk &out)
{
    uchar h[8];
    if (!bytes.Get(pos, h, 8))
        return false;
    std::memcpy(out.id, h, 4);
    // Built byte by byte, so the host's byte order does not matter.
    out.length = quint32(h[4]) | quint32(h[5]) << 8 | quint32(h[6]) << 16 | quint32(h[7]) << 24;
    return true;
}

RiffChunks::FileEnd RiffChunks::EndOfFile(const ParserContext &ctx, FileBytes &bytes, quint64 walkEnd, bool ended)
{
    FileEnd end;
    end.size = walkEnd;
    if (!ended)
        return end;
    const ChainResult more = FollowExtensions(ctx, walkEnd);
    // The size is extended even when the first form's length disagrees with the walk; only the
    // confirmation is withheld.
    end.confirmed = walkEnd == FormEnd(bytes) && more.reason == ChainEnd::Stopped;
    end.size = more.end;
    return end;
}

ChainResult RiffChunks::FollowExtensions(const ParserContext &ctx, quint64 pos)
{
    FileBytes bytes(ctx);
    const auto step = [&bytes](quint64 at) {
        ChainStep s;
        Chunk form;
        if (!Read(bytes, at, form)) {
            s.what = ChainStep::Unreadable;
        } else if (form.Is("RIFF") && bytes.Matches(at + 8, "AVIX", 4)) {
            s.what = ChainStep::Pass;
            // A form at 1000 with length 500 leads on to 1508.
            s.next = form.End(at);
        }
        return s;
    };
    return WalkChain(ctx, ctx.Slot<ExtensionScan>().walks, pos, kMaxExtensionForms, step);
}
