#include "formats/ParserTable.h"

#include "formats/BmpRecogniser.h"
#include "formats/GifRecogniser.h"
#include "formats/JpegRecogniser.h"
#include "formats/PngRecogniser.h"
#include "formats/TiffRecogniser.h"
// Stream video recognisers
#include "formats/DvRecogniser.h"
#include "formats/MkvRecogniser.h"
#include "formats/MoiRecogniser.h"
#include "formats/MpegRecogniser.h"
#include "formats/MxfRecogniser.h"
#include "formats/OgmRecogniser.h"
#include "formats/RmRecogniser.h"
#include "formats/TransportStreamRecogniser.h"
#include "formats/VidRecogniser.h"
#include "formats/VobRecogniser.h"
#include "results/model/tagNTDIR.h"

#include <array>

namespace {

using Kind = ParserArgKind;

// Adapters from the one call shape to each recogniser's own form.
bool ParseJpeg(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return JpegRecogniser::GetJpegFileSize(ctx, rec, args.skipPastFile);
}
bool ParseTiff(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return TiffRecogniser::GetTiffFileSize(ctx, rec, args.skipPastFile);
}
bool ParseBmp(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return BmpRecogniser::GetBmpFileSize(ctx, rec, args.skipPastFile);
}
bool ParseGif(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return GifRecogniser::GetGifFileSize(ctx, rec, args.skipPastFile);
}
bool ParsePng(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return PngRecogniser::GetPngFileSize(ctx, rec, args.skipPastFile);
}

// Stream video recognisers.
bool ParseMpeg(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return MpegRecogniser::GetMpegFileSize(ctx, rec, args.skipPastFile);
}
bool ParseVob(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return VobRecogniser::GetVobFileSize(ctx, rec, args.skipPastFile);
}
bool ParseTod(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return TransportStreamRecogniser::GetTodFileSize(ctx, rec, args.skipPastFile);
}
bool ParseMts(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return TransportStreamRecogniser::GetMtsFileSize(ctx, rec, args.skipPastFile);
}
bool ParseDv(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return DvRecogniser::GetDvFileSize(ctx, rec, args.skipPastFile);
}
bool ParseMxf(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return MxfRecogniser::GetMxfFileSize(ctx, rec, args.skipPastFile);
}
bool ParseMkv(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return MkvRecogniser::GetMkvFileSize(ctx, rec, args.skipPastFile);
}
bool ParseOgm(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return OgmRecogniser::GetOgmFileSize(ctx, rec, args.skipPastFile);
}
bool ParseRm(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return RmRecogniser::GetRmFileSize(ctx, rec, args.skipPastFile);
}
bool ParseMoi(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return MoiRecogniser::GetMoiFileSize(ctx, rec, args.skipPastFile);
}
bool ParseVid(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return VidRecogniser::GetVidFileSize(ctx, rec, args.skipPastFile);
}

struct Row
{
    std::initializer_list<int> ids;
    std::initializer_list<int> variants; // one per id for Kind::Variant
    const char *name;
    Kind kind;
    ParserFn parse;
};

using Table = std::array<ParserEntry, ParserTable::BuiltInTypeCount>;

Table BuildTable()
{
    // Type ids, recogniser, fourth argument. A recogniser with no function
    // yet refuses its hits (ParseOutcome::NoParser).
    const Row rows[] = {
        {{0, 1}, {}, "GetNefFileSize", Kind::PreviewOnly, nullptr},
        {{2}, {}, "GetCrwFileSize", Kind::PreviewOnly, nullptr},
        {{3}, {}, "GetCr2FileSize", Kind::PreviewOnly, nullptr},
        {{4}, {}, "GetOrfFileSize", Kind::PreviewOnly, nullptr},
        {{5}, {}, "GetSr2FileSize", Kind::PreviewOnly, nullptr},
        {{6}, {}, "GetArwFileSize", Kind::PreviewOnly, nullptr},
        {{7, 8, 10}, {1, 3, 2}, "GetKodakRawFileSize", Kind::Variant, nullptr},
        {{9}, {}, "GetKodakTiffFileSize", Kind::None, nullptr},
        {{11}, {}, "GetRafFileSize", Kind::PreviewOnly, nullptr},
        {{12}, {}, "GetMrwFileSize", Kind::PreviewOnly, nullptr},
        {{13}, {}, "GetPefFileSize", Kind::PreviewOnly, nullptr},
        {{14}, {}, "GetX3fFileSize", Kind::None, nullptr},
        {{15}, {}, "GetErfFileSize", Kind::PreviewOnly, nullptr},
        {{16}, {}, "GetJpegFileSize", Kind::SkipFlag, ParseJpeg},
        {{17, 18}, {}, "GetTiffFileSize", Kind::None, ParseTiff},
        {{19}, {}, "GetBmpFileSize", Kind::None, ParseBmp},
        {{20}, {}, "GetGifFileSize", Kind::None, ParseGif},
        {{21}, {}, "GetPngFileSize", Kind::None, ParsePng},
        {{22}, {}, "GetWavFileSize", Kind::None, nullptr},
        {{23, 24, 102, 105, 106}, {}, "GetMp3FileSize", Kind::SkipFlag, nullptr},
        {{25, 104}, {}, "GetAiffFileSize", Kind::SkipFlag, nullptr},
        {{26}, {}, "GetRpsFileSize", Kind::None, nullptr},
        {{27}, {}, "GetMidiFileSize", Kind::None, nullptr},
        {{28, 34, 35, 36, 60, 61}, {1, 0, 2, 3, 4, 5}, "GetMp4FileSize", Kind::Variant, nullptr},
        {{29}, {}, "GetAuFileSize", Kind::None, nullptr},
        {{30}, {}, "GetOggFileSize", Kind::SkipFlag, nullptr},
        {{31, 33}, {1, 0}, "GetAsfFileSize", Kind::Variant, nullptr},
        {{32}, {}, "GetAviFileSize", Kind::None, nullptr},
        {{37, 38, 39, 40, 41, 42, 43, 44, 45, 46}, {}, "GetMovFileSize", Kind::SkipFlag, nullptr},
        {{47, 48}, {}, "GetMpegFileSize", Kind::SkipFlag, ParseMpeg},
        {{49, 50}, {}, "GetDngFileSize", Kind::PreviewOnly, nullptr},
        {{51}, {}, "GetRw2FileSize", Kind::SkipFlag, nullptr},
        {{52}, {}, "GetMefFileSize", Kind::None, nullptr},
        {{53}, {}, "GetNrwFileSize", Kind::PreviewOnly, nullptr},
        {{54}, {}, "GetPsdFileSize", Kind::None, nullptr},
        {{55}, {}, "GetInddFileSize", Kind::None, nullptr},
        {{56}, {}, "GetJp2FileSize", Kind::None, nullptr},
        {{57}, {}, "GetSrfFileSize", Kind::PreviewOnly, nullptr},
        {{58}, {}, "GetDvFileSize", Kind::SkipFlag, ParseDv},
        {{59}, {}, "GetRmFileSize", Kind::None, ParseRm},
        {{62, 63}, {}, "GetMpegAudioFileSize", Kind::SkipFlag, nullptr},
        {{64}, {}, "GetRaFileSize", Kind::None, nullptr},
        {{65, 100}, {}, "GetMosFileSize", Kind::None, nullptr},
        {{66}, {}, "GetPspFileSize", Kind::None, nullptr},
        {{67}, {}, "GetMkvFileSize", Kind::None, ParseMkv},
        {{68}, {}, "GetMtsFileSize", Kind::SkipFlag, ParseMts},
        {{69}, {}, "GetPctFileSize", Kind::None, nullptr},
        {{70}, {}, "GetDivxFileSize", Kind::None, nullptr},
        {{71}, {}, "GetOgmFileSize", Kind::None, ParseOgm},
        {{72}, {}, "GetMoiFileSize", Kind::None, ParseMoi},
        {{73}, {}, "GetVobFileSize", Kind::SkipFlag, ParseVob},
        {{74}, {}, "GetAcdFileSize", Kind::None, nullptr},
        {{75}, {}, "GetAjpFileSize", Kind::SkipFlag, nullptr},
        {{76}, {}, "GetAmrFileSize", Kind::None, nullptr},
        {{77}, {}, "GetAt3FileSize", Kind::None, nullptr},
        {{78}, {}, "GetCafFileSize", Kind::None, nullptr},
        {{79}, {}, "GetDjvuFileSize", Kind::None, nullptr},
        {{80}, {}, "GetDssFileSize", Kind::SkipFlag, nullptr},
        {{81}, {}, "GetF4vFileSize", Kind::None, nullptr},
        {{82}, {}, "GetIffFileSize", Kind::None, nullptr},
        {{83}, {}, "GetMqvFileSize", Kind::None, nullptr},
        {{84, 85, 101}, {}, "GetPgmFileSize", Kind::None, nullptr},
        {{86, 87}, {}, "GetSviFileSize", Kind::None, nullptr},
        {{88, 89}, {}, "GetTgaFileSize", Kind::None, nullptr},
        {{90, 91}, {}, "GetVidFileSize", Kind::None, ParseVid},
        {{92, 93}, {}, "GetTodFileSize", Kind::SkipFlag, ParseTod},
        {{94, 95}, {}, "GetM4rFileSize", Kind::None, nullptr},
        {{96, 97}, {}, "GetNraFileSize", Kind::None, nullptr},
        {{98, 99, 103}, {}, "GetSndFileSize", Kind::SkipFlag, nullptr},
        {{107}, {}, "GetMxfFileSize", Kind::SkipFlag, ParseMxf},
        {{108, 109}, {}, "GetEpsFileSize", Kind::None, nullptr},
    };
    Table table{};
    for (const Row &row : rows) {
        auto variant = row.variants.begin();
        for (int id : row.ids) {
            const int v = variant != row.variants.end() ? *variant++ : 0;
            table[size_t(id)] = ParserEntry{row.name, row.kind, v, row.parse};
        }
    }
    return table;
}

const Table &TheTable()
{
    static const Table table = BuildTable();
    return table;
}

} // namespace

