#include "formats/IsoMediaRecogniser.h"

#include "formats/Atoms.h"
#include "formats/QuickTimeMovieHeader.h"
#include "formats/tagNTDIR.h"

#include <cstring>

namespace {

// Kinds of atoms whose places the walks keep.
constexpr int kMoov = 0, kMdat = 1;

bool IsOneOf(const AtomHeader &a, std::initializer_list<const char *> types)
{
    for (const char *t : types)
        if (a.Is(t))
            return true;
    return false;
}

int MovieOrMedia(const AtomHeader &a)
{
    return a.Is("moov") ? kMoov : a.Is("mdat") ? kMdat : Atoms::Listed;
}

int ClassifyMp4(const AtomHeader &a)
{
    if (IsOneOf(a, {"moov", "mdat", "uuid", "free", "moof", "mfra", "lgee", "junk", "skip", "wide", "lgtn"}))
        return MovieOrMedia(a);
    return Atoms::NotListed;
}

int ClassifyM4r(const AtomHeader &a)
{
    if (IsOneOf(a, {"trak", "edts", "mdia", "free", "meta", "udta", "wide", "mdat"}))
        return MovieOrMedia(a);
    return Atoms::NotListed;
}

int ClassifyMqv(const AtomHeader &a)
{
    return IsOneOf(a, {"prfl", "mdat", "moov"}) ? MovieOrMedia(a) : Atoms::NotListed;
}

int ClassifyF4v(const AtomHeader &a)
{
    return IsOneOf(a, {"uuid", "moov", "free", "mdat"}) ? MovieOrMedia(a) : Atoms::NotListed;
}

// What the scan keeps across hits: one memo of atom walks per walk's rules.
struct Mp4Scan { ChainMemo walks; };
struct M4rScan { ChainMemo walks; };
struct MqvScan { ChainMemo walks; };
struct F4vScan { ChainMemo walks; };

// Brand groups of the "ftyp" atom, tried in this order; the variant of each
// type id takes one group (variant 5 every group).
enum class BrandGroup { None, Mp4, M4a, M4v, ThreeGp, ThreeG2, M4b };

struct Brands
{
    QByteArray major, first, second, third;

    bool Starts(const QByteArray &brand, const char *three) const { return brand.startsWith(three); }
};

BrandGroup GroupOf(const Brands &b)
{
    if ((b.Starts(b.major, "mp4") && (b.Starts(b.first, "mp4") || b.first == "isom"))
        || (b.major == "isom" && b.first == "isom") || b.first == "MSNV" || b.first == "avc1"
        || (b.Starts(b.major, "mp4") && b.third == "isom"))
        return BrandGroup::Mp4;
    if (b.major == "M4A " && (b.first == "M4A " || b.first == "isom"))
        return BrandGroup::M4a;
    if ((b.Starts(b.major, "M4V") && b.Starts(b.first, "M4V")) || (b.major == "isom" && b.Starts(b.first, "mp4")))
        return BrandGroup::M4v;
    if (b.Starts(b.first, "3gp") || b.Starts(b.second, "3gp") || b.Starts(b.major, "3gp"))
        return BrandGroup::ThreeGp;
    if (b.Starts(b.first, "3g2") || b.Starts(b.second, "3g2"))
        return BrandGroup::ThreeG2;
    if (b.Starts(b.major, "M4B") && (b.Starts(b.first, "M4B") || b.first == "isom"))
        return BrandGroup::M4b;
    return BrandGroup::None;
}

bool VariantTakes(int variant, BrandGroup g)
{
    switch (variant) {
    case 0: return g == BrandGroup::Mp4;
    case 1: return g == BrandGroup::M4a;
    case 2: return g == BrandGroup::M4v;
    case 3: return g == BrandGroup::ThreeGp;
    case 4: return g == BrandGroup::ThreeG2;
    case 5: return g != BrandGroup::None;
    default: return false;
    }
}

// True when the walk went past an atom of the kind (a media data atom of size
// 0 ends the walk in front of it).
bool Passed(const ChainResult &walk, int kind)
{
    return walk.Saw(kind) && walk.end > walk.last[size_t(kind)];
}

// A walk that passed a movie and its media data and ended in front of an atom
// that is not the file's has found the file's end.
void SetSkip(char *skipPastFile, const ChainResult &walk, bool needMovie)
{
    if (skipPastFile && walk.reason == ChainEnd::Stopped && Passed(walk, kMdat) && (!needMovie || walk.Saw(kMoov)))
        *skipPastFile = 1;
}

// The 32-bit size of the "ftyp" atom at the start, where the walks begin.
quint64 FtypSize(FileBytes &bytes)
{
    return bytes.U32Or(0, true);
}

} // namespace

