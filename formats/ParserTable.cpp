/*
 * Maps a built-in type id to the recogniser that sizes a hit, and runs it. BuildTable spreads its
 * rows over an array indexed by id, which TheTable builds once on first use; Find is the gate
 * through which the other lookups, ArgsFor and Run reach it. Run lets ArgsFor fill the arguments
 * by the entry's kind, calls the adapter, and then cuts the found size to what the range or device
 * still holds. A new format needs an include, an adapter and a row whose kind matches the argument
 * the adapter reads.
 */
#include "formats/ParserTable.h"

#include "formats/AcdRecogniser.h"
#include "formats/AiffRecogniser.h"
#include "formats/AmrRecogniser.h"
#include "formats/ArwRecogniser.h"
#include "formats/AsfRecogniser.h"
#include "formats/At3Recogniser.h"
#include "formats/AuRecogniser.h"
#include "formats/AviRecogniser.h"
#include "formats/BmpRecogniser.h"
#include "formats/CafRecogniser.h"
#include "formats/Cr2Recogniser.h"
#include "formats/CrwRecogniser.h"
#include "formats/DivxRecogniser.h"
#include "formats/DngRecogniser.h"
#include "formats/DssRecogniser.h"
#include "formats/ErfRecogniser.h"
#include "formats/GifRecogniser.h"
#include "formats/IsoMediaRecogniser.h"
#include "formats/JpegRecogniser.h"
#include "formats/KodakRawRecogniser.h"
#include "formats/KodakTiffRecogniser.h"
#include "formats/MefRecogniser.h"
#include "formats/MidiRecogniser.h"
#include "formats/MosRecogniser.h"
#include "formats/Mp3Recogniser.h"
#include "formats/MpegAudioRecogniser.h"
#include "formats/MrwRecogniser.h"
#include "formats/NefRecogniser.h"
#include "formats/NraRecogniser.h"
#include "formats/NrwRecogniser.h"
#include "formats/OggRecogniser.h"
#include "formats/OrfRecogniser.h"
#include "formats/PefRecogniser.h"
#include "formats/PngRecogniser.h"
#include "formats/QuickTimeRecogniser.h"
#include "formats/RaRecogniser.h"
#include "formats/RafRecogniser.h"
#include "formats/Rw2Recogniser.h"
#include "formats/SndRecogniser.h"
#include "formats/Sr2Recogniser.h"
#include "formats/SrfRecogniser.h"
#include "formats/SviRecogniser.h"
#include "formats/TiffRecogniser.h"
#include "formats/WavRecogniser.h"
#include "formats/X3fRecogniser.h"
#include "formats/tagNTDIR.h"
// Still-image and document recognisers.
#include "formats/AjpRecogniser.h"
#include "formats/DjvuRecogniser.h"
#include "formats/EpsRecogniser.h"
#include "formats/IffRecogniser.h"
#include "formats/InddRecogniser.h"
#include "formats/Jp2Recogniser.h"
#include "formats/PctRecogniser.h"
#include "formats/PgmRecogniser.h"
#include "formats/PsdRecogniser.h"
#include "formats/PspRecogniser.h"
#include "formats/RpsRecogniser.h"
#include "formats/TgaRecogniser.h"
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

#include <array>

