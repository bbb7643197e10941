/*
 * Compiles the enabled scan headers into look-up tables once and then matches units against them.
 * The constructor filters the list, notes the compare offset of each kept record and groups record
 * positions by offset and first signature byte. Match picks one bucket per distinct offset from
 * the unit's byte there, and Matches compares the full signature. A position indexes m_records and
 * m_offsets alike, so both must grow together.
 */
#include "scan/SignatureIndex.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {
constexpr quint8 CanonCrwTypeId = 2;
constexpr quint32 CanonCrwOffset = 6;
} // namespace

quint32 SignatureIndex::EffectiveOffset(const USERHEADER &h)
{
    return h.TypeId == CanonCrwTypeId ? CanonCrwOffset : h.SignatureOffset;
}

SignatureIndex::SignatureIndex(const QList<USERHEADER> &scanList, const SizerTest &hasSizer)
{
    for (const USERHEADER &h : scanList) {
        if (!h.Enabled)
            continue;
        if (h.SignatureLength == 0 || h.SignatureLength > USERHEADER::SignatureMaxBytes)
            continue;
        const quint32 offset = EffectiveOffset(h);
        // Match and Matches read the unit without bounds checks and rely on this test. In a unit
        // of 512 bytes, a 4-byte signature can start at 508 at the latest.
        if (offset > quint32(USERHEADER::UnitBytes - h.SignatureLength))
            continue;
        if (!h.IsUserDefined() && hasSizer && !hasSizer(h.TypeId))
            continue;
        m_records.push_back(h);
        m_offsets.push_back(offset);
    }

    // offset -> first byte -> record positions (ascending by construction).
    std::map<quint32, std::array<std::vector<int>, 256>> byOffset;
    // Signature[0] exists because empty signatures were dropped above.
    for (size_t i = 0; i < m_records.size(); ++i)
        byOffset[m_offsets[i]][m_records[i].Signature[0]].push_back(int(i));
    for (const auto &entry : byOffset) {
        OffsetGroup group;
        group.offset = entry.first;
        for (int b = 0; b < 256; ++b) {
            const std::vector<int> &members = entry.second[size_t(b)];
            // Each bucket is a slice of the shared m_members; an empty one has count 0.
            group.buckets[size_t(b)].first = quint32(m_members.size());
            group.buckets[size_t(b)].count = quint32(members.size());
            m_members.insert(m_members.end(), members.begin(), members.end());
        }
        m_groups.push_back(group);
    }
}

bool SignatureIndex::Matches(const unsigned char *unit, int index) const
{
    const USERHEADER &h = m_records[size_t(index)];
    return std::memcmp(unit + m_offsets[size_t(index)], h.Signature.data(), h.SignatureLength) == 0;
}

void SignatureIndex::Match(const unsigned char *unit, std::vector<int> *out) const
{
    out->clear();
    for (const OffsetGroup &group : m_groups) {
        const Bucket &bucket = group.buckets[unit[group.offset]];
        for (quint32 k = 0; k < bucket.count; ++k) {
            const int index = m_members[bucket.first + k];
            if (Matches(unit, index))
                out->push_back(index);
        }
    }
    // Matches from several offsets come out grouped by offset: put them back
    // into list order. There are rarely more than two.
    if (out->size() > 1)
        std::sort(out->begin(), out->end());
}
