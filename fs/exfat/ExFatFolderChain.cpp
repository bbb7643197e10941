#include "fs/exfat/ExFatFolderChain.h"

#include "fs/exfat/CexFAT.h"
#include "fs/exfat/ExFatEntrySet.h"

#include <QByteArrayView>

ExFatFolderChain::ExFatFolderChain(const CexFAT &reader, const std::set<quint32> &liveFirstClusters)
    : m_reader(reader), m_walkLive(liveFirstClusters)
{
}

ExFatFolderChain::Result ExFatFolderChain::Of(quint32 first, quint64 length)
{
    m_ownLive.clear();
    m_carry.clear();
    m_noted = 0;
    const quint64 clusterBytes = m_reader.Boot().ClusterBytes();
    const quint64 limit = length != 0 ? qMin(length, MaxFolderBytes) : MaxFolderBytes;
    ExFatTable::FatChain chain = m_reader.Table().ReadChain(
        first, ~quint64(0),
        [this, limit](const std::vector<quint32> &so, quint32 next) { return Continues(so, next, limit); });
    Result out;
    out.Clusters = std::move(chain.Clusters);
    out.Guessed = chain.Guessed;
    if (out.Guessed != 0 && DropMisguessed(&out.Clusters))
        chain.EndsUnread = true;
    if (chain.EndsUnread && !out.Clusters.empty() && !m_reader.Aborted()) {
        const bool allThere = length != 0 && quint64(out.Clusters.size()) * clusterBytes >= length;
        out.MayMissEntries = !allThere && !EndsFolder(out.Clusters.back());
    }
    return out;
}

// An entry set whose checksum holds runs from the chain's last cluster into
// next, or lies in next's first bytes: read are the last set's worth of
// bytes of the one and the first of the other.
bool ExFatFolderChain::Continues(const std::vector<quint32> &chain, quint32 next, quint64 limit)
{
    const EXFATBOOTINFO &boot = m_reader.Boot();
    const quint64 clusterBytes = boot.ClusterBytes();
    const quint64 bps = qMax<quint32>(1, boot.BytesPerSector);
    if (clusterBytes == 0 || quint64(chain.size() + 1) * clusterBytes > limit || m_walkLive.count(next) != 0)
        return false;
    NoteOwnSets(chain);
    if (m_ownLive.count(next) != 0)
        return false;
    const quint64 piece = qMin(clusterBytes, (MaxSetBytes + bps - 1) / bps * bps);
    std::vector<unsigned char> bytes(size_t(2 * piece));
    if (!ReadWhole(chain.back(), clusterBytes - piece, piece, bytes.data())
        || !ReadWhole(next, 0, piece, bytes.data() + piece))
        return false;
    const unsigned char *p = bytes.data();
    const qsizetype size = qsizetype(bytes.size());
    for (qsizetype at = 0; at + 64 <= size; at += 32) {
        if ((p[at] != ExFatEntrySet::FileInUse && p[at] != ExFatEntrySet::FileDeleted) || p[at + 1] < 2
            || (p[at + 32] != ExFatEntrySet::StreamInUse && p[at + 32] != ExFatEntrySet::StreamDeleted))
            continue;
        const qsizetype setBytes = (qsizetype(p[at + 1]) + 1) * 32;
        if (at + setBytes > size || quint64(at + setBytes) <= piece)
            continue;
        if (ExFatEntrySet::ChecksumHolds(p, at, setBytes))
            return true;
    }
    return false;
}

// A cluster taken on past an entry that could not be read, where a live set
// of the folder met later begins (another folder's first cluster, whose sets
// bore it out), was the wrong one: the chain ends before it. True when so.
bool ExFatFolderChain::DropMisguessed(std::vector<quint32> *clusters)
{
    NoteOwnSets(*clusters);
    const ExFatTable &table = m_reader.Table();
    for (size_t k = 1; k < clusters->size(); ++k) {
        const quint32 c = (*clusters)[k];
        if (table.EntryUnread((*clusters)[k - 1]) && (m_ownLive.count(c) != 0 || m_walkLive.count(c) != 0)) {
            clusters->resize(k);
            return true;
        }
    }
    return false;
}

// The folder's clusters not yet searched, as one run of bytes (a set may run
// from one cluster into the next), each up to its end-of-directory mark: the
// first clusters of the live sets they hold.
void ExFatFolderChain::NoteOwnSets(const std::vector<quint32> &chain)
{
    const quint64 clusterBytes = m_reader.Boot().ClusterBytes();
    const quint64 bps = qMax<quint32>(1, m_reader.Boot().BytesPerSector);
    const quint64 pieceBytes = qMin(clusterBytes, qMax<quint64>(1, PieceBytes / bps) * bps);
    // The bytes before the piece that a set reaching into it may start in.
    const size_t carryMost = size_t(MaxSetBytes - 32);
    std::vector<unsigned char> bytes;
    for (; m_noted < chain.size() && !m_reader.Aborted(); ++m_noted) {
        bool ended = false;
        for (quint64 off = 0; off < clusterBytes && !ended; off += pieceBytes) {
            const quint64 n = qMin(pieceBytes, clusterBytes - off);
            const size_t carried = m_carry.size();
            bytes.assign(m_carry.begin(), m_carry.end());
            bytes.resize(carried + size_t(n));
            m_reader.Io().Read(m_reader.ClusterOffset(chain[m_noted]) + off, bytes.data() + carried, size_t(n));
            const QByteArrayView data(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
            ExFatEntrySet::NoteLiveFirstClusters(data, &m_ownLive);
            for (size_t at = carried; at < bytes.size() && !ended; at += 32)
                ended = bytes[at] == EndOfDirectory;
            const size_t keep = qMin(carryMost, bytes.size());
            m_carry.assign(bytes.end() - qsizetype(keep), bytes.end());
        }
    }
}

// The cluster holds the folder's end-of-directory mark, in bytes that read.
bool ExFatFolderChain::EndsFolder(quint32 cluster) const
{
    const quint64 clusterBytes = m_reader.Boot().ClusterBytes();
    const quint64 bps = qMax<quint32>(1, m_reader.Boot().BytesPerSector);
    const quint64 pieceBytes = qMin(clusterBytes, qMax<quint64>(1, PieceBytes / bps) * bps);
    std::vector<unsigned char> bytes(static_cast<size_t>(pieceBytes));
    for (quint64 off = 0; off < clusterBytes && !m_reader.Aborted(); off += pieceBytes) {
        const quint64 n = qMin(pieceBytes, clusterBytes - off);
        if (!ReadWhole(cluster, off, n, bytes.data()))
            return false;
        for (quint64 at = 0; at < n; at += 32)
            if (bytes[size_t(at)] == EndOfDirectory)
                return true;
    }
    return false;
}

bool ExFatFolderChain::ReadWhole(quint32 cluster, quint64 offset, quint64 bytes, unsigned char *out) const
{
    if (cluster < 2 || cluster >= m_reader.Boot().ClusterEnd())
        return false;
    return m_reader.Io().Read(m_reader.ClusterOffset(cluster) + offset, out, size_t(bytes)).Complete();
}
