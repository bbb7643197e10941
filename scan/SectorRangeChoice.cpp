/*
 * Checks two typed sector numbers against a source's range and returns either the chosen range or
 * the complete one with the reason for the refusal. For a range counted in blocks, ValidateBlocks
 * converts the limits to sectors, lets Validate do the checking and converts the result back to
 * blocks. The verdict then selects the warning texts, which are empty for a taken range. No state
 * is kept between calls.
 */
#include "scan/SectorRangeChoice.h"

#include <QCoreApplication>

#include <limits>

namespace {

QString Tr(const char *text)
{
    return QCoreApplication::translate("SelectRegionWidget", text);
}

// Refuses signs and blanks, which toLongLong would accept around a number. An empty text passes.
bool OnlyDigits(const QString &text)
{
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Digits only, so the only failure left is a number too large for 64 bits.
bool ReadSector(const QString &text, qint64 *value)
{
    if (text.isEmpty()) {
        *value = 0;
        return true;
    }
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok;
}

bool StartIsFixed(FsClassCode fs)
{
    return fs == FsClassCode::Fat || fs == FsClassCode::ExFat || fs == FsClassCode::Ntfs;
}

} // namespace

SectorRangeChoice::Result SectorRangeChoice::Validate(const QString &startText, const QString &endText,
                                                      quint64 first, quint64 last, FsClassCode fsClass)
{
    Result complete;
    complete.ScanRange[0] = first;
    complete.ScanRange[1] = last;
    // A refusal still carries a usable range: the complete one, with Complete left true.
    auto refuse = [&](Outcome verdict) {
        Result r = complete;
        r.Verdict = verdict;
        return r;
    };

    qint64 s = 0;
    qint64 e = 0;
    if (!OnlyDigits(startText) || !OnlyDigits(endText) || !ReadSector(startText, &s) || !ReadSector(endText, &e))
        return refuse(Outcome::InvalidRange);
    if (!(s < e && s >= 0 && e > 0))
        return refuse(Outcome::InvalidRange);
    // Neither value is negative by now, so the casts keep them unchanged. An end equal to last is
    // allowed.
    if (quint64(s) < first || quint64(e) > last)
        return refuse(Outcome::InvalidRange);
    // An empty start was read as 0 and passes the tests above when first is 0, so it is refused
    // here. An empty end has already failed as 0.
    if (startText.isEmpty() || endText.isEmpty())
        return refuse(Outcome::InvalidRange);
    // A start before first was refused above, so only a later one is left to catch. The end may
    // still be shortened on these file systems.
    if (StartIsFixed(fsClass) && quint64(s) > first)
        return refuse(Outcome::StartMoved);

    Result taken;
    taken.ScanRange[0] = quint64(s);
    taken.ScanRange[1] = quint64(e);
    taken.Complete = taken.ScanRange[0] == complete.ScanRange[0] && taken.ScanRange[1] == complete.ScanRange[1];
    return taken;
}

quint64 SectorRangeChoice::SectorOf(const Blocks &blocks, quint64 block)
{
    quint64 offset = 0;
    quint64 sector = 0;
    // A product or sum beyond 64 bits becomes the largest sector number; a wrapped value would be
    // a small, wrong limit.
    if (__builtin_mul_overflow(block, blocks.SectorsPerBlock, &offset)
        || __builtin_add_overflow(blocks.Origin, offset, &sector))
        return std::numeric_limits<quint64>::max();
    return sector;
}

quint64 SectorRangeChoice::BlockOf(const Blocks &blocks, quint64 sector)
{
    // A block size of 0 counts as 1, which keeps the division valid. Sectors at or before Origin
    // give block 0.
    const quint64 perBlock = qMax<quint64>(1, blocks.SectorsPerBlock);
    return sector > blocks.Origin ? (sector - blocks.Origin) / perBlock : 0;
}

quint64 SectorRangeChoice::EndBlockOf(const Blocks &blocks, quint64 endSector)
{
    const quint64 perBlock = qMax<quint64>(1, blocks.SectorsPerBlock);
    if (endSector <= blocks.Origin)
        return 0;
    const quint64 sectors = endSector - blocks.Origin;
    // Rounds up so that a partly covered last block is included: with Origin 10 and 8 sectors a
    // block, end sector 27 leaves 17 sectors, giving 2 + 1 = 3.
    return sectors / perBlock + (sectors % perBlock != 0 ? 1 : 0);
}

SectorRangeChoice::Result SectorRangeChoice::ValidateBlocks(const QString &startText, const QString &endText,
                                                            quint64 first, quint64 last, const Blocks &blocks,
                                                            FsClassCode fsClass)
{
    Result r = Validate(startText, endText, SectorOf(blocks, first), SectorOf(blocks, last), fsClass);
    if (r.Verdict == Outcome::Taken) {
        // With Origin 0 and 8 sectors a block, sectors 12 to 20 become blocks 1 to 3. The bounds
        // keep the result inside the source's own block range.
        r.ScanRange[0] = qBound(first, BlockOf(blocks, r.ScanRange[0]), last);
        r.ScanRange[1] = qBound(first, EndBlockOf(blocks, r.ScanRange[1]), last);
    } else {
        // Validate's fallback range is in sectors, so the block limits are put back.
        r.ScanRange[0] = first;
        r.ScanRange[1] = last;
    }
    // Compared again in blocks, because a slightly trimmed sector range can still touch every
    // block: with 8 sectors a block and blocks 0 to 100, sectors 3 to 797 are complete.
    r.Complete = r.ScanRange[0] == first && r.ScanRange[1] == last;
    return r;
}

QString SectorRangeChoice::WarningText(Outcome verdict, FsClassCode fsClass)
{
    if (verdict == Outcome::InvalidRange)
        return Tr("Invalid range selected.");
    if (verdict != Outcome::StartMoved)
        return QString();
    switch (fsClass) {
    case FsClassCode::Fat: return Tr("Do not change the starting sector in case of FAT32.");
    case FsClassCode::ExFat: return Tr("Do not change the starting sector in case of exFAT.");
    case FsClassCode::Ntfs: return Tr("Do not change the starting sector in case of NTFS.");
    default: return QString();
    }
}

QString SectorRangeChoice::WarningInformativeText(Outcome verdict)
{
    if (verdict == Outcome::InvalidRange)
        return Tr("In case of invalid range, complete sectors will be selected by default.");
    if (verdict == Outcome::StartMoved)
        return Tr("Doing so will reset the default values and complete range will be selected.");
    return QString();
}
