#pragma once

#include <QString>
#include <QtGlobal>

class FsVolumeReader;
class QElapsedTimer;
struct RAWHIT;

// The two signature searches of a FAT or exFAT volume, filed under
// "Raw Files": the sector sweep of a volume whose boot sectors could not be
// used (every device sector of the volume is one unit), and the free-cluster
// sweep after the directory walk (the first unit of every cluster the volume
// does not use, and, where a folder could not be read whole, of every cluster
// in use that no listed entry holds: UnlistedClusters). Only bytes read from inside the volume are examined; a find
// larger than the rest of the volume is not filed.
class SignatureSweeps
{
public:
    // The sector sweep: the scan's totals start again at 0 and ids at 2.
    static void ScanRawSectors(FsVolumeReader &reader);
    // The free-cluster sweep: the totals and ids go on from the walk.
    // spacedTexts: the FAT reader's status text, two blanks around "of".
    static void ScanFreeClusters(FsVolumeReader &reader, bool spacedTexts);

    // Whole hours, minutes and seconds, each only when not 0, then tail:
    // "1 hours 2 minutes 5 seconds elapsed"; empty for 0 seconds.
    static QString TimeText(const FsVolumeReader &reader, quint64 seconds, const QString &tail);
};
