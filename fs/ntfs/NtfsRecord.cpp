/*
 * Turns the raw bytes of an MFT record into a list of bounded attribute headers. The constructor
 * copies the bytes, has ApplyNtfsFixups repair the copy and note torn strides in m_gaps, and then
 * Walk calls ReadAttribute until the end mark, a header that does not fit or the limit on
 * attributes. Offsets kept in an attribute count from the start of the record, so Value and Torn
 * use them directly. A refused record stays invalid and has no attributes.
 */
#include "fs/ntfs/NtfsRecord.h"

#include "device/ByteCursor.h"

#include <cstring>
#include <utility>

namespace {

constexpr quint32 Stride = 512;
constexpr quint32 ResidentHeader = 24;
constexpr quint32 NonResidentHeader = 64;
constexpr quint64 RecordNumberMask = (quint64(1) << 48) - 1;

} // namespace

bool ApplyNtfsFixups(unsigned char *buffer, size_t size, quint16 usaOffset, quint16 usaCount,
                     NtfsByteGaps *mismatched)
{
    // usaCount includes the sequence number itself, so a count below 2 leaves no saved bytes to
    // restore.
    if (!buffer || size < Stride || size % Stride != 0 || usaCount < 2 || usaOffset % 2 != 0)
        return false;
    const size_t arrayEnd = size_t(usaOffset) + 2 * size_t(usaCount);
    // The array must end before the first stride's last two bytes, which the loop overwrites. An
    // array at 48 with count 3 ends at 54, well below 510.
    if (usaOffset < 8 || arrayEnd > Stride - 2)
        return false;
    // The smaller of the two counts keeps the loop inside both the array and the buffer.
    const size_t strides = qMin<size_t>(size_t(usaCount) - 1, size / Stride);
    const unsigned char *number = buffer + usaOffset;
    for (size_t i = 0; i < strides; ++i) {
        unsigned char *end = buffer + (i + 1) * Stride - 2;
        if (mismatched && (end[0] != number[0] || end[1] != number[1])) {
            // Neighbouring strides are joined into one gap: strides 1 and 2 failing give [512,
            // 1536).
            if (!mismatched->empty() && mismatched->back().second == i * Stride)
                mismatched->back().second += Stride;
            else
                mismatched->push_back({i * Stride, (i + 1) * Stride});
        }
        // Entry 0 of the array is the sequence number, so the bytes of stride i are in entry i +
        // 1.
        const unsigned char *saved = buffer + usaOffset + 2 * (i + 1);
        end[0] = saved[0];
        end[1] = saved[1];
    }
    return true;
}

bool NtfsTouchesGap(const NtfsByteGaps &gaps, size_t from, size_t to)
{
    for (const auto &[first, end] : gaps)
        if (first < to && from < end)
            return true;
    return false;
}

NtfsRecord::NtfsRecord(const unsigned char *bytes, size_t size)
{
    if (!bytes || size < Stride || std::memcmp(bytes, "FILE", 4) != 0)
        return;
    m_bytes = QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(size));
    auto *data = reinterpret_cast<unsigned char *>(m_bytes.data());
    ByteCursor c(data, size);
    if (!ApplyNtfsFixups(data, size, c.U16LE(4), c.U16LE(6), &m_gaps))
        return;
    m_sequence = c.U16LE(16);
    const quint32 first = c.U16LE(20);
    m_flags = c.U16LE(22);
    const quint32 used = c.U32LE(24);
    // The upper 16 bits of a file reference are a sequence number and must not enter the record
    // number.
    m_baseRecord = c.U64LE(32) & RecordNumberMask;
    if (first < 24 || first >= size)
        return;
    // A used size that makes no sense falls back to the whole record: with 1024 bytes and first =
    // 56, used = 416 ends the walk at 416, while 40 or 5000 ends it at 1024.
    const quint32 end = (used > first && used <= size) ? used : quint32(size);
    m_valid = true;
    Walk(first, end);
}

