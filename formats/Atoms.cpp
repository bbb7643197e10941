/*
 * Decodes big-endian atom headers and moves from atom to atom by their sizes, along a file's top
 * level or among one parent's children. ReadHeader hands out whatever size is stored, so Step and
 * FindChild check it before adding it to a position; that keeps positions moving forward without
 * wrapping. Walk hands Step to the shared chain walker as its step function.
 */
#include "formats/Atoms.h"

bool Atoms::ReadHeader(FileBytes &bytes, quint64 pos, AtomHeader &out)
{
    uchar h[8];
    if (!bytes.Get(pos, h, 8))
        return false;
    const quint32 size32 = quint32(h[0]) << 24 | quint32(h[1]) << 16 | quint32(h[2]) << 8 | h[3];
    std::memcpy(out.type, h + 4, 4);
    out.headerBytes = 8;
    out.size = size32;
    if (size32 == 1) {
        uchar w[8];
        if (!bytes.Get(pos + 8, w, 8))
            return false;
        quint64 v = 0;
        for (uchar b : w)
            v = v << 8 | b;
        // This size counts the 16 header bytes too: 00 00 00 01 00 00 00 00 here means 4 GiB.
        out.size = v;
        out.headerBytes = 16;
    }
    return true;
}

ChainStep Atoms::Step(FileBytes &bytes, quint64 pos, Classify classify)
{
    ChainStep s;
    AtomHeader atom;
    if (!ReadHeader(bytes, pos, atom)) {
        s.what = ChainStep::Unreadable;
        return s;
    }
    const int kind = classify(atom);
    if (kind == NotListed)
        return s; // Stop
    s.kind = kind;
    // The kind is already set, so a listed atom with an unusable size still reports it.
    if (!atom.Sized() || atom.size > ~quint64(0) - pos)
        return s;
    s.what = ChainStep::Pass;
    s.next = pos + atom.size;
    return s;
}

ChainResult Atoms::Walk(const ParserContext &ctx, ChainMemo &memo, quint64 pos, Classify classify, quint32 maxAtoms)
{
    FileBytes bytes(ctx);
    return WalkChain(ctx, memo, pos, maxAtoms, [&bytes, classify](quint64 at) { return Step(bytes, at, classify); });
}

quint64 Atoms::FindChild(FileBytes &bytes, quint64 parent, const AtomHeader &parentHeader, const char *type,
                         int maxChildren)
{
    if (!parentHeader.Sized() || parentHeader.size > ~quint64(0) - parent)
        return ParserContext::NotFound;
    const quint64 end = parent + parentHeader.size;
    quint64 at = parent + parentHeader.headerBytes;
    for (int i = 0; i < maxChildren && at < end && end - at >= 8; ++i) {
        AtomHeader child;
        // A child that overruns its parent or has no usable size ends the search, even if its type
        // matches.
        if (!ReadHeader(bytes, at, child) || !child.Sized() || child.size > end - at)
            break;
        if (child.Is(type))
            return at;
        at += child.size;
    }
    return ParserContext::NotFound;
}
