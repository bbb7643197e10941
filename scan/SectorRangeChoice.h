#pragma once

#include "device/VOLUMEINFO.h"

#include <QString>
#include <QtGlobal>

// The sector-range choice of the advanced settings: the source's range is
// shown in sectors, and the two sector texts the user leaves are checked and
// turned into the range to scan. 64-bit throughout.
class SectorRangeChoice
{
public:
    enum class Outcome {
        Taken,        // the texts give the range to scan
        InvalidRange, // not a usable range: the complete range is taken
        StartMoved,   // a FAT, exFAT or NTFS start was moved: the complete range is taken
    };

    struct Result
    {
        Outcome Verdict = Outcome::Taken;
        quint64 ScanRange[2] = {0, 0};
        bool Complete = true; // ScanRange is the whole device range
    };

    // Checks the two sector texts against the device range [first, last], in
    // the order: characters, order, bounds, empty texts, fixed start.
    static Result Validate(const QString &startText, const QString &endText, quint64 first, quint64 last,
                           FsClassCode fsClass);

    // How a source's range counts: blocks of `SectorsPerBlock` sectors, block
    // 0 at sector `Origin` (the block scan of an HFS-family volume counts its
    // allocation blocks). The default counts plain sectors.
    struct Blocks
    {
        quint64 Origin = 0;
        quint64 SectorsPerBlock = 1;
    };
    // The first sector of a block (the end of a range: the sector after it).
    static quint64 SectorOf(const Blocks &blocks, quint64 block);
    // The block that holds a sector; the block after the one that holds the
    // sector before `endSector` (so a range of sectors becomes every block it
    // touches).
    static quint64 BlockOf(const Blocks &blocks, quint64 sector);
    static quint64 EndBlockOf(const Blocks &blocks, quint64 endSector);

    // Validate for a device range [first, last] counted in blocks: the texts
    // are sectors, checked against the sectors of that range; the range
    // taken is the blocks they touch.
    static Result ValidateBlocks(const QString &startText, const QString &endText, quint64 first, quint64 last,
                                 const Blocks &blocks, FsClassCode fsClass);

    // The warning of a refused choice: text and informative text.
    static QString WarningText(Outcome verdict, FsClassCode fsClass);
    static QString WarningInformativeText(Outcome verdict);
};