void NtfsRecord::Walk(quint32 first, quint32 end)
{
    ByteCursor c(m_bytes);
    quint32 offset = first;
    m_attributes.reserve(8);
    for (int n = 0; n < MaxAttributes; ++n) {
        // The attributes ran out without an end mark. They count as cut only if a torn stride lies
        // in what remains.
        if (quint64(offset) + 4 > end) {
            m_attributesCut = Torn(offset, end);
            return;
        }
        if (c.U32LE(offset) == NtfsAttr::End) {
            m_attributesCut = Torn(offset, size_t(offset) + 4);
            return;
        }
        NtfsAttribute a;
        if (!ReadAttribute(offset, end, &a)) {
            m_attributesCut = Torn(offset, end);
            return;
        }
        // ReadAttribute accepts no length below 24, so the walk moves forward each time.
        const quint32 length = a.Length;
        m_attributes.push_back(std::move(a));
        offset += length;
    }
}

bool NtfsRecord::ReadAttribute(quint32 offset, quint32 end, NtfsAttribute *out) const
{
    ByteCursor c(m_bytes);
    if (quint64(offset) + 16 > end)
        return false;
    NtfsAttribute a;
    a.Type = c.U32LE(offset);
    a.Offset = offset;
    a.Length = c.U32LE(offset + 4);
    a.NonResident = c.U8(offset + 8) != 0;
    const quint32 nameUnits = c.U8(offset + 9);
    const quint32 nameOffset = c.U16LE(offset + 10);
    a.Flags = c.U16LE(offset + 12);
    const quint32 header = a.NonResident ? NonResidentHeader : ResidentHeader;
    // The header must fit the length before the fields particular to its kind are read below.
    if (a.Length < header || a.Length % 8 != 0 || quint64(offset) + a.Length > end)
        return false;
    if (nameUnits && (nameOffset < 16 || quint64(nameOffset) + 2 * nameUnits > a.Length))
        return false;
    if (nameUnits)
        a.Name = c.Utf16LE(offset + nameOffset, 2 * nameUnits);
    if (!a.NonResident) {
        a.ValueLength = c.U32LE(offset + 16);
        const quint32 valueOffset = c.U16LE(offset + 20);
        // The sum is made in 64 bits, so a huge ValueLength cannot wrap round and pass.
        if (quint64(valueOffset) + a.ValueLength > a.Length)
            return false;
        a.ValueOffset = offset + valueOffset;
    } else {
        a.LowestVcn = c.U64LE(offset + 16);
        a.HighestVcn = c.U64LE(offset + 24);
        const quint32 runs = c.U16LE(offset + 32);
        a.CompressionUnit = c.U16LE(offset + 34);
        a.AllocatedSize = c.U64LE(offset + 40);
        a.DataSize = c.U64LE(offset + 48);
        a.InitializedSize = c.U64LE(offset + 56);
        if (runs < NonResidentHeader || runs >= a.Length)
            return false;
        a.RunListOffset = offset + runs;
        a.RunListEnd = offset + a.Length;
    }
    *out = std::move(a);
    // out is already filled when this is false, so a caller must go by the result, as Walk does.
    return c.Ok();
}

const NtfsAttribute *NtfsRecord::Find(quint32 type) const
{
    for (const NtfsAttribute &a : m_attributes)
        if (a.Type == type)
            return &a;
    return nullptr;
}

const NtfsAttribute *NtfsRecord::FindNamed(quint32 type, const QString &name) const
{
    for (const NtfsAttribute &a : m_attributes)
        if (a.Type == type && a.Name == name)
            return &a;
    return nullptr;
}

QByteArray NtfsRecord::Value(const NtfsAttribute &attribute) const
{
    // The caller may pass an attribute of another record, so its range is checked again against
    // these bytes.
    if (attribute.NonResident || quint64(attribute.ValueOffset) + attribute.ValueLength > quint64(m_bytes.size()))
        return {};
    return m_bytes.mid(qsizetype(attribute.ValueOffset), qsizetype(attribute.ValueLength));
}
