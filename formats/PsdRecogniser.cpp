#include "formats/PsdRecogniser.h"

#include "formats/FileBytes.h"
#include "formats/tagNTDIR.h"

#include <QString>

#include <unordered_map>

namespace {

// The format's own limits on the header fields.
constexpr quint32 kMaxChannels = 56;
constexpr quint32 kMaxSide = 30000;     // version 1
constexpr quint32 kMaxLargeSide = 300000; // version 2
constexpr int kMaxResourceBlocks = 4096;
constexpr int kMaxNameChars = 128;
constexpr quint16 kSlicesResource = 0x041A;

// Row byte counts are summed by chunks of the device: a chunk's sum, once
// known, serves every later hit whose table covers the whole chunk, so hits
// whose tables overlap do not read the same counts again.
constexpr quint64 kChunkBytes = 1024;
constexpr size_t kMaxChunkSums = size_t(1) << 18;

struct PsdScan
{
    // Sum of the counts of `width` bytes that start in a chunk, by
    // (chunk index * 4 + first count's place in the chunk modulo width);
    // ~0 where a count could not be read.
    std::unordered_map<quint64, quint64> chunkSums;
};

class PsdWalk
{
public:
    PsdWalk(const ParserContext &ctx, tagNTDIR *record) : m_ctx(ctx), m_rec(record), m_bytes(ctx) {}

    bool Run();

private:
    bool U32(quint64 pos, quint32 &out) { return m_bytes.U32(pos, true, out); }
    bool DataLength(quint64 d, quint64 &length);
    bool SumCounts(quint64 from, quint64 count, quint64 &sum);
    bool SumRun(quint64 pos, quint64 count, quint64 &sum);
    quint64 ChunkSum(quint64 chunk, quint64 phase);
    void ReadSlicesName(quint64 from, quint64 end);

    const ParserContext &m_ctx;
    tagNTDIR *m_rec;
    FileBytes m_bytes;
    bool m_large = false;
    quint32 m_channels = 0, m_height = 0, m_width = 0;
    quint16 m_depth = 0;
};

bool PsdWalk::Run()
{
    *m_rec = tagNTDIR();
    quint16 version = 0;
    if (m_ctx.Aborted() || !m_bytes.Matches(0, "8BPS", 4) || !m_bytes.U16(4, true, version)
        || (version != 1 && version != 2))
        return false;
    m_large = version == 2;
    quint16 channels = 0;
    if (!m_bytes.U16(12, true, channels) || !U32(14, m_height) || !U32(18, m_width)
        || !m_bytes.U16(22, true, m_depth))
        return false;
    m_channels = channels;
    const quint32 maxSide = m_large ? kMaxLargeSide : kMaxSide;
    if (m_channels == 0 || m_channels > kMaxChannels || m_height == 0 || m_height > maxSide || m_width == 0
        || m_width > maxSide || (m_depth != 1 && m_depth != 8 && m_depth != 16 && m_depth != 32))
        return false;
    // Colour-mode data, image resources (which must begin with a block),
    // layer and mask section: each behind its length.
    quint32 colourBytes = 0, resourceBytes = 0;
    if (!U32(26, colourBytes))
        return false;
    const quint64 resources = 30 + quint64(colourBytes);
    if (!U32(resources, resourceBytes) || !m_bytes.Matches(resources + 4, "8BIM", 4))
        return false;
    const quint64 layers = resources + 4 + resourceBytes;
    quint64 layerBytes = 0;
    if (m_large) {
        quint32 hi = 0, lo = 0;
        if (!U32(layers, hi) || !U32(layers + 4, lo))
            return false;
        layerBytes = quint64(hi) << 32 | lo;
    } else {
        quint32 v = 0;
        if (!U32(layers, v))
            return false;
        layerBytes = v;
    }
    // A 64-bit length beyond the range would wrap the sum below.
    if (layerBytes > m_ctx.BytesLeft())
        return false;
    const quint64 d = layers + (m_large ? 8 : 4) + layerBytes;
    quint64 length = 0;
    if (d > m_ctx.BytesLeft() || !DataLength(d, length))
        return false;
    m_rec->Size = d + 2 + length;
    ReadSlicesName(resources + 4, layers);
    return true;
}

// Bytes of the merged image data behind its compression method at `d`.
bool PsdWalk::DataLength(quint64 d, quint64 &length)
{
    quint16 method = 0;
    if (!m_bytes.U16(d, true, method))
        return false;
    const quint64 rows = quint64(m_channels) * m_height;
    if (method == 0) {
        length = rows * ((quint64(m_width) * m_depth + 7) / 8);
        return true;
    }
    if (method != 1)
        return false; // the ZIP methods: no length to be had without inflating
    // One count a row and channel, 16 bits (32 in the large form), unsigned.
    const quint64 width = m_large ? 4 : 2;
    const quint64 table = rows * width;
    quint64 sum = 0;
    if (table > m_ctx.BytesLeft() - qMin(m_ctx.BytesLeft(), d + 2) || !SumCounts(d + 2, rows, sum))
        return false;
    length = table + sum;
    return true;
}

// The sum of `count` counts from file position `pos`, read in runs from
// the read-ahead; false when one cannot be read.
bool PsdWalk::SumRun(quint64 pos, quint64 count, quint64 &sum)
{
    const quint64 width = m_large ? 4 : 2;
    uchar buffer[kChunkBytes + 4];
    while (count > 0) {
        const quint64 take = qMin<quint64>(count, kChunkBytes / width);
        const uchar *p = m_bytes.At(pos, take * width);
        if (!p) {
            if (!m_bytes.Get(pos, buffer, take * width))
                return false;
            p = buffer;
        }
        for (quint64 i = 0; i < take; ++i, p += width)
            sum += m_large ? quint64(quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3])
                           : quint64(p[0] << 8 | p[1]);
        pos += take * width;
        count -= take;
    }
    return true;
}

