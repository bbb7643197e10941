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
    m_noted = 0;
    const quint64 clusterBytes = m_reader.Boot().ClusterBytes();
    const quint64 limit = length != 0 ? qMin(length, MaxFolderBytes) : MaxFolderBytes;
    ExFatTable::FatChain chain = m_reader.Table().ReadChain(
        first, ~quint64(0),
        [this, limit](const std::vector<quint32> &so, quint32 next) { return Continues(so, next, limit); });
    Result out;
    out.Clusters = std::move(chain.Clusters);
    out.Guessed = chain.Guessed;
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

// The folder's clusters not yet searched, each up to its end-of-directory
// mark: the first clusters of the live sets they hold.
void ExFatFolderChain::NoteOwnSets(const std::vector<quint32> &chain)
{
    const quint64 clusterBytes = m_reader.Boot().ClusterBytes();
    const quint64 bps = qMax<quint32>(1, m_reader.Boot().BytesPerSector);
    const quint64 pieceBytes = qMin(clusterBytes, qMax<quint64>(1, PieceBytes / bps) * bps);
    std::vector<unsigned char> bytes(static_cast<size_t>(pieceBytes));
    for (; m_noted < chain.size() && !m_reader.Aborted(); ++m_noted) {
        bool ended = false;
        for (quint64 off = 0; off < clusterBytes && !ended; off += pieceBytes) {
            const quint64 n = qMin(pieceBytes, clusterBytes - off);
            m_reader.Io().Read(m_reader.ClusterOffset(chain[m_noted]) + off, bytes.data(), size_t(n));
            const QByteArrayView data(reinterpret_cast<const char *>(bytes.data()), qsizetype(n));
            ExFatEntrySet::NoteLiveFirstClusters(data, &m_ownLive);
            for (quint64 at = 0; at < n && !ended; at += 32)
                ended = bytes[size_t(at)] == EndOfDirectory;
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
