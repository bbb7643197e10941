#pragma once

#include "formats/ParserContext.h"

#include <QtGlobal>

struct tagNTDIR;

// The table of recognisers by built-in type id (0 to 109 of the header file).
//
// Every recogniser has the one form
//     bool Get<Format>FileSize(const ParserContext &, tagNTDIR *record, <extra>)
// where <extra> is nothing, a variant number, the caller's skip flag or the
// preview-only mode byte, fixed per recogniser. The table turns that into one
// call shape, ParserFn, so the signature dispatcher and the readers' signature
// passes size a hit with
//     ParserTable::Run(typeId, ctx, record, &skipFlag, mode)
// and never name a recogniser themselves.
//
// What a recogniser promises:
//  - it clears the whole record first, then writes only Size, the preview
//    ranges (Preview1Offset/Length, Preview2Offset/Length, byte ranges from the
//    file's first byte) and DateText (and the QuickTime recogniser MovieKind
//    and SpecialSave);
//  - true: a file of its format starts at ctx.startSector and Size holds its
//    length (Size 0 means "recognised but empty": the raw scan files nothing);
//  - false: not of its format; the record holds nothing useful, the skip flag
//    keeps the caller's value, the metadata text may hold parts appended;
//  - the skip flag is set to 1 only where the recogniser knows the file's end,
//    telling the scan it need not search the file's body again;
//  - with previewOnly 1 (the result model and preview extraction, which know
//    the size already) only the four preview fields are taken from the record;
//  - it reads only through ctx, every length it reads is bounded by the bytes
//    read and by its format's limit, every walk has a progress check and a cap,
//    and it tests ctx.Aborted() in its loops.

enum class ParserArgKind : quint8 {
    None,        // no fourth argument
    Variant,     // a variant number fixed per type id (ParserEntry::variant)
    SkipFlag,    // the caller's skip flag
    PreviewOnly, // the caller's mode byte: 0 in scans, 1 for previews only
};

// The fourth argument as the dispatcher hands it on; a recogniser reads only
// the member of its kind.
struct ParserArgs
{
    int variant = 0;
    char *skipPastFile = nullptr; // may be null: nothing is stored then
    quint8 previewOnly = 0;
};

using ParserFn = bool (*)(const ParserContext &ctx, tagNTDIR *record, const ParserArgs &args);

struct ParserEntry
{
    const char *parserName; // "GetJpegFileSize": the recogniser's name
    ParserArgKind argKind;
    int variant;            // for ParserArgKind::Variant
    ParserFn parse;         // null while the recogniser is not built yet
};

enum class ParseOutcome {
    NoParser, // no recogniser serves this type id (user type, or not built yet)
    Rejected, // the recogniser ran and said "not of my format"
    Accepted, // the recogniser ran, returned true and filled the record
};

class ParserTable
{
public:
    // Built-in type ids are 0 .. BuiltInTypeCount - 1; user-defined ones from
    // BuiltInTypeCount on are sized from their header record instead.
    static constexpr int BuiltInTypeCount = 110;

    // The entry of a built-in type id; null outside 0 .. 109.
    static const ParserEntry *Find(int typeId);
    // True when a recogniser for the type id exists in this build.
    static bool HasParser(int typeId);
    // The fourth argument for this type id from the caller's skip flag and mode.
    static ParserArgs ArgsFor(int typeId, char *skipFlag, quint8 mode);
    // Sizes a hit of a built-in type: looks the recogniser up and calls it.
    static ParseOutcome Run(int typeId, const ParserContext &ctx, tagNTDIR *record,
                            char *skipFlag, quint8 mode);
};
