/*
 * Turns the raw 32-byte entries of an exFAT directory into file records, with no state kept
 * between calls. Parse is lenient: it takes live and deleted sets and keeps whatever entries it
 * could read. The other functions are strict: a set counts only when it lies whole in the buffer
 * and its checksum holds, which lets first clusters be gathered from arbitrary directory bytes.
 */
#include "fs/exfat/ExFatEntrySet.h"

#include "device/ByteCursor.h"
#include "device/ExFatTimeExtra.h"

namespace {

constexpr quint8 NameInUse = 0xC1;
constexpr quint8 NameDeleted = 0x41;
constexpr int NameUnitsPerEntry = 15;
constexpr quint8 ContiguousFlags = 0x03; // allocation possible, no FAT chain

} // namespace

// On false, *set is left as it was; on true it has been reset first, so nothing of an earlier set
// remains.
bool ExFatEntrySet::Parse(QByteArrayView cluster, quint32 offset, ExFatEntrySet *set)
{
    ByteCursor c(cluster.data(), size_t(cluster.size()));
    if (!c.Has(offset, 32))
        return false;
    const quint8 type = c.U8(offset);
    if (type != FileInUse && type != FileDeleted)
        return false;
    *set = ExFatEntrySet();
    set->Deleted = type == FileDeleted;
    tagNTDIR &r = set->Record;
    r.Flags = c.U8(offset + 4);
    r.CreatedDate = c.U32LE(offset + 8);
    r.ModifiedDate = c.U32LE(offset + 12);
    // The 10 ms counts and UTC offsets of the two timestamps.
    r.CreatedTime = ExFatTimeExtra::Pack(c.U8(offset + 20), c.U8(offset + 22));
    r.ModifiedTime = ExFatTimeExtra::Pack(c.U8(offset + 21), c.U8(offset + 23));
    quint8 remaining = c.U8(offset + 1); // counted in 8 bits: 0 allows 256
    quint32 at = offset + 32;
    int nameLength = 0;
    int taken = 0;
    bool ended = false;
    QString name;
    // The count is tested after the decrement, so a stored 0 wraps to 255 and allows 256 entries.
    do {
        if (!c.Has(at, 32))
            break;
        const quint8 t = c.U8(at);
        if (t == StreamInUse || t == StreamDeleted) {
            set->HasStream = true;
            set->StreamOffset = at;
            r.AllocationFlag = c.U8(at + 1) == ContiguousFlags ? 0 : 1;
            nameLength = c.U8(at + 3);
            set->EmptyNameLength = nameLength == 0;
            r.Size = c.U64LE(at + 8);
            r.Location = c.U32LE(at + 20);
            set->DataLength = c.U64LE(at + 24);
        } else if (t == NameInUse || t == NameDeleted) {
            // taken runs on across entries: a 20-unit name takes 15 units here and 5 from the next
            // entry. A name entry ahead of the stream entry adds nothing, as nameLength is still
            // 0.
            for (int k = 0; k < NameUnitsPerEntry && taken < nameLength; ++k, ++taken) {
                const quint16 unit = c.U16LE(at + 2 + quint32(k) * 2);
                ended = ended || unit == 0;
                if (!ended)
                    name += QChar(unit);
            }
        } else {
            // End then points at this foreign entry, not past it.
            break;
        }
        at += 32;
    } while (--remaining != 0);
    set->End = at;
    set->Name = name;
    return true;
}

bool ExFatEntrySet::ChecksumHolds(const unsigned char *p, qsizetype at, qsizetype bytes)
{
    quint16 sum = 0;
    quint16 inUse = 0;
    for (qsizetype i = 0; i < bytes; ++i) {
        // These two bytes store the checksum itself.
        if (i == 2 || i == 3)
            continue;
        const unsigned char b = p[at + i];
        // Rotates right by one bit, then adds: 0x0085 followed by byte 0x02 gives 0x8000 + 0x42 +
        // 0x02 = 0x8044.
        sum = quint16(((sum & 1) ? 0x8000 : 0) + (sum >> 1) + b);
        inUse = quint16(((inUse & 1) ? 0x8000 : 0) + (inUse >> 1) + (i % 32 == 0 ? (b | 0x80) : b));
    }
    const quint16 stored = quint16(p[at + 2] | (p[at + 3] << 8));
    return sum == stored || inUse == stored;
}

bool ExFatEntrySet::IsWholeLiveSet(const unsigned char *p, qsizetype size, qsizetype at)
{
    if (at + 64 > size || p[at] != FileInUse || p[at + 32] != StreamInUse || p[at + 1] < 2)
        return false;
    // The count leaves out the file entry: 2 means 96 bytes.
    const qsizetype bytes = (qsizetype(p[at + 1]) + 1) * 32;
    if (at + bytes > size)
        return false;
    return ChecksumHolds(p, at, bytes);
}

void ExFatEntrySet::NoteLiveFirstClusters(QByteArrayView data, std::set<quint32> *out)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data.data());
    for (qsizetype at = 0; at + 64 <= data.size(); at += 32) {
        if (!IsWholeLiveSet(p, data.size(), at))
            continue;
        // Byte 20 of the stream entry, the field Parse reads as Location.
        const quint32 c = quint32(p[at + 52]) | (quint32(p[at + 53]) << 8) | (quint32(p[at + 54]) << 16)
                          | (quint32(p[at + 55]) << 24);
        // Cluster numbers start at 2.
        if (c >= 2)
            out->insert(c);
    }
}
