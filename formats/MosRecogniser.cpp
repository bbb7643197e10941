#include "formats/MosRecogniser.h"

#include "formats/TiffRawFile.h"
#include "formats/tagNTDIR.h"

namespace {

constexpr quint16 kLeafBlocks = 0x8606;
// A Leaf block: marker, version, 40-byte name, data length, data.
constexpr quint64 kBlockHeader = 52;
constexpr quint64 kLengthAt = 48;
const QByteArray kFirstBlock("PKTS\0\0\0\1camera_profile", 22);
const QByteArray kFirstBlockReversed("STKP\1\0\0\0camera_profile", 22);

// The offset of the block that follows the one at `at`; 0 when the block's
// length cannot be read.
quint64 NextBlock(TiffReader &r, quint64 at)
{
    quint32 length = 0;
    return r.U32At(at + kLengthAt, length) ? at + kBlockHeader + length : 0;
}

// The JPEG preview in the third block of the chain.
void ReadPreview(TiffRawFile &f, quint64 first)
{
    TiffReader &r = f.Reader();
    const quint64 second = NextBlock(r, first);
    if (second == 0 || r.Bytes(second, 4) != "PKTS")
        return;
    const quint64 third = NextBlock(r, second);
    quint32 length = 0;
    if (third == 0 || r.Bytes(third, 4) != "PKTS" || r.Bytes(third + kBlockHeader, 2) != QByteArray("\xFF\xD8", 2)
        || !r.U32At(third + kLengthAt, length))
        return;
    f.Record()->Preview1Offset = third + kBlockHeader;
    f.Record()->Preview1Length = length;
}

} // namespace

bool MosRecogniser::GetMosFileSize(const ParserContext &ctx, tagNTDIR *record)
{
    TiffRawFile f(ctx, record, MosRecogniser::kMaxFileBytes);
    // Only a big-endian file carries the tags as this format stores them.
    if (!f.Open(TiffRawFile::Orders::Big) || !f.ReadIfd0(0, 0))
        return false;
    const TiffDirectory &ifd0 = f.Ifd0();
    const quint32 leaf = ifd0.ValueOr(kLeafBlocks);
    const QByteArray head = leaf ? f.Reader().Bytes(leaf, 22) : QByteArray();
    if (head != kFirstBlock && head != kFirstBlockReversed)
        return false;
    ReadPreview(f, leaf);
    quint64 size = 0;
    const TiffEntry *offsets = ifd0.Find(TiffTag::TileOffsets);
    const TiffEntry *counts = ifd0.Find(TiffTag::TileByteCounts);
    if (offsets && counts && offsets->count == 1 && counts->count == 1)
        size = quint64(offsets->value) + counts->value;
    f.Name().SetSize(ifd0.ValueOr(TiffTag::ImageWidth), ifd0.ValueOr(TiffTag::ImageLength));
    f.Finish(size, false, false);
    return true;
}