const ParserEntry *ParserTable::Find(int typeId)
{
    if (typeId < 0 || typeId >= BuiltInTypeCount)
        return nullptr;
    const ParserEntry &e = TheTable()[size_t(typeId)];
    return e.parserName ? &e : nullptr;
}

bool ParserTable::HasParser(int typeId)
{
    const ParserEntry *e = Find(typeId);
    return e && e->parse;
}

ParserArgs ParserTable::ArgsFor(int typeId, char *skipFlag, quint8 mode)
{
    ParserArgs args;
    const ParserEntry *e = Find(typeId);
    if (!e)
        return args;
    args.skipPastFile = skipFlag;
    switch (e->argKind) {
    case ParserArgKind::Variant: args.variant = e->variant; break;
    case ParserArgKind::SkipFlag: break;
    case ParserArgKind::PreviewOnly: args.previewOnly = mode; break;
    case ParserArgKind::None: break;
    }
    return args;
}

ParseOutcome ParserTable::Run(int typeId, const ParserContext &ctx, tagNTDIR *record, char *skipFlag,
                              quint8 mode)
{
    const ParserEntry *e = Find(typeId);
    if (!e || !e->parse || !record)
        return ParseOutcome::NoParser;
    if (!e->parse(ctx, record, ArgsFor(typeId, skipFlag, mode)))
        return ParseOutcome::Rejected;
    const quint64 left = ctx.BytesLeft();
    if (record->Size > left) {
        // Cut off by the end of the range or of the device.
        if (record->Preview1Offset == 0 && record->Preview1Length == quint32(record->Size))
            record->Preview1Length = quint32(left);
        record->Size = left;
    }
    return ParseOutcome::Accepted;
}
