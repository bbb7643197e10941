#pragma once

#include "fs/ntfs/NtfsFileName.h"
#include "fs/ntfs/NtfsRecord.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <functional>

// One entry of a folder's index: the file it names and the $FILE_NAME key.
struct NtfsIndexEntry
{
    quint64 Record = 0;    // low 48 bits of the file reference
    quint16 Sequence = 0;  // the reference's sequence number
    NtfsFileName Key;
};

// Reads the nodes of a folder's index: the node in $INDEX_ROOT and the index
// blocks ("INDX") of $INDEX_ALLOCATION. Every entry is checked to end inside
// its node and its key's name to end inside the entry.
class NtfsIndex
{
public:
    static constexpr size_t EntryHeaderBytes = 16;
    static constexpr quint16 LastEntryFlag = 0x0002;

    // Where the entries of a node lie: [First, Limit) of its buffer, and
    // whether its header says entries of it lead to index blocks.
    struct Node
    {
        size_t First = 0;
        size_t Limit = 0;
        bool HasSubNodes = false;
    };

    // The node of an $INDEX_ROOT value; false when the value is too short.
    static bool RootNode(const QByteArray &value, Node *node);
    // An index block of size bytes: checks "INDX", repairs it in place and
    // finds its node; false when it is not an index block, or when its first
    // stride, which holds its header, fails its update-sequence check. The
    // other strides that fail it are added to mismatched when given.
    static bool BlockNode(unsigned char *block, size_t size, Node *node, NtfsByteGaps *mismatched = nullptr);
    // The bytes per index block an $INDEX_ROOT value states (0 when implausible).
    static quint32 RootBlockBytes(const QByteArray &value);

    // Calls visit for each entry of the node in order, until the last-entry
    // mark, an entry that does not fit, an entry that meets one of the gaps
    // (bytes of the buffer that do not hold what the node held: whatever
    // they would say of it, its length, reference or name, is not to be
    // trusted, and where the next entry starts is not known), or visit
    // returns false. Entries whose key is not a readable file name are
    // passed over. Returns the entries visited; *end receives where the
    // entries ended (past the last-entry mark when there is one); *whole
    // whether the node was read whole: its last-entry mark reached, every
    // key before it a file name.
    static int ForEachEntry(const unsigned char *buffer, size_t size, const Node &node,
                            const std::function<bool(const NtfsIndexEntry &)> &visit, size_t *end = nullptr,
                            bool *whole = nullptr, const NtfsByteGaps *gaps = nullptr);
    // The remains of removed entries after the node's end: entries that still
    // parse whole (length, key and name inside the node, no byte in one of
    // the gaps) and name the given parent, looked for at every 8-byte step
    // from `from` to the node's limit.
    static void ForEachRemnant(const unsigned char *buffer, size_t size, const Node &node, size_t from,
                               quint64 parent, const std::function<void(const NtfsIndexEntry &)> &visit,
                               const NtfsByteGaps *gaps = nullptr);
};
