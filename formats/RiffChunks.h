#pragma once

#include "formats/ChainWalk.h"
#include "formats/FileBytes.h"

#include <QtGlobal>

#include <cstring>
#include <initializer_list>

// Top-level chunks of a RIFF file (AVI and its kin): a four-character
// identifier, a 32-bit little-endian length of the data, the data. The walks
// step over a chunk by 8 + its length, as the recognisers of these files
// always have (an odd length is not rounded up).
class RiffChunks
{
public:
    struct Chunk
    {
        char id[4] = {};
        quint32 length = 0;

        bool Is(const char *t) const { return std::memcmp(id, t, 4) == 0; }
        bool IsOneOf(std::initializer_list<const char *> ids) const
        {
            for (const char *t : ids)
                if (Is(t))
                    return true;
            return false;
        }
        // File position behind the chunk at `pos`.
        quint64 End(quint64 pos) const { return pos + 8 + length; }
    };

    // The chunk header at `pos`; false when its bytes are not there.
    static bool Read(FileBytes &bytes, quint64 pos, Chunk &out);

    // The extension forms ("RIFF" of type "AVIX") that a file of more than
    // one form (OpenDML) has behind its first form, which ends at `pos`: the
    // walk over them (its end is `pos` when there are none).
    static ChainResult FollowExtensions(const ParserContext &ctx, quint64 pos);

    // Where a file ends whose chunk walk over its first form stopped at
    // `walkEnd` (`ended`: at a chunk that is none of the form's, not at the
    // device's end, a cap or an abort): behind the extension forms there.
    // `confirmed` when the first form's length and the extension forms agree.
    struct FileEnd
    {
        quint64 size = 0;
        bool confirmed = false;
    };
    static FileEnd EndOfFile(const ParserContext &ctx, FileBytes &bytes, quint64 walkEnd, bool ended);

    // The form's own length: the first form ends at 8 + the length at 4.
    static quint64 FormEnd(FileBytes &bytes) { return 8 + quint64(bytes.U32Or(4, false)); }
};
