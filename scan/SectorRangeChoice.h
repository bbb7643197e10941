#pragma once

#include "device/VOLUMEINFO.h"

#include <QString>
#include <QtGlobal>

// The sector-range choice of the advanced settings: the source's range is
// shown in units of 8 sectors, and the two unit texts the user leaves are
// checked and turned back into a range of sectors. 64-bit throughout, so
// sources of more than 8 TiB keep every unit.
class SectorRangeChoice
{
public:
    static constexpr qint64 SectorsPerUnit = 8;

    // Units and remainders of a range of sectors (truncating division).
    struct Split
    {
        qint64 Units[2] = {0, 0};
        qint64 Remainders[2] = {0, 0};
    };
    static Split SplitRange(quint64 first, quint64 last);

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

    // Checks the two unit texts against the units of the device range, in
    // the order: characters, order, bounds, empty texts, fixed start.
    static Result Validate(const QString &startText, const QString &endText, const Split &split,
                           FsClassCode fsClass);

    // The warning of a refused choice: text and informative text.
    static QString WarningText(Outcome verdict, FsClassCode fsClass);
    static QString WarningInformativeText(Outcome verdict);
};
