#pragma once

#include <QtGlobal>

#include <set>
#include <vector>

class CexFAT;

// The clusters of an exFAT folder kept in a FAT chain, and whether its
// listing may miss entries for them. Where the chain runs into an entry of
// the FAT that could not be read, it goes on to the next cluster only where
// the volume bears that out: the bitmap marks it in use, no entry of the FAT
// that reads leads to it, no live file or folder met so far (in the walk, or
// in the folder's own clusters) begins there, and an entry set whose checksum
// holds runs into it or lies in it (and no live set of the folder, read on,
// begins there). Where the chain cannot go on, the listing
// may miss entries, unless what was read ends the folder: the clusters its
// length needs, or its end-of-directory mark.
class ExFatFolderChain
{
public:
    // The most an entry set takes: its File entry and 256 more.
    static constexpr quint64 MaxSetBytes = 32 + 256 * 32;
    // exFAT folders hold at most 256 MiB of entries.
    static constexpr quint64 MaxFolderBytes = quint64(256) << 20;
    // Bytes of a cluster read at once where it is searched whole.
    static constexpr quint64 PieceBytes = 64 * 1024;
    // The type of the entry that ends a folder's entries.
    static constexpr quint8 EndOfDirectory = 0x00;

    struct Result
    {
        std::vector<quint32> Clusters;
        quint64 Guessed = 0;        // clusters taken on past FAT entries that could not be read
        bool MayMissEntries = false; // the chain ends at such an entry before the folder's end
    };

    // liveFirstClusters: the first clusters of the live sets the walk met so far.
    ExFatFolderChain(const CexFAT &reader, const std::set<quint32> &liveFirstClusters);

    // The folder whose chain begins at first; length is its data length (0
    // where it is not known: the root).
    Result Of(quint32 first, quint64 length);

private:
    bool Continues(const std::vector<quint32> &chain, quint32 next, quint64 limit);
    bool DropMisguessed(std::vector<quint32> *clusters);
    void NoteOwnSets(const std::vector<quint32> &chain);
    bool EndsFolder(quint32 cluster) const;
    bool ReadWhole(quint32 cluster, quint64 offset, quint64 bytes, unsigned char *out) const;

    const CexFAT &m_reader;
    const std::set<quint32> &m_walkLive;
    std::set<quint32> m_ownLive; // first clusters of the live sets in the folder's own clusters
    size_t m_noted = 0;          // the folder's clusters searched for them
    std::vector<unsigned char> m_carry; // the last bytes searched, where a set may begin that runs on
};
