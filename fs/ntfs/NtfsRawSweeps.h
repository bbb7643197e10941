#pragma once

#include "fs/ntfs/NtfsFileTyping.h"
#include "fs/ntfs/NtfsFreeClusterProbe.h"
#include "fs/ntfs/NtfsFreeClusters.h"
#include "fs/ntfs/NtfsPublisher.h"
#include "fs/ntfs/NtfsRawFinds.h"
#include "fs/ntfs/NtfsVolume.h"

#include <QElapsedTimer>
#include <QString>

#include <vector>

// The two searches by content: every sector of a volume whose boot sector or
// MFT cannot be used, and the first sector of every free cluster of one that
// can. Both read 2,048 sectors at a time (chunks without a free cluster are
// not read), zero-fill what cannot be read, examine only units inside the
// volume, and step over the inside of each file found when its recogniser
// knows its end.
class NtfsRawSweeps
{
public:
    static constexpr quint32 ChunkSectors = 2048;
    // Progress is sent at most this often (and at the start and the end).
    static constexpr qint64 ProgressEveryMs = 100;

    NtfsRawSweeps(const NtfsVolume &volume, NtfsFileTyping &typing, NtfsPublisher &publisher,
                  NtfsRawFinds &finds);

    // The raw road: every sector. Finds are numbered from 6, located by
    // absolute sector.
    // Returns the bytes its reads could not read (left as zeros).
    quint64 SweepSectors();
    // The last pass of the MFT road: free clusters. Finds are numbered from
    // firstId (above every MFT record number), located by cluster. A chunk
    // the probe (when given) looked at whole without a match is passed over
    // unread: it holds no find.
    void SweepFreeClusters(const NtfsFreeClusters &free, quint64 firstId,
                           const NtfsFreeClusterProbe::Result *probe = nullptr);

private:
    quint64 ExamineChunk(const unsigned char *buffer, quint64 firstSector, quint32 sectors,
                         NtfsFileTyping::UnitWalker &walker);
    bool ProgressDue();

    const NtfsVolume &m_volume;
    NtfsFileTyping &m_typing;
    NtfsPublisher &m_publisher;
    NtfsRawFinds &m_finds;
    QElapsedTimer m_clock;
    QElapsedTimer m_lastProgress;
};
