#include "formats/QuickTimeRecogniser.h"

#include "formats/Atoms.h"
#include "formats/CameraMovieLayout.h"
#include "formats/ParserHelpers.h"
#include "formats/QuickTimeMovieHeader.h"
#include "formats/tagNTDIR.h"

#include <vector>

namespace {

// Kinds of atoms whose places the walk keeps.
constexpr int kMoov = 0, kFree = 1, kMdat = 2;
// A movie atom longer than this (in whole sectors) is not taken.
constexpr quint64 kMaxMovieAtom = 1073741823;
// The camera layout's header part: a 24-byte "ftyp" atom, then the movie atom.
constexpr quint64 kCameraFtyp = 24;

int ClassifyTopLevel(const AtomHeader &a)
{
    if (a.Is("moov"))
        return kMoov;
    if (a.Is("free"))
        return kFree;
    if (a.Is("mdat"))
        return kMdat;
    static const char *const passed[] = {"ftyp", "wide", "skip", "pict", "junk", "pnot", "uuid", "PICT"};
    for (const char *t : passed)
        if (a.Is(t))
            return Atoms::Listed;
    return Atoms::NotListed;
}

// What the scan keeps across QuickTime hits: the ends of the atom walks.
struct MovieScan
{
    ChainMemo walks;
};

class MovieWalk
{
public:
    MovieWalk(const ParserContext &ctx, tagNTDIR *record, QString &info)
        : m_ctx(ctx), m_rec(record), m_info(info), m_bytes(ctx) {}

    bool Run(char *skipPastFile);

private:
    bool ReadMovieAtom(quint64 at, MovieFacts &facts);
    quint64 RebuiltSize(quint8 movieKind);
    void ComposeText(const MovieFacts &facts);

    const ParserContext &m_ctx;
    tagNTDIR *m_rec;
    QString &m_info;
    FileBytes m_bytes;
};

bool MovieWalk::Run(char *skipPastFile)
{
    *m_rec = tagNTDIR();
    if (!m_bytes.At(0, 8))
        return false;
    quint64 start = 0;
    if (m_bytes.Matches(4, "ftyp", 4)) {
        // Other brands are ISO media, sized by their own recogniser.
        if (!m_bytes.Matches(8, "qt  ", 4) && !m_bytes.Matches(16, "qt  ", 4))
            return false;
        start = m_bytes.U32Or(0, true);
    }
    const ChainResult walk = Atoms::Walk(m_ctx, m_ctx.Slot<MovieScan>().walks, start, ClassifyTopLevel);
    MovieFacts facts;
    if (walk.Saw(kMoov) && !ReadMovieAtom(walk.last[kMoov], facts))
        return false;
    const bool structure = walk.Saw(kMoov) || walk.Saw(kFree);
    const bool media = walk.Saw(kMdat);
    const bool camera = facts.movieKind != 0;
    if (!camera && !(structure && media))
        return false;
    quint64 size = walk.end;
    // A camera movie without its media data behind the header has it before
    // the header on the card: its size is that of the file the saver rebuilds.
    const quint64 rebuilt = camera && !media ? RebuiltSize(facts.movieKind) : 0;
    // Only the rebuilt size may pass the bytes left behind the hit: its media
    // data lies before it (the table's cut leaves such a find alone).
    size = rebuilt ? rebuilt : qMin(size, m_ctx.BytesLeft());
    m_rec->Size = size;
    m_rec->MovieKind = facts.movieKind;
    m_rec->SpecialSave = camera ? 1 : 0;
    ComposeText(facts);
    if (skipPastFile && !rebuilt && walk.reason == ChainEnd::Stopped && size != 0)
        *skipPastFile = 1;
    return true;
}

// False when the movie atom is too long to be a movie's.
bool MovieWalk::ReadMovieAtom(quint64 at, MovieFacts &facts)
{
    AtomHeader moov;
    if (!Atoms::ReadHeader(m_bytes, at, moov))
        return true;
    const quint32 ss = qMax<quint32>(m_ctx.sectorSize, 1);
    const quint64 sectors = moov.size / ss + (moov.size % ss ? 1 : 0);
    if (sectors > kMaxMovieAtom / ss)
        return false;
    facts = QuickTimeMovieHeader::Read(m_ctx, at, moov);
    return true;
}

// The header part (the 24-byte "ftyp" atom and the movie atom behind it) and
// the media data before it, with a "skip" atom that follows the media data;
// 0 when the media data is not where the camera's pointer puts it.
quint64 MovieWalk::RebuiltSize(quint8 movieKind)
{
    const int pointerAt = CameraMovieLayout::MediaPointerOffset(movieKind);
    const quint32 ss = m_ctx.sectorSize;
    if (pointerAt == 0 || ss == 0 || !m_ctx.readSectors || m_bytes.U32Or(0, true) != kCameraFtyp)
        return 0;
    const quint64 header = kCameraFtyp + m_bytes.U32Or(kCameraFtyp, true);
    quint32 pointer = 0;
    if (!m_bytes.U32(quint64(pointerAt), false, pointer))
        return 0;
    const ParserContext &ctx = m_ctx;
    const CameraMovieLayout::ReadFn read = [&ctx](quint64 sector, char *buffer, quint32 bytes) -> quint32 {
        const int n = ctx.readSectors(sector, buffer, bytes);
        return n > 0 ? quint32(n) : 0;
    };
    const CameraMovieLayout::Media media =
        CameraMovieLayout::FindMedia(read, ss, m_ctx.startSector, header, pointer);
    if (media.sector == 0 || media.bytes == 0)
        return 0;
    return header + media.bytes + CameraMovieLayout::TrailingSkip(read, ss, media.sector, media.bytes);
}

// The user-data title, the camera's capture date, then the length.
void MovieWalk::ComposeText(const MovieFacts &facts)
{
    if (facts.hasTitle)
        m_info = QString::fromLatin1(facts.title);
    if (facts.hasDate)
        ParserHelpers::AppendCaptureDateText(m_info, m_rec, facts.date);
    QuickTimeMovieHeader::AppendSeconds(m_info, m_ctx.startSector, facts.seconds);
}

} // namespace

bool QuickTimeRecogniser::GetMovFileSize(const ParserContext &ctx, tagNTDIR *record, char *skipPastFile)
{
    if (!record)
        return false;
    QString scratch;
    MovieWalk walk(ctx, record, ctx.infoText ? *ctx.infoText : scratch);
    return walk.Run(skipPastFile);
}
