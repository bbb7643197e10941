#include "formats/QuickTimeMovieHeader.h"

#include "formats/ParserHelpers.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Camera metadata blocks looked at in one movie atom, and entries read from
// the directory of each.
constexpr int kMaxCameraBlocks = 16;
constexpr quint32 kMaxEntries = 1024;
// Children of the movie atom and of its user data looked at.
constexpr int kMaxChildren = 256;
// Bytes of a user-data name kept, and of a stored date.
constexpr quint64 kMaxTitle = 128;
constexpr quint64 kMaxDate = 64;
// Bytes read of a model name: the longest listed one with its terminator.
constexpr quint64 kModelBytes = 22;

// Camera models whose movies keep their media data before their header on a
// card, and the sub-kind the saver knows their layout by.
struct CameraModel
{
    const char *name;
    quint8 kind;
};
const CameraModel kCameraModels[] = {
    {"Canon EOS 60D", 1},         {"Canon EOS REBEL T3i", 2}, {"Canon EOS 1100D", 3}, {"Canon PowerShot A2200", 4},
    {"Canon PowerShot A810", 5}, {"Canon EOS 650D", 6},      {"Canon EOS 70D", 7},
};

quint8 CameraKind(const QByteArray &model)
{
    for (const CameraModel &m : kCameraModels) {
        const size_t n = std::strlen(m.name) + 1; // compared with its terminator
        if (size_t(model.size()) >= n && std::memcmp(model.constData(), m.name, n) == 0)
            return m.kind;
    }
    return 0;
}

class MovieAtomReader
{
public:
    MovieAtomReader(const ParserContext &ctx, quint64 moov, const AtomHeader &atom)
        : m_ctx(ctx), m_bytes(ctx), m_moov(moov), m_atom(atom),
          m_end(atom.size > ~quint64(0) - moov ? ~quint64(0) : moov + atom.size) {}

    MovieFacts Read()
    {
        MovieFacts f;
        if (!m_atom.Sized())
            return f;
        f.seconds = QuickTimeMovieHeader::Seconds(m_bytes, m_moov, m_atom);
        ReadCameraBlocks(f);
        ReadTitle(f);
        return f;
    }

private:
    bool Inside(quint64 at, quint64 length) const
    {
        return at >= m_moov && at < m_end && length <= m_end - at;
    }
    void ReadCameraBlocks(MovieFacts &f);
    quint64 ReadCameraDirectory(quint64 block, MovieFacts &f);
    void TakeEntry(quint64 tiff, bool be, const uchar *e, MovieFacts &f);
    void ReadTitle(MovieFacts &f);
    bool ReadUserData(quint64 udta, quint64 size, MovieFacts &f);

    const ParserContext &m_ctx;
    FileBytes m_bytes;
    const quint64 m_moov;
    const AtomHeader m_atom;
    const quint64 m_end;
};

// Blocks "CNDA" whose data is an EXIF segment (FF D8 FF E1): the date and
// the model of the camera. A later block overrides an earlier one.
void MovieAtomReader::ReadCameraBlocks(MovieFacts &f)
{
    quint64 from = m_moov;
    for (int n = 0; n < kMaxCameraBlocks && from < m_end && !m_ctx.Aborted(); ++n) {
        const quint64 at = m_ctx.Find(from, m_end, QByteArrayLiteral("CNDA"));
        if (at == ParserContext::NotFound)
            return;
        from = at + 1;
        if (m_bytes.Matches(at + 4, "\xFF\xD8\xFF\xE1", 4))
            from = ReadCameraDirectory(at, f) + 1;
    }
}

// The directory right behind the block's TIFF header (its offset field is not
// read). Returns where the directory lies.
quint64 MovieAtomReader::ReadCameraDirectory(quint64 block, MovieFacts &f)
{
    const quint64 tiff = block + 16;
    const quint64 dir = tiff + 8;
    // "MM" is big-endian; "II" and anything else little-endian.
    const bool be = m_bytes.Matches(tiff, "MM", 2);
    quint16 count = 0;
    if (!m_bytes.U16(dir, be, count))
        return dir;
    for (quint32 i = 0; i < qMin<quint32>(count, kMaxEntries); ++i) {
        uchar e[12];
        const quint64 at = dir + 2 + 12 * quint64(i);
        if (!Inside(at, 12) || !m_bytes.Get(at, e, 12))
            break;
        TakeEntry(tiff, be, e, f);
    }
    return dir;
}

