/*
 * Finds the entries of a folder's index in raw bytes and hands them to a callback. RootNode or
 * BlockNode first works out where a node's entries lie; ForEachEntry then follows the entry
 * lengths, and ForEachRemnant can search on from where that ended. The gaps BlockNode reports
 * belong with the same buffer in both later calls, which refuse entries that meet them.
 */
#include "fs/ntfs/NtfsIndex.h"

#include "device/ByteCursor.h"
#include "fs/ntfs/NtfsRecord.h"

#include <cstring>

namespace {

constexpr size_t RootHeader = 16;   // the node header follows the root's own 16 bytes
constexpr size_t BlockHeader = 24;  // and the block's 24-byte header
constexpr quint8 SubNodesFlag = 0x01; // the node header's flags: entries lead to index blocks

// Offsets in the node header count from the header itself, not from the buffer: with a header at
// 16, a stated first entry of 16 and an allocated size of 112 give First 32 and Limit 128.
bool NodeAt(ByteCursor &c, size_t header, size_t size, NtfsIndex::Node *node)
{
    if (!c.Has(header, 16))
        return false;
    const quint64 first = quint64(header) + c.U32LE(header);
    const quint64 allocated = quint64(header) + c.U32LE(header + 8);
    if (first >= size)
        return false;
    node->First = size_t(first);
    // An allocated size that ends at or before the first entry is ignored in favour of the
    // buffer's end, and a larger one is cut to the buffer.
    node->Limit = size_t(qMin<quint64>(allocated > first ? allocated : size, size));
    node->HasSubNodes = (c.U8(header + 12) & SubNodesFlag) != 0;
    return true;
}

} // namespace

bool NtfsIndex::RootNode(const QByteArray &value, Node *node)
{
    ByteCursor c(value);
    return NodeAt(c, RootHeader, size_t(value.size()), node);
}

quint32 NtfsIndex::RootBlockBytes(const QByteArray &value)
{
    ByteCursor c(value);
    const quint32 bytes = c.Has(8, 4) ? c.U32LE(8) : 0;
    // A power of two shares no bit with the number below it: 4096 passes, while 12288 leaves 8192
    // and gives 0.
    const bool powerOfTwo = bytes != 0 && (bytes & (bytes - 1)) == 0;
    return powerOfTwo && bytes >= 512 && bytes <= 65536 ? bytes : 0;
}

bool NtfsIndex::BlockNode(unsigned char *block, size_t size, Node *node, NtfsByteGaps *mismatched)
{
    if (!block || size < 512 || std::memcmp(block, "INDX", 4) != 0)
        return false;
    ByteCursor c(block, size);
    NtfsByteGaps gaps;
    // The fixups must come before entries are read: on disk the last two bytes of each stride hold
    // the check number instead of the block's own data.
    if (!ApplyNtfsFixups(block, size, c.U16LE(4), c.U16LE(6), &gaps) || NtfsTouchesGap(gaps, 0, 512))
        return false;
    if (mismatched)
        mismatched->insert(mismatched->end(), gaps.begin(), gaps.end());
    return NodeAt(c, BlockHeader, size, node);
}

int NtfsIndex::ForEachEntry(const unsigned char *buffer, size_t size, const Node &node,
                            const std::function<bool(const NtfsIndexEntry &)> &visit, size_t *end, bool *whole,
                            const NtfsByteGaps *gaps)
{
    ByteCursor c(buffer, size);
    const size_t limit = qMin(node.Limit, size);
    const auto untrusted = [gaps](size_t from, size_t to) { return gaps && NtfsTouchesGap(*gaps, from, to); };
    size_t pos = node.First;
    int visited = 0;
    bool lastMet = false;
    bool keysRead = true;
    while (pos + EntryHeaderBytes <= limit && !untrusted(pos, pos + EntryHeaderBytes)) {
        const quint64 reference = c.U64LE(pos);
        const size_t length = c.U16LE(pos + 8);
        const size_t keyLength = c.U16LE(pos + 10);
        const quint16 flags = c.U16LE(pos + 12);
        if (flags & LastEntryFlag) {
            // The mark's length is checked before it is believed; if it does not fit, pos stays at
            // its start and the node does not count as whole.
            lastMet = length >= EntryHeaderBytes && length <= limit - pos && !untrusted(pos, pos + length);
            if (lastMet)
                pos += length;
            break;
        }
        // The minimum length keeps the loop moving forward, as a length of 0 would never leave
        // this entry.
        if (length < EntryHeaderBytes || length % 8 != 0 || length > limit - pos || untrusted(pos, pos + length))
            break;
        std::optional<NtfsFileName> key;
        if (keyLength >= NtfsFileName::NameOffset && EntryHeaderBytes + keyLength <= length)
            key = NtfsFileName::Parse(buffer + pos + EntryHeaderBytes, keyLength);
        if (!key) {
            // The length was sound, so the next entry can still be found; only the node's
            // wholeness is lost.
            keysRead = false;
        } else {
            NtfsIndexEntry e;
            // The reference packs two numbers: 0x0005000000000018 is record 24 with sequence 5.
            e.Record = reference & ((quint64(1) << 48) - 1);
            e.Sequence = quint16(reference >> 48);
            e.Key = std::move(*key);
            ++visited;
            // Stopping here leaves pos at this entry, so *end points to its start and *whole is
            // false.
            if (!visit(e))
                break;
        }
        pos += length;
    }
    if (end)
        *end = pos;
    if (whole)
        *whole = lastMet && keysRead;
    return visited;
}

void NtfsIndex::ForEachRemnant(const unsigned char *buffer, size_t size, const Node &node, size_t from,
                               quint64 parent, const std::function<void(const NtfsIndexEntry &)> &visit,
                               const NtfsByteGaps *gaps)
{
    ByteCursor c(buffer, size);
    const size_t limit = qMin(node.Limit, size);
    // Entries start on 8-byte steps, so a start of 65 is rounded up to 72.
    size_t pos = (from + 7) & ~size_t(7);
    while (pos + EntryHeaderBytes + NtfsFileName::NameOffset <= limit) {
        const size_t length = c.U16LE(pos + 8);
        const size_t keyLength = c.U16LE(pos + 10);
        const quint64 reference = c.U64LE(pos);
        const bool fits = length >= EntryHeaderBytes + NtfsFileName::NameOffset && length % 8 == 0
            && length <= limit - pos && keyLength >= NtfsFileName::NameOffset
            && EntryHeaderBytes + keyLength <= length && !(gaps && NtfsTouchesGap(*gaps, pos, pos + length));
        std::optional<NtfsFileName> key;
        // Record 0 is refused, so zeroed bytes do not pass as an entry.
        if (fits && (reference & ((quint64(1) << 48) - 1)) != 0)
            key = NtfsFileName::Parse(buffer + pos + EntryHeaderBytes, keyLength);
        if (!key || key->ParentRecord != parent || key->NameSpace > NtfsFileName::Win32AndDos) {
            // A failed candidate's length means nothing, so the search moves one step; after a hit
            // it skips the whole entry.
            pos += 8;
            continue;
        }
        NtfsIndexEntry e;
        e.Record = reference & ((quint64(1) << 48) - 1);
        e.Sequence = quint16(reference >> 48);
        e.Key = *key;
        visit(e);
        pos += length;
    }
}
