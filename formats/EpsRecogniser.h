#pragma once

#include "formats/ParserContext.h"

#include <QtGlobal>

struct tagNTDIR;

// Encapsulated PostScript (built-in type ids 108, the binary header with a
// preview, and 109, PostScript text). A file with the binary header is sized
// by its sections; a text file by the rules of its EPSF version line: for
// EPSF-3.0 the "%%EOF" line that closes it, stepping over counted data
// blocks, embedded documents and the setup section's non-printing parts,
// which may hold embedded files. Named by its "%%Title:" comment, else its "%%CreationDate:".
class EpsRecogniser
{
public:
    static bool GetEpsFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile = nullptr);

    // Names the file from the comments in the two sectors from `offset`;
    // true when a title or a creation date was found.
    static bool ReadEpsTitle(const ParserContext &ctx, quint64 offset);
    // The size of an EPSF-3.0 file whose version line ends near `offset`.
    static quint64 FindEpsEnd(const ParserContext &ctx, quint64 offset);
};