// The tags are matched in their little-endian form only; a value is used
// when it lies wholly inside the movie atom.
void MovieAtomReader::TakeEntry(quint64 tiff, bool be, const uchar *e, MovieFacts &f)
{
    const bool date = e[0] == 0x32 && e[1] == 0x01;
    const bool model = e[0] == 0x10 && e[1] == 0x01;
    if (!date && !model)
        return;
    const quint16 type = quint16(ParserHelpers::ReadInt16(e + 2, be));
    const quint64 count = ParserHelpers::ReadUInt32(e + 4, be);
    const quint64 value = tiff + ParserHelpers::ReadUInt32(e + 8, be);
    const quint64 length = count * ParserHelpers::TiffValueBytes(type);
    if (!Inside(value, length))
        return;
    if (date) {
        QByteArray text = ParserHelpers::TextUpToZero(m_bytes.Bytes(value, qMin(length, kMaxDate)));
        f.date = text.replace(':', '-');
        f.hasDate = true;
    } else if (Inside(value, kModelBytes)) {
        const quint8 kind = CameraKind(m_bytes.Bytes(value, kModelBytes));
        if (kind)
            f.movieKind = kind;
    }
}

// The movie atom's children up to its user data: the first name there is the
// movie's. Other children than the listed ones end the look.
void MovieAtomReader::ReadTitle(MovieFacts &f)
{
    static const char *const passed[] = {"mvhd", "prfl", "clip", "trak", "ctab", "cmov", "rmra"};
    quint64 at = m_moov + m_atom.headerBytes;
    for (int i = 0; i < kMaxChildren && at < m_end && m_end - at >= 8; ++i) {
        AtomHeader child;
        if (!Atoms::ReadHeader(m_bytes, at, child) || !child.Sized() || child.size > m_end - at)
            return;
        if (child.Is("udta")) {
            ReadUserData(at + child.headerBytes, child.size - child.headerBytes, f);
            return;
        }
        if (std::none_of(std::begin(passed), std::end(passed), [&](const char *t) { return child.Is(t); }))
            return;
        at += child.size;
    }
}

// The user data's children: 0xA9 "nam" or 0xA9 "snk" holds a 16-bit length,
// a 16-bit language and the text.
bool MovieAtomReader::ReadUserData(quint64 at, quint64 size, MovieFacts &f)
{
    const quint64 end = at + size;
    for (int i = 0; i < kMaxChildren && at < end && end - at >= 8; ++i) {
        AtomHeader child;
        if (!Atoms::ReadHeader(m_bytes, at, child) || !child.Sized() || child.size > end - at)
            return false;
        if (child.Is("\xA9nam") || child.Is("\xA9snk")) {
            if (child.size <= 12)
                return false;
            const quint64 length = qMin(child.size - 12, kMaxTitle);
            f.title = ParserHelpers::TextUpToZero(m_bytes.Bytes(at + 12, length));
            f.hasTitle = true;
            return true;
        }
        at += child.size;
    }
    return false;
}

} // namespace

quint32 QuickTimeMovieHeader::Seconds(FileBytes &bytes, quint64 moov, const AtomHeader &atom)
{
    const quint64 mvhd = Atoms::FindChild(bytes, moov, atom, "mvhd");
    if (mvhd == ParserContext::NotFound)
        return 0;
    quint8 version = 0;
    quint32 scale = 0;
    quint64 duration = 0;
    if (!bytes.U8(mvhd + 8, version))
        return 0;
    if (version == 1) {
        // 64-bit creation and modification times, then scale and a 64-bit duration.
        quint32 high = 0, low = 0;
        if (!bytes.U32(mvhd + 28, true, scale) || !bytes.U32(mvhd + 32, true, high) || !bytes.U32(mvhd + 36, true, low))
            return 0;
        duration = quint64(high) << 32 | low;
    } else {
        quint32 d = 0;
        if (!bytes.U32(mvhd + 20, true, scale) || !bytes.U32(mvhd + 24, true, d))
            return 0;
        duration = d;
    }
    if (scale == 0)
        return 0;
    return quint32(qMin<quint64>(duration / scale, 0xFFFFFFFFu));
}

MovieFacts QuickTimeMovieHeader::Read(const ParserContext &ctx, quint64 moov, const AtomHeader &atom)
{
    return MovieAtomReader(ctx, moov, atom).Read();
}

void QuickTimeMovieHeader::AppendSeconds(QString &info, quint64 startSector, quint32 seconds)
{
    if (seconds == 0)
        return;
    info += info.isEmpty() ? QString::number(startSector) : QStringLiteral(" ");
    info += QStringLiteral("(%1 sec)").arg(seconds);
}
