/*
 * Sizes a RIFF audio file by walking its chunks, using the length in the header only to decide the
 * skip flag. The walk stops at the first chunk of an unlisted type, leaving the size at the end of
 * the last accepted one. A fact chunk is required, found either right behind the format chunk or
 * during the walk.
 */
#include "formats/At3Recogniser.h"

#include "formats/FileBytes.h"
#include "formats/tagNTDIR.h"

#include <cstring>

namespace {

// Chunk headers are read no further than this into the file; the last chunk
// may end beyond it.
constexpr quint64 kWindowBytes = 20971520;
// Chunks walked at most: such a file holds a handful.
constexpr int kMaxChunks = 64;

} // namespace

bool At3Recogniser::GetAt3FileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile)
{
    if (!record || ctx.Aborted())
        return false;
    *record = tagNTDIR();
    FileBytes bytes(ctx);
    quint32 riffLength = 0;
    if (!bytes.Matches(0, "RIFF", 4) || !bytes.U32(4, false, riffLength))
        return false;
    bool fact = false;
    quint64 pos = 8;
    if (bytes.Matches(8, "WAVE", 4)) {
        const quint64 formatLength = bytes.U32Or(16, false);
        // Twelve bytes of RIFF header and 8 of chunk header precede the format data, so a length
        // of 32 puts the next chunk at 52.
        pos = formatLength + 20;
        fact = bytes.Matches(12, "fmt ", 4) && bytes.Matches(pos, "fact", 4);
    }
    quint64 size = 0;
    for (int n = 0; n < kMaxChunks && pos + 8 < kWindowBytes && !ctx.Aborted(); ++n) {
        char id[4];
        quint32 length = 0;
        if (!bytes.Get(pos, id, 4) || !bytes.U32(pos + 4, false, length))
            break;
        const auto is = [&id](const char *type) { return std::memcmp(id, type, 4) == 0; };
        if (is("fact"))
            fact = true;
        else if (!is("smpl") && !is("data") && !is("LIST"))
            break;
        pos += 8 + quint64(length);
        size = pos;
    }
    if (!fact || ctx.Aborted())
        return false;
    record->Size = size;
    // The RIFF length leaves out its first 8 bytes: a stored 1000 matches a walked size of 1008.
    if (skipPastFile && size != 0 && size == quint64(riffLength) + 8)
        *skipPastFile = 1;
    return true;
}
