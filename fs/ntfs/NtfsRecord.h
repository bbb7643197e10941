#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <utility>
#include <vector>

// NTFS attribute types the reader looks at.
namespace NtfsAttr {
constexpr quint32 StandardInformation = 0x10;
constexpr quint32 AttributeList = 0x20;
constexpr quint32 FileName = 0x30;
constexpr quint32 Data = 0x80;
constexpr quint32 IndexRoot = 0x90;
constexpr quint32 IndexAllocation = 0xA0;
constexpr quint32 Bitmap = 0xB0;
constexpr quint32 End = 0xFFFFFFFF;
} // namespace NtfsAttr

// One attribute header of an MFT record, every field checked against the
// attribute's own length and the record's end.
struct NtfsAttribute
{
    quint32 Type = 0;
    quint32 Offset = 0;          // in the record
    quint32 Length = 0;
    bool NonResident = false;
    quint16 Flags = 0;           // 0x0001 compressed, 0x4000 encrypted, 0x8000 sparse
    QString Name;                // empty for the unnamed attribute
    // Resident
    quint32 ValueOffset = 0;     // in the record
    quint32 ValueLength = 0;
    // Non-resident
    quint64 LowestVcn = 0;
    quint64 HighestVcn = 0;
    quint32 RunListOffset = 0;   // in the record
    quint32 RunListEnd = 0;      // the attribute's end: the run list never reads past it
    quint16 CompressionUnit = 0; // log2 of clusters per compression unit
    quint64 AllocatedSize = 0;
    quint64 DataSize = 0;
    quint64 InitializedSize = 0;

    bool IsCompressed() const { return NonResident && (Flags & 0x00FF) != 0 && CompressionUnit != 0; }
    bool IsEncrypted() const { return (Flags & 0x4000) != 0; }
};

// Byte ranges [first, end) of a structure's buffer that do not hold what was
// written there.
using NtfsByteGaps = std::vector<std::pair<size_t, size_t>>;

// Undoes the update-sequence protection of a multi-sector structure (MFT
// record or index block) in place: the last two bytes of every 512-byte
// stride are restored from the array at usaOffset. A stride whose last two
// bytes are not the sequence number was not written with the rest: a sector
// the device did not give (read as zeros, or filled with zeros by the copy
// being read) or one left from an earlier write. It is repaired all the same
// (a torn structure is parsed as it is) and told in mismatched when given.
// False when the array does not lie in the first stride or the buffer is
// not whole strides.
bool ApplyNtfsFixups(unsigned char *buffer, size_t size, quint16 usaOffset, quint16 usaCount,
                     NtfsByteGaps *mismatched = nullptr);

// Whether [from, to) meets one of the gaps.
bool NtfsTouchesGap(const NtfsByteGaps &gaps, size_t from, size_t to);

// One MFT record held in memory, repaired and checked. Accepted when it
// begins with "FILE", its update-sequence array lies in its first 512 bytes
// and its first attribute lies inside it. The attributes are walked once, at
// construction, with every offset and length bounded, at most MaxAttributes.
class NtfsRecord
{
public:
    static constexpr int MaxAttributes = 64;

    // Flags of the record header (offset 22).
    static constexpr quint16 InUseFlag = 0x0001;
    static constexpr quint16 DirectoryFlag = 0x0002;

    NtfsRecord() = default;
    // Copies size bytes (one record) and repairs the copy.
    NtfsRecord(const unsigned char *bytes, size_t size);

    bool IsValid() const { return m_valid; }
    quint16 Flags() const { return m_flags; }
    bool InUse() const { return (m_flags & InUseFlag) != 0; }
    bool IsDirectory() const { return (m_flags & DirectoryFlag) != 0; }
    quint16 Sequence() const { return m_sequence; }
    // The base record of an extension record; 0 for a base record.
    quint64 BaseRecord() const { return m_baseRecord; }

    const std::vector<NtfsAttribute> &Attributes() const { return m_attributes; }
    // The first attribute of the type (and, when given, the name); null when none.
    const NtfsAttribute *Find(quint32 type) const;
    const NtfsAttribute *FindNamed(quint32 type, const QString &name) const;
    bool Has(quint32 type) const { return Find(type) != nullptr; }

    // The resident value of an attribute (empty for a non-resident one).
    QByteArray Value(const NtfsAttribute &attribute) const;
    const unsigned char *Data() const { return reinterpret_cast<const unsigned char *>(m_bytes.constData()); }
    size_t Size() const { return size_t(m_bytes.size()); }
    // The strides of the record that failed their update-sequence check:
    // what lies in them is not what the record held.
    const NtfsByteGaps &Gaps() const { return m_gaps; }
    // Whether bytes [from, to) of the record, or an attribute's (its header,
    // value or run list), lie in part in such a stride.
    bool Torn(size_t from, size_t to) const { return !m_gaps.empty() && NtfsTouchesGap(m_gaps, from, to); }
    bool Torn(const NtfsAttribute &attribute) const
    {
        return Torn(attribute.Offset, size_t(attribute.Offset) + attribute.Length);
    }
    // Whether the walk of the attributes ended in such a stride (the end
    // mark read there, or the attribute there not whole): attributes the
    // record held from there on may be missing. Bytes after an end mark
    // that reads whole are no attribute's: a stride lost there loses nothing.
    bool AttributesCut() const { return m_attributesCut; }

private:
    void Walk(quint32 first, quint32 end);
    bool ReadAttribute(quint32 offset, quint32 end, NtfsAttribute *out) const;

    QByteArray m_bytes;
    bool m_valid = false;
    quint16 m_flags = 0;
    quint16 m_sequence = 0;
    quint64 m_baseRecord = 0;
    std::vector<NtfsAttribute> m_attributes;
    NtfsByteGaps m_gaps;
    bool m_attributesCut = false;
};