namespace {

using Kind = ParserArgKind;

// Adapters from the one call shape to each recogniser's own form.
bool ParseJpeg(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    // A plain adapter: the skip flag goes on as it came and the recogniser's answer comes back
    // unchanged. ArgsFor sets that pointer whatever the row's kind, so an adapter may forward it
    // even where its row says Kind::None.
    return JpegRecogniser::GetJpegFileSize(ctx, rec, args.skipPastFile);
}
// Serves ids 17 and 18 with the same call, which does not say which of the two matched.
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
bool ParseWav(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return WavRecogniser::GetWavFileSize(ctx, rec, args.skipPastFile);
}
// Five ids (23, 24, 102, 105 and 106) lead here. The row gives them no variants, so the recogniser
// is called alike for all five.
bool ParseMp3(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return Mp3Recogniser::GetMp3FileSize(ctx, rec, args.skipPastFile);
}
// Ids 25 and 104 share this adapter; the ids of one row need not be neighbours.
bool ParseAiff(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return AiffRecogniser::GetAiffFileSize(ctx, rec, args.skipPastFile);
}
bool ParseMidi(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return MidiRecogniser::GetMidiFileSize(ctx, rec, args.skipPastFile);
}
bool ParseAu(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return AuRecogniser::GetAuFileSize(ctx, rec, args.skipPastFile);
}
// Reached through id 30 alone. Ogg files with video have their own id, 71, and their own adapter,
// ParseOgm.
bool ParseOgg(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return OggRecogniser::GetOggFileSize(ctx, rec, args.skipPastFile);
}
// Serves ids 62 and 63, apart from the ids of ParseMp3; the two adapters call different
// recognisers.
bool ParseMpegAudio(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return MpegAudioRecogniser::GetMpegAudioFileSize(ctx, rec, args.skipPastFile);
}
bool ParseRa(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return RaRecogniser::GetRaFileSize(ctx, rec, args.skipPastFile);
}
bool ParseAcd(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return AcdRecogniser::GetAcdFileSize(ctx, rec, args.skipPastFile);
}
bool ParseAmr(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return AmrRecogniser::GetAmrFileSize(ctx, rec, args.skipPastFile);
}
bool ParseAt3(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return At3Recogniser::GetAt3FileSize(ctx, rec, args.skipPastFile);
}
bool ParseCaf(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return CafRecogniser::GetCafFileSize(ctx, rec, args.skipPastFile);
}
bool ParseDss(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return DssRecogniser::GetDssFileSize(ctx, rec, args.skipPastFile);
}
bool ParseNra(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return NraRecogniser::GetNraFileSize(ctx, rec, args.skipPastFile);
}
// Serves ids 98, 99 and 103, while id 29 goes to ParseAu.
bool ParseSnd(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return SndRecogniser::GetSndFileSize(ctx, rec, args.skipPastFile);
}

// Camera RAW.
bool ParseNef(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    // The caller's mode gets here only because the row is Kind::PreviewOnly. Under another kind
    // ArgsFor would leave previewOnly at its default, and the recogniser would not learn of the
    // request.
    return NefRecogniser::GetNefFileSize(ctx, rec, args.previewOnly);
}
bool ParseCrw(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return CrwRecogniser::GetCrwFileSize(ctx, rec, args.previewOnly);
}
bool ParseCr2(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return Cr2Recogniser::GetCr2FileSize(ctx, rec, args.previewOnly);
}
// A nonzero previewOnly lets this recogniser finish as soon as IFD1 has given a preview, without
// opening the maker note.
bool ParseOrf(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return OrfRecogniser::GetOrfFileSize(ctx, rec, args.previewOnly);
}
bool ParseSr2(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return Sr2Recogniser::GetSr2FileSize(ctx, rec, args.previewOnly);
}
bool ParseArw(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return ArwRecogniser::GetArwFileSize(ctx, rec, args.previewOnly);
}
// Ids 7, 8 and 10 arrive as variants 1, 3 and 2. The numbers come from the row, so a change there
// has to be matched in the recogniser.
bool ParseKodakRaw(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return KodakRawRecogniser::GetKodakRawFileSize(ctx, rec, args.variant);
}
// The arguments are unnamed because this recogniser takes none: for id 9 neither the skip flag nor
// the mode has an effect on the call.
bool ParseKodakTiff(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &)
{
    return KodakTiffRecogniser::GetKodakTiffFileSize(ctx, rec);
}
bool ParseRaf(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return RafRecogniser::GetRafFileSize(ctx, rec, args.previewOnly);
}
bool ParseMrw(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return MrwRecogniser::GetMrwFileSize(ctx, rec, args.previewOnly);
}
bool ParsePef(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return PefRecogniser::GetPefFileSize(ctx, rec, args.previewOnly);
}
// Drops the arguments as well, so a preview-only request for id 14 makes the same call as a full
// one.
bool ParseX3f(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &)
{
    return X3fRecogniser::GetX3fFileSize(ctx, rec);
}
bool ParseErf(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return ErfRecogniser::GetErfFileSize(ctx, rec, args.previewOnly);
}
bool ParseDng(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return DngRecogniser::GetDngFileSize(ctx, rec, args.previewOnly);
}
// Takes the skip flag where the camera formats around it take the mode. Its row is therefore
// Kind::SkipFlag, and a preview-only request does not reach it.
bool ParseRw2(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return Rw2Recogniser::GetRw2FileSize(ctx, rec, args.skipPastFile);
}
// Another call without flag or mode; the row's Kind::None agrees with that.
bool ParseMef(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &)
{
    return MefRecogniser::GetMefFileSize(ctx, rec);
}
bool ParseNrw(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return NrwRecogniser::GetNrwFileSize(ctx, rec, args.previewOnly);
}
bool ParseSrf(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return SrfRecogniser::GetSrfFileSize(ctx, rec, args.previewOnly);
}
// Serves ids 65 and 100 with one call and forwards neither flag nor mode.
bool ParseMos(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &)
{
    return MosRecogniser::GetMosFileSize(ctx, rec);
}

// Adapters of the still-image and document recognisers.
bool ParseAjp(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return AjpRecogniser::GetAjpFileSize(ctx, rec, args.skipPastFile);
}
bool ParseDjvu(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return DjvuRecogniser::GetDjvuFileSize(ctx, rec, args.skipPastFile);
}
// Serves ids 108 and 109, the highest in the rows below.
bool ParseEps(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return EpsRecogniser::GetEpsFileSize(ctx, rec, args.skipPastFile);
}
bool ParseIff(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return IffRecogniser::GetIffFileSize(ctx, rec, args.skipPastFile);
}
bool ParseIndd(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return InddRecogniser::GetInddFileSize(ctx, rec, args.skipPastFile);
}
bool ParseJp2(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return Jp2Recogniser::GetJp2FileSize(ctx, rec, args.skipPastFile);
}
bool ParsePct(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return PctRecogniser::GetPctFileSize(ctx, rec, args.skipPastFile);
}
// Serves ids 84, 85 and 101, again without telling the recogniser which one matched.
bool ParsePgm(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return PgmRecogniser::GetPgmFileSize(ctx, rec, args.skipPastFile);
}
bool ParsePsd(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return PsdRecogniser::GetPsdFileSize(ctx, rec, args.skipPastFile);
}
bool ParsePsp(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return PspRecogniser::GetPspFileSize(ctx, rec, args.skipPastFile);
}
bool ParseRps(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return RpsRecogniser::GetRpsFileSize(ctx, rec, args.skipPastFile);
}
// Ids 88 and 89 both lead here.
bool ParseTga(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return TgaRecogniser::GetTgaFileSize(ctx, rec, args.skipPastFile);
}

// Video: QuickTime, ISO media, RIFF movies, ASF.
bool ParseMov(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    // Ten consecutive ids, 37 to 46, end in this one call. With no variant in the row, differences
    // between them have to be found in the data.
    return QuickTimeRecogniser::GetMovFileSize(ctx, rec, args.skipPastFile);
}
// Passes both a variant and the skip flag, in that order. Ids 28, 34, 35, 36, 60 and 61 become
// variants 1, 0, 2, 3, 4 and 5, so the variant does not follow the order of the ids.
bool ParseMp4(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return IsoMediaRecogniser::GetMp4FileSize(ctx, rec, args.variant, args.skipPastFile);
}
// This and the next two adapters use the same class as ParseMp4 but enter it by functions of their
// own, so they need no variant.
bool ParseM4r(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return IsoMediaRecogniser::GetM4rFileSize(ctx, rec, args.skipPastFile);
}
bool ParseMqv(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return IsoMediaRecogniser::GetMqvFileSize(ctx, rec, args.skipPastFile);
}
bool ParseF4v(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return IsoMediaRecogniser::GetF4vFileSize(ctx, rec, args.skipPastFile);
}
bool ParseAvi(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return AviRecogniser::GetAviFileSize(ctx, rec, args.skipPastFile);
}
bool ParseDivx(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return DivxRecogniser::GetDivxFileSize(ctx, rec, args.skipPastFile);
}
bool ParseSvi(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return SviRecogniser::GetSviFileSize(ctx, rec, args.skipPastFile);
}
// Id 31 arrives as variant 1 and id 33 as variant 0. As in ParseMp4, the variant stands before the
// skip flag.
bool ParseAsf(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return AsfRecogniser::GetAsfFileSize(ctx, rec, args.variant, args.skipPastFile);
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
// Ids 92 and 93 go to the first of two entry points of the transport stream recogniser.
bool ParseTod(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return TransportStreamRecogniser::GetTodFileSize(ctx, rec, args.skipPastFile);
}
// Id 68 uses the same class as ParseTod but its other entry point, so a change inside that class
// can touch three ids.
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
// Run calls one adapter for an id and tries no other after a refusal, so this recogniser sees a
// hit only when the caller asks for id 71.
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
// Serves ids 90 and 91 with one call.
bool ParseVid(const ParserContext &ctx, tagNTDIR *rec, const ParserArgs &args)
{
    return VidRecogniser::GetVidFileSize(ctx, rec, args.skipPastFile);
}

// One line of the source table, which may stand for several type ids. BuildTable turns it into one
// ParserEntry per id, so the members must stay in the order the rows are written in.
struct Row
{
    // An initializer_list does not own its numbers. They live as long as the rows array in
    // BuildTable, so a Row must not be copied somewhere that outlives it.
    std::initializer_list<int> ids;
    std::initializer_list<int> variants; // one per id for Kind::Variant
    // Must not be null: Find takes an entry without a name as an id that has no row.
    const char *name;
    Kind kind;
    ParserFn parse;
    // Rows that leave this out get 0, which MaxFileBytes hands on as it is.
    quint64 maxFileBytes = 0;
};

using Table = std::array<ParserEntry, ParserTable::BuiltInTypeCount>;

// Each id belongs in one row, since a repeated id would silently take the later row's entry. The
// ids index the array without a check, so a new one has to be below BuiltInTypeCount.
Table BuildTable()
{
    // Type ids, recogniser, fourth argument and, for the camera RAW formats,
    // what a file of the kind holds at most. A recogniser with no function
    // yet refuses its hits (ParseOutcome::NoParser).
    const Row rows[] = {
        {{0, 1}, {}, "GetNefFileSize", Kind::PreviewOnly, ParseNef, NefRecogniser::kMaxFileBytes},
        {{2}, {}, "GetCrwFileSize", Kind::PreviewOnly, ParseCrw, CrwRecogniser::kMaxFileBytes},
        {{3}, {}, "GetCr2FileSize", Kind::PreviewOnly, ParseCr2, Cr2Recogniser::kMaxFileBytes},
        {{4}, {}, "GetOrfFileSize", Kind::PreviewOnly, ParseOrf, OrfRecogniser::kMaxFileBytes},
        {{5}, {}, "GetSr2FileSize", Kind::PreviewOnly, ParseSr2, Sr2Recogniser::kMaxFileBytes},
        {{6}, {}, "GetArwFileSize", Kind::PreviewOnly, ParseArw, ArwRecogniser::kMaxFileBytes},
        {{7, 8, 10}, {1, 3, 2}, "GetKodakRawFileSize", Kind::Variant, ParseKodakRaw,
         KodakRawRecogniser::kMaxFileBytes},
        {{9}, {}, "GetKodakTiffFileSize", Kind::None, ParseKodakTiff, KodakTiffRecogniser::kMaxFileBytes},
        {{11}, {}, "GetRafFileSize", Kind::PreviewOnly, ParseRaf, RafRecogniser::kMaxFileBytes},
        {{12}, {}, "GetMrwFileSize", Kind::PreviewOnly, ParseMrw, MrwRecogniser::kMaxFileBytes},
        {{13}, {}, "GetPefFileSize", Kind::PreviewOnly, ParsePef, PefRecogniser::kMaxFileBytes},
        {{14}, {}, "GetX3fFileSize", Kind::None, ParseX3f, X3fRecogniser::kMaxFileBytes},
        {{15}, {}, "GetErfFileSize", Kind::PreviewOnly, ParseErf, ErfRecogniser::kMaxFileBytes},
        {{16}, {}, "GetJpegFileSize", Kind::SkipFlag, ParseJpeg},
        {{17, 18}, {}, "GetTiffFileSize", Kind::None, ParseTiff},
        {{19}, {}, "GetBmpFileSize", Kind::None, ParseBmp},
        {{20}, {}, "GetGifFileSize", Kind::None, ParseGif},
        {{21}, {}, "GetPngFileSize", Kind::None, ParsePng},
        {{22}, {}, "GetWavFileSize", Kind::None, ParseWav},
        {{23, 24, 102, 105, 106}, {}, "GetMp3FileSize", Kind::SkipFlag, ParseMp3},
        {{25, 104}, {}, "GetAiffFileSize", Kind::SkipFlag, ParseAiff},
        {{26}, {}, "GetRpsFileSize", Kind::None, ParseRps},
        {{27}, {}, "GetMidiFileSize", Kind::None, ParseMidi},
        {{28, 34, 35, 36, 60, 61}, {1, 0, 2, 3, 4, 5}, "GetMp4FileSize", Kind::Variant, ParseMp4},
        {{29}, {}, "GetAuFileSize", Kind::None, ParseAu},
        {{30}, {}, "GetOggFileSize", Kind::SkipFlag, ParseOgg},
        {{31, 33}, {1, 0}, "GetAsfFileSize", Kind::Variant, ParseAsf},
        {{32}, {}, "GetAviFileSize", Kind::None, ParseAvi},
        {{37, 38, 39, 40, 41, 42, 43, 44, 45, 46}, {}, "GetMovFileSize", Kind::SkipFlag, ParseMov},
        {{47, 48}, {}, "GetMpegFileSize", Kind::SkipFlag, ParseMpeg},
        {{49, 50}, {}, "GetDngFileSize", Kind::PreviewOnly, ParseDng, DngRecogniser::kMaxFileBytes},
        {{51}, {}, "GetRw2FileSize", Kind::SkipFlag, ParseRw2, Rw2Recogniser::kMaxFileBytes},
        {{52}, {}, "GetMefFileSize", Kind::None, ParseMef, MefRecogniser::kMaxFileBytes},
        {{53}, {}, "GetNrwFileSize", Kind::PreviewOnly, ParseNrw, NrwRecogniser::kMaxFileBytes},
        {{54}, {}, "GetPsdFileSize", Kind::None, ParsePsd},
        {{55}, {}, "GetInddFileSize", Kind::None, ParseIndd},
        {{56}, {}, "GetJp2FileSize", Kind::None, ParseJp2},
        {{57}, {}, "GetSrfFileSize", Kind::PreviewOnly, ParseSrf, SrfRecogniser::kMaxFileBytes},
        {{58}, {}, "GetDvFileSize", Kind::SkipFlag, ParseDv},
        {{59}, {}, "GetRmFileSize", Kind::None, ParseRm},
        {{62, 63}, {}, "GetMpegAudioFileSize", Kind::SkipFlag, ParseMpegAudio},
        {{64}, {}, "GetRaFileSize", Kind::None, ParseRa},
        {{65, 100}, {}, "GetMosFileSize", Kind::None, ParseMos, MosRecogniser::kMaxFileBytes},
        {{66}, {}, "GetPspFileSize", Kind::None, ParsePsp},
        {{67}, {}, "GetMkvFileSize", Kind::None, ParseMkv},
        {{68}, {}, "GetMtsFileSize", Kind::SkipFlag, ParseMts},
        {{69}, {}, "GetPctFileSize", Kind::None, ParsePct},
        {{70}, {}, "GetDivxFileSize", Kind::None, ParseDivx},
        {{71}, {}, "GetOgmFileSize", Kind::None, ParseOgm},
        {{72}, {}, "GetMoiFileSize", Kind::None, ParseMoi},
        {{73}, {}, "GetVobFileSize", Kind::SkipFlag, ParseVob},
        {{74}, {}, "GetAcdFileSize", Kind::None, ParseAcd},
        {{75}, {}, "GetAjpFileSize", Kind::SkipFlag, ParseAjp},
        {{76}, {}, "GetAmrFileSize", Kind::None, ParseAmr},
        {{77}, {}, "GetAt3FileSize", Kind::None, ParseAt3},
        {{78}, {}, "GetCafFileSize", Kind::None, ParseCaf},
        {{79}, {}, "GetDjvuFileSize", Kind::None, ParseDjvu},
        {{80}, {}, "GetDssFileSize", Kind::SkipFlag, ParseDss},
        {{81}, {}, "GetF4vFileSize", Kind::None, ParseF4v},
        {{82}, {}, "GetIffFileSize", Kind::None, ParseIff},
        {{83}, {}, "GetMqvFileSize", Kind::None, ParseMqv},
        {{84, 85, 101}, {}, "GetPgmFileSize", Kind::None, ParsePgm},
        {{86, 87}, {}, "GetSviFileSize", Kind::None, ParseSvi},
        {{88, 89}, {}, "GetTgaFileSize", Kind::None, ParseTga},
        {{90, 91}, {}, "GetVidFileSize", Kind::None, ParseVid},
        {{92, 93}, {}, "GetTodFileSize", Kind::SkipFlag, ParseTod},
        {{94, 95}, {}, "GetM4rFileSize", Kind::None, ParseM4r},
        {{96, 97}, {}, "GetNraFileSize", Kind::None, ParseNra},
        {{98, 99, 103}, {}, "GetSndFileSize", Kind::SkipFlag, ParseSnd},
        {{107}, {}, "GetMxfFileSize", Kind::SkipFlag, ParseMxf},
        {{108, 109}, {}, "GetEpsFileSize", Kind::None, ParseEps},
    };
    // The braces clear every entry first, so an id that no row names keeps a null name and Find
    // reports it as unknown.
    Table table{};
    for (const Row &row : rows) {
        // Starts again for each row and moves along with the ids: the row {7, 8, 10} with {1, 3,
        // 2} gives id 7 variant 1, id 8 variant 3 and id 10 variant 2.
        auto variant = row.variants.begin();
        for (int id : row.ids) {
            // When the variants run out, or the row has none, the id gets 0. A list that is too
            // short therefore raises no error but gives its last ids variant 0.
            const int v = variant != row.variants.end() ? *variant++ : 0;
            table[size_t(id)] = ParserEntry{row.name, row.kind, v, row.parse, row.maxFileBytes};
        }
    }
    return table;
}

// The one way to the finished array, so that it is built on the first lookup and not during
// program start.
const Table &TheTable()
{
    // The language makes this initialisation happen once even when several threads arrive
    // together. The array is constant afterwards and lasts until the program ends, so the pointers
    // Find gives out stay valid.
    static const Table table = BuildTable();
    return table;
}

} // namespace

const ParserEntry *ParserTable::Find(int typeId)
{
    // Both ends are tested while the id is still signed; -1 turned into size_t would be a huge
    // index.
    if (typeId < 0 || typeId >= BuiltInTypeCount)
        return nullptr;
    const ParserEntry &e = TheTable()[size_t(typeId)];
    // An id inside the range but without a row is treated like one outside it, so callers have a
    // single null case to handle.
    return e.parserName ? &e : nullptr;
}

bool ParserTable::HasParser(int typeId)
{
    // Stricter than Find: a row may name a recogniser and leave its function null, and such an id
    // is known but has no parser.
    const ParserEntry *e = Find(typeId);
    return e && e->parse;
}

quint64 ParserTable::MaxFileBytes(int typeId)
{
    const ParserEntry *e = Find(typeId);
    // 0 comes back both for an unknown id and for a row without a limit, so a caller must take 0
    // as no stated limit and not as a size.
    return e ? e->maxFileBytes : 0;
}

// Builds the arguments for one call from the entry's kind. With mode 1, id 4 gets previewOnly 1,
// while id 7 gets variant 1 and the mode is ignored.
ParserArgs ParserTable::ArgsFor(int typeId, char *skipFlag, quint8 mode)
{
    ParserArgs args;
    const ParserEntry *e = Find(typeId);
    // An unknown id gets the defaults, without even the skip flag.
    if (!e)
        return args;
    // Set before the kind is looked at, because adapters of Kind::None and Kind::Variant rows
    // forward the pointer too.
    args.skipPastFile = skipFlag;
    switch (e->argKind) {
    case ParserArgKind::Variant: args.variant = e->variant; break;
    // Nothing is left to do, as the flag was set above; the case stands here so that every kind in
    // the table is handled by name.
    case ParserArgKind::SkipFlag: break;
    case ParserArgKind::PreviewOnly: args.previewOnly = mode; break;
    case ParserArgKind::None: break;
    }
    return args;
}

// Runs the recogniser of one id on one hit and then fits the result to the bytes that are there.
// The record is filled by the recogniser; this method changes it only when the size reaches past
// the end.
ParseOutcome ParserTable::Run(int typeId, const ParserContext &ctx, tagNTDIR *record, char *skipFlag,
                              quint8 mode)
{
    const ParserEntry *e = Find(typeId);
    // A missing record counts as no parser too, so adapters called from here get a record that is
    // not null.
    if (!e || !e->parse || !record)
        return ParseOutcome::NoParser;
    // After a refusal the record is left as the recogniser left it, so its fields mean nothing
    // unless the outcome is Accepted.
    if (!e->parse(ctx, record, ArgsFor(typeId, skipFlag, mode)))
        return ParseOutcome::Rejected;
    // Asked after the recogniser has run, because its reads may have shown where the device ends,
    // and BytesLeft takes that into account.
    const quint64 left = ctx.BytesLeft();
    // A camera movie rebuilt from media data before its header (SpecialSave)
    // is not read from the hit on: its size is not bounded by what follows.
    if (record->Size > left && !record->SpecialSave) {
        // Cut off by the end of the range or of the device.
        if (record->Preview1Offset == 0 && record->Preview1Length == quint32(record->Size))
            record->Preview1Length = quint32(left);
        // The size must change after the preview test above, which compares with the uncut value.
        // A size of 5000000 with 3000000 bytes left becomes 3000000; a first preview of 5000000
        // bytes at 0, being the whole file, is shortened with it, while one of 20000 bytes keeps
        // its length.
        record->Size = left;
        record->Damaged = DamageMarks::Doubted;
    }
    // A file that was cut is accepted as well; Damaged is what tells it from a whole one.
    return ParseOutcome::Accepted;
}