bool IsoMediaRecogniser::GetMp4FileSize(const ParserContext &ctx, tagNTDIR *record, int variant, char *skipPastFile)
{
    if (!record)
        return false;
    *record = tagNTDIR();
    FileBytes bytes(ctx);
    if (!bytes.At(0, 8) || !bytes.Matches(4, "ftyp", 4) || bytes.Matches(8, "qt", 2))
        return false;
    // Brands past what the device holds read as zeros.
    quint8 head[28] = {};
    for (int i = 0; i < 28; ++i)
        if (!bytes.U8(quint64(i), head[i]))
            break;
    const auto brand = [&head](int at) { return QByteArray(reinterpret_cast<const char *>(head) + at, 4); };
    const Brands brands{brand(8), brand(16), brand(20), brand(24)};
    if (!VariantTakes(variant, GroupOf(brands)) || ctx.Aborted())
        return false;
    const ChainResult walk = Atoms::Walk(ctx, ctx.Slot<Mp4Scan>().walks, FtypSize(bytes), ClassifyMp4);
    if (walk.end == 0)
        return false;
    record->Size = walk.end;
    if (walk.Saw(kMoov) && ctx.infoText) {
        AtomHeader moov;
        if (Atoms::ReadHeader(bytes, walk.last[kMoov], moov))
            QuickTimeMovieHeader::AppendSeconds(*ctx.infoText, ctx.startSector,
                                                QuickTimeMovieHeader::Seconds(bytes, walk.last[kMoov], moov));
    }
    SetSkip(skipPastFile, walk, true);
    return true;
}

bool IsoMediaRecogniser::GetM4rFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile)
{
    if (!record)
        return false;
    *record = tagNTDIR();
    FileBytes bytes(ctx);
    if (!bytes.At(0, 8) || ctx.Aborted())
        return false;
    // A fixed layout is taken in front of the first walked atom: the file's
    // first track header ends 196 bytes behind this base.
    const quint64 base = bytes.Matches(4, "ftyp", 4) ? 52 : 4;
    const quint64 start = base + 196;
    const ChainResult walk = Atoms::Walk(ctx, ctx.Slot<M4rScan>().walks, start, ClassifyM4r);
    if (walk.end <= start)
        return false;
    record->Size = walk.end;
    SetSkip(skipPastFile, walk, false);
    return true;
}

bool IsoMediaRecogniser::GetMqvFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile)
{
    if (!record)
        return false;
    *record = tagNTDIR();
    FileBytes bytes(ctx);
    if (!bytes.Matches(0, "\x00\x00\x00\x18" "ftyp", 8) || !bytes.Matches(16, "mqt ", 4) || ctx.Aborted())
        return false;
    const quint64 start = 24;
    const ChainResult walk = Atoms::Walk(ctx, ctx.Slot<MqvScan>().walks, start, ClassifyMqv);
    if (walk.end <= start)
        return false;
    record->Size = walk.end;
    SetSkip(skipPastFile, walk, true);
    return true;
}

bool IsoMediaRecogniser::GetF4vFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile)
{
    if (!record)
        return false;
    *record = tagNTDIR();
    FileBytes bytes(ctx);
    if (!bytes.Matches(4, "ftypf4v ", 8))
        return false;
    // The walk begins behind the "ftyp" atom, whatever number of brands it lists.
    const quint64 start = FtypSize(bytes);
    if (start < 16)
        return false;
    const ChainResult walk = Atoms::Walk(ctx, ctx.Slot<F4vScan>().walks, start, ClassifyF4v);
    if (!Passed(walk, kMdat))
        return false;
    record->Size = walk.end;
    SetSkip(skipPastFile, walk, true);
    return true;
}