// The sum of the counts of one phase that start in a chunk (device bytes
// [chunk * kChunkBytes, + kChunkBytes)), or ~0 when one cannot be read.
quint64 PsdWalk::ChunkSum(quint64 chunk, quint64 phase)
{
    auto &sums = m_ctx.Slot<PsdScan>().chunkSums;
    const quint64 key = chunk * 4 + phase;
    if (const auto it = sums.find(key); it != sums.end())
        return it->second;
    const quint64 width = m_large ? 4 : 2;
    const quint64 first = chunk * kChunkBytes + phase - m_ctx.DeviceByte(0); // file position
    quint64 sum = 0;
    if (!SumRun(first, (kChunkBytes - phase + width - 1) / width, sum))
        sum = ~quint64(0);
    if (sums.size() >= kMaxChunkSums)
        sums.clear();
    sums.emplace(key, sum);
    return sum;
}

// Sums `count` row byte counts from file position `from`: whole chunks from
// the scan's memory, the counts at the table's two ends as they come.
bool PsdWalk::SumCounts(quint64 from, quint64 count, quint64 &sum)
{
    const quint64 width = m_large ? 4 : 2;
    const quint64 origin = m_ctx.DeviceByte(0);
    const quint64 end = origin + from + count * width; // device byte past the table
    sum = 0;
    for (quint64 device = origin + from; device < end;) {
        if (m_ctx.Aborted())
            return false;
        const quint64 chunk = device / kChunkBytes;
        const quint64 phase = device % kChunkBytes;
        // The counts of this phase that start in the chunk end here.
        const quint64 past = chunk * kChunkBytes + phase + (kChunkBytes - phase + width - 1) / width * width;
        if (phase < width && past <= end) {
            const quint64 s = ChunkSum(chunk, phase);
            if (s == ~quint64(0))
                return false;
            sum += s;
            device = past;
            continue;
        }
        // Up to the chunk's end, or the table's.
        const quint64 n = (qMin(past, end) - device) / width;
        if (!SumRun(device - origin, n, sum))
            return false;
        device += n * width;
    }
    return true;
}

// The group name of the slices resource names the document.
void PsdWalk::ReadSlicesName(quint64 from, quint64 end)
{
    quint64 block = from;
    for (int i = 0; i < kMaxResourceBlocks && block + 12 <= end && !m_ctx.Aborted(); ++i) {
        if (!m_bytes.Matches(block, "8BIM", 4)) {
            if (!m_bytes.Matches(block + 1, "8BIM", 4))
                return;
            ++block; // a block one byte late, after an odd pad
        }
        quint16 id = 0;
        quint8 nameLength = 0;
        if (!m_bytes.U16(block + 4, true, id) || !m_bytes.U8(block + 6, nameLength))
            return;
        const quint64 data = block + 6 + ((quint64(nameLength) + 2) & ~quint64(1));
        quint32 length = 0;
        if (!U32(data, length))
            return;
        if (id == kSlicesResource) {
            quint32 chars = 0;
            if (!U32(data + 4 + 20, chars))
                return;
            chars = qMin<quint32>(chars & 0xFFFF, kMaxNameChars);
            QString name;
            for (quint32 k = 0; k < chars; ++k) {
                quint16 c = 0;
                if (!m_bytes.U16(data + 4 + 24 + 2 * quint64(k), true, c) || c == 0)
                    break;
                name += QChar(c);
            }
            if (m_ctx.infoText)
                *m_ctx.infoText = name;
            return;
        }
        block = data + 4 + ((quint64(length) + 1) & ~quint64(1));
    }
}

} // namespace

bool PsdRecogniser::GetPsdFileSize(const ParserContext &ctx, tagNTDIR *record, char *)
{
    if (!record)
        return false;
    PsdWalk walk(ctx, record);
    return walk.Run();
}
