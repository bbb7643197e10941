#pragma once

#include "fs/common/VolumeIo.h"
#include "fs/fat/FatBootSector.h"

#include <vector>

// Judges a boot sector that passes FatBootSector::Accept against the volume
// it describes: whether its FAT copies begin as a FAT begins, whether its
// root folder reads as a folder (its first subfolders beginning with their
// "." entry), and whether its FAT is of the size its clusters need. Used
// where the boot sector and its backup disagree, to take the one that
// describes the volume on the disk, and where a FAT12/16 boot sector (which
// has no backup) does not serve, to find the root size that does.
class FatBootChoice
{
public:
    struct Judgement
    {
        bool FatStarts = false;  // a FAT copy begins with the media byte and the end mark
        bool RootParses = false; // the root folder's first entries are entries
        bool FatFits = false;    // the FAT is not far larger than its clusters need

        // The volume can be walked by this boot sector.
        bool Serves() const { return FatStarts && RootParses; }
        int Score() const { return int(FatStarts) + int(RootParses) + int(FatFits); }
    };

    explicit FatBootChoice(const VolumeIo &io) : m_io(io) {}

    Judgement Judge(const FATBOOTINFO &boot) const;

    // Whether two boot sectors give the volume the same geometry (labels
    // and serial numbers may differ between a boot sector and its backup).
    static bool SameGeometry(const FATBOOTINFO &a, const FATBOOTINFO &b);

    // Root entry counts worth trying on a FAT12/16 boot sector whose root
    // folder does not read as a folder (its stated root size puts the data
    // area off): first those that put the first subfolder's "." entry at
    // the start of its first cluster, then the counts formatters use.
    std::vector<quint32> RootEntryCounts(const FATBOOTINFO &boot) const;

private:
    bool FatStarts(const FATBOOTINFO &boot) const;
    bool RootParses(const FATBOOTINFO &boot) const;
    bool FolderStartsWithDot(const FATBOOTINFO &boot, quint64 cluster) const;
    // The first cluster of the root's first subfolder (0 with none among
    // its first entries), and that subfolder's entry number in the root.
    quint64 FirstSubfolderCluster(const FATBOOTINFO &boot, quint32 *index) const;

    const VolumeIo &m_io;
};
