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
//  - with previewOnly 1 (the result model and preview extraction, which know
//    the size already) only the four preview fields are taken from the record;
//  - every length it reads is bounded by the bytes read and by its format's
//    limit, every walk has a progress check and a cap, and it tests
//    ctx.Aborted() in its loops.
//
// The rule that keeps a scan linear, whatever the bytes on the disk: the work
// of one hit is small and bounded, and no hit repeats what an earlier hit of
// the same scan already did.
//  1. Read only through ctx: ctx.ReadSectors, a SectorWindow of a few
//     sectors, or ctx.BlockAt. Behind them sits the scan's read-ahead (the
//     scan's own chunk and 64 KiB blocks around it, ParserState::Cache), so
//     reads cost a copy at most and a window inside one block none. Never
//     allocate a multi-MiB window per hit.
//  2. A file ends within ctx.BytesLeft(): the bytes from the hit to the end of
//     the scanned range (or of the device, once seen). Reads stop there as if
//     the device ended; ParserTable::Run cuts a longer Size to it.
//  3. Search with ctx.Find / ctx.FindLast (memmem and memrchr over the
//     read-ahead), never byte by byte through the file. The scan remembers
//     where each needle's last search left off, so repeated searches over the
//     same stretch cost one pass in all.
//  4. Keep what must outlive one hit in ctx.Slot<T>(): one T per scan,
//     declared in the recogniser's own source file (walk memos, the MPEG
//     header word, the EPS state). No globals, no statics.
//  5. A walk over a chain (chunks, sub-blocks, segments, directories) keeps a
//     WalkMemo in its slot and steps through a WalkTrail: a walk that reaches
//     a position an earlier walk passed takes that walk's outcome at once.
//  6. Set the skip flag (args.skipPastFile, given to every recogniser) when
//     the file's end was found in its structure (an end marker, a complete
//     chain, a header size that its other fields confirm): the scan then goes
//     on after the file instead of walking its body again from every later
//     sector. Leave it alone when the end is a guess or a limit: then a
//     damaged file never hides the files behind it.
//  7. Add a crafted case for the new format to bench/crafted_bench.cpp (see
//     there): the bench runs every recogniser of this table over images with
//     its signature at every sector and checks that 4 MiB take at most 2.5
//     times as long as 2 MiB.

enum class ParserArgKind : quint8 {
    None,        // no fourth argument
    Variant,     // a variant number fixed per type id (ParserEntry::variant)
    SkipFlag,    // the caller's skip flag
    PreviewOnly, // the caller's mode byte: 0 in scans, 1 for previews only
};

// The fourth argument as the dispatcher hands it on; a recogniser reads the
// variant or the mode only when it is of that kind. The skip flag goes to
// every recogniser (rule 6 above).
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
    // The most bytes a file of the type holds, where its recogniser bounds
    // every range by it (the camera RAW formats); 0 for the others.
    quint64 maxFileBytes;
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
    // ParserEntry::maxFileBytes of the type id (0 for none or no entry).
    static quint64 MaxFileBytes(int typeId);
    // The fourth argument for this type id from the caller's skip flag and mode.
    static ParserArgs ArgsFor(int typeId, char *skipFlag, quint8 mode);
    // Sizes a hit of a built-in type: looks the recogniser up and calls it. An
    // accepted file longer than ctx.BytesLeft() is cut there (a preview that
    // was the whole file with it) and marked DamageMarks::Doubted.
    static ParseOutcome Run(int typeId, const ParserContext &ctx, tagNTDIR *record,
                            char *skipFlag, quint8 mode);
};
