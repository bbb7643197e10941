#pragma once

#include "formats/ChainWalk.h"
#include "formats/FileBytes.h"

#include <QtGlobal>

#include <cstring>

// One atom (box) header of the QuickTime and ISO base media layout: a 32-bit
// big-endian size counting the header, the four-character type, and, when the
// 32-bit size is 1, a 64-bit size after the type (files over 4 GiB).
struct AtomHeader
{
    quint64 size = 0;        // bytes of the whole atom as stored; 0 means "to the end"
    quint32 headerBytes = 8; // 8, or 16 with a 64-bit size
    char type[4] = {};

    bool Is(const char *t) const { return std::memcmp(type, t, 4) == 0; }
    // A size that covers at least the header (0 and sizes below it do not).
    bool Sized() const { return size >= headerBytes; }
};

// Reading atoms and walking the top level of a movie file.
class Atoms
{
public:
    // What a walk makes of an atom type: NotListed ends the walk in front of
    // it; Listed (or a kind 0 .. kChainKinds - 1, noted in the walk's marks)
    // passes over it.
    static constexpr int NotListed = -2;
    static constexpr int Listed = -1;
    using Classify = int (*)(const AtomHeader &atom);

    // The header of the atom at `pos`; false when its bytes are not there.
    static bool ReadHeader(FileBytes &bytes, quint64 pos, AtomHeader &out);

    // One step of a top-level walk over the atom at `pos`: past it when it is
    // listed and sized, else the walk ends (a size of 0, one below its header
    // or one that runs past 2^64 ends it in front of the atom).
    static ChainStep Step(FileBytes &bytes, quint64 pos, Classify classify);

    // Walks the top-level atoms from `pos` (at most `maxAtoms` of them),
    // remembering the walk in `memo`.
    static ChainResult Walk(const ParserContext &ctx, ChainMemo &memo, quint64 pos, Classify classify,
                            quint32 maxAtoms = 1u << 20);

    // The first child of type `type` among the children of the atom at
    // `parent` (looked at up to `maxChildren` of them); NotFound when there is none.
    static quint64 FindChild(FileBytes &bytes, quint64 parent, const AtomHeader &parentHeader, const char *type,
                             int maxChildren = 64);
};
