#pragma once

// Where the entry sets of a real exFAT volume lie and the chains of its
// files, to damage them in one place; and the volume the FUSE driver wrote
// with files in turns, a cluster at a time (exfat_runs.img,
// tests/fixtures/build_46_exfat_runs.sh), with the bytes written to its files.

#include "../FsTestSupport.h"

#include "ExFatImageWriter.h"

#include <QFile>
#include <QHash>
#include <QtEndian>

#include <vector>

namespace exfatlayout {

// The reason exfat_runs.img was not made (its builder could not mount), or empty.
inline QString RunsSkipReason()
{
    QFile skip(fixturePath(QStringLiteral("exfat_runs.skip")));
    if (skip.open(QIODevice::ReadOnly))
        return QString::fromUtf8(skip.readAll()).trimmed();
    return QString();
}

inline QByteArray RunsImage()
{
    return fixtureBytes(QStringLiteral("exfat_runs.img"));
}

// The bytes written to the file of exfat_runs.img of that name (in whichever folder).
inline QByteArray RunsWritten(const QString &name)
{
    return fixtureBytes(QStringLiteral("exfat_runs/") + name);
}

// An entry set of a folder.
struct SetAt
{
    qsizetype At = -1;   // byte offset of its File entry in the image
    quint64 RunAt = 0;   // and in the folder's run of clusters
    int Entries = 0;     // the File entry and its secondary entries
    quint32 First = 0;   // first cluster
    quint8 Flags = 0;    // the Stream Extension's flags (0x03: no FAT chain)
    quint64 Length = 0;  // its data length
};

// The sets, live and deleted, of the folder over the clusters given in
// order, by name (a set may run from one cluster into the next).
inline QHash<QString, SetAt> SetsOf(const ExFatImageWriter &layout, const QByteArray &bytes,
                                    const std::vector<quint32> &clusters)
{
    const qsizetype clusterBytes = qsizetype(layout.ClusterBytes());
    QByteArray run;
    for (quint32 c : clusters)
        run += bytes.mid(qsizetype(layout.ClusterOffset(c)), clusterBytes);
    QHash<QString, SetAt> out;
    const auto *p = reinterpret_cast<const unsigned char *>(run.constData());
    for (qsizetype at = 0; at + 96 <= run.size(); at += 32) {
        if (p[at] != 0x85 && p[at] != 0x05)
            continue;
        SetAt s;
        s.RunAt = quint64(at);
        s.At = qsizetype(layout.ClusterOffset(clusters[size_t(at / clusterBytes)])) + at % clusterBytes;
        s.Entries = p[at + 1] + 1;
        if (at + 32 * s.Entries > run.size())
            continue;
        s.Flags = p[at + 33];
        s.First = qFromLittleEndian<quint32>(p + at + 52);
        s.Length = qFromLittleEndian<quint64>(p + at + 56);
        QString name;
        for (int k = 2; k < s.Entries; ++k)
            for (int i = 0; i < 15; ++i)
                name += QChar(qFromLittleEndian<quint16>(p + at + k * 32 + 2 + i * 2));
        name.truncate(p[at + 35]);
        out.insert(name, s);
    }
    return out;
}

inline QHash<QString, SetAt> SetsOf(const ExFatImageWriter &layout, const QByteArray &bytes, quint32 cluster)
{
    return SetsOf(layout, bytes, std::vector<quint32>{cluster});
}

inline quint32 FatEntry(const ExFatImageWriter &layout, const QByteArray &bytes, quint32 cluster)
{
    const quint64 at = quint64(layout.Boot().FatOffset) * layout.Boot().BytesPerSector + quint64(cluster) * 4;
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

// The chain from first as the FAT holds it (a live file's).
inline std::vector<quint32> ChainOf(const ExFatImageWriter &layout, const QByteArray &bytes, quint32 first)
{
    std::vector<quint32> chain;
    for (quint32 c = first; c >= 2 && c < layout.Boot().ClusterEnd() && chain.size() < 4096;
         c = FatEntry(layout, bytes, c))
        chain.push_back(c);
    return chain;
}

// A live set's clusters: its chain, or the run its length covers.
inline std::vector<quint32> ClustersOf(const ExFatImageWriter &layout, const QByteArray &bytes, const SetAt &set)
{
    if (set.Flags != 0x03)
        return ChainOf(layout, bytes, set.First);
    std::vector<quint32> run;
    for (quint64 k = 0; k * layout.ClusterBytes() < set.Length; ++k)
        run.push_back(quint32(set.First + k));
    return run;
}

} // namespace exfatlayout
