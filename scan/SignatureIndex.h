#pragma once

#include "formats/USERHEADER.h"

#include <QList>

#include <array>
#include <functional>
#include <vector>

// The scan header list compiled for one scan: finds, for a 512-byte unit, the
// enabled records whose signature matches it, in list order, through buckets
// keyed by signature offset and first signature byte. A unit without a match
// costs one table look-up per distinct signature offset.
//
// The result is exactly what walking the list in order and comparing every
// enabled record would give. Records that can never size a hit (a built-in
// type whose recogniser is missing from this build) are left out, as are
// records whose signature does not lie inside the unit (the loader refuses
// them anyway). The Canon CRW record (type id 2) is compared at offset 6
// whatever offset it was stored with.
class SignatureIndex
{
public:
    using SizerTest = std::function<bool(int typeId)>;

    SignatureIndex() = default;
    // hasSizer tells whether a built-in type id has a recogniser; user-defined
    // ids (110 and up) are always sized from their record. Null: every id has one.
    explicit SignatureIndex(const QList<USERHEADER> &scanList, const SizerTest &hasSizer = {});

    bool IsEmpty() const { return m_records.empty(); }
    int RecordCount() const { return int(m_records.size()); }
    const USERHEADER &Record(int index) const { return m_records[size_t(index)]; }

    // Positions (into Record()) of the records that match the unit, ascending
    // (that is, in list order). unit holds unitBytes >= 512 bytes.
    void Match(const unsigned char *unit, std::vector<int> *out) const;

    // The offset a record's signature is compared at.
    static quint32 EffectiveOffset(const USERHEADER &h);

private:
    struct Bucket
    {
        quint32 first = 0; // into m_members
        quint32 count = 0;
    };
    struct OffsetGroup
    {
        quint32 offset = 0;
        std::array<Bucket, 256> buckets{};
    };
    bool Matches(const unsigned char *unit, int index) const;

    std::vector<USERHEADER> m_records;  // kept records, in list order
    std::vector<quint32> m_offsets;     // effective offset per kept record
    std::vector<OffsetGroup> m_groups;  // one per distinct offset
    std::vector<int> m_members;         // record positions, ascending within a bucket
};
