#pragma once

#include "fs/common/FsVolumeReader.h"
#include "fs/exfat/ExFatBootSector.h"
#include "fs/exfat/ExFatTable.h"
#include "scan/ScanReaderState.h"

#include <QByteArrayView>

#include <vector>

// The reader of exFAT volumes. One object serves a scan and, afterwards, the
// saving and previews of what it found, until it is cleared.
//
// A scan: the boot region whose checksum holds, the main one first, else
// whichever boot sector can be used; with neither usable, the sector sweep of
// the whole volume and nothing else. Otherwise
// the FAT, the directory walk with its lost-folder pass, then the
// free-cluster sweep. A copy that ends before its file system does is read
// as far as it goes: the clusters past its end are none of the volume's,
// and the folders whose listings lie there are said not to be read whole.
class CexFAT : public FsVolumeReader
{
    Q_OBJECT

public:
    CexFAT();
    ~CexFAT() override;

    void Initialize();
    void Clear() override;

    void SetVolume(quint64 startSector, quint64 endSector, const QString &devicePath, quint32 sectorSize) override;
    // mode 0: the whole scan; any other mode leaves out the lost-folder pass.
    void StartScan(quint8 mode = 0);

    // --- Boot sector and geometry ---
    static bool ParseBootSector(QByteArrayView sector, quint32 deviceSectorSize, EXFATBOOTINFO *info);
    const EXFATBOOTINFO &Boot() const { return m_boot; }
    FatMode Mode() const { return m_table.Mode(); }
    quint8 ScanMode() const { return m_scanMode; }
    quint8 BootState() const { return m_bootState; }
    void SetBootState(quint8 state) { m_bootState = state; }
    quint32 BitmapCluster() const { return m_bitmapCluster; }
    quint64 GetClusterHeapStart() const { return m_boot.HeapStart; }
    quint64 ClusterToSector(quint64 cluster) const { return m_boot.ClusterToSector(cluster); }

    // --- FAT and cluster map ---
    const ExFatTable &Table() const { return m_table; }
    std::vector<quint32> GetFatChain(quint32 first, quint64 maxLength = ~quint64(0)) const
    {
        return m_table.GetFatChain(first, maxLength);
    }
    std::vector<quint32> GetClusterList(quint32 first, quint64 size, bool contiguous) const
    {
        return m_table.GetClusterList(first, size, contiguous);
    }
    bool BuildClusterMap();
    // A live file or folder begins at cluster (the walk tells): no chain
    // taken on past FAT entries that could not be read runs into it.
    void NoteChainStart(quint32 cluster) { m_table.NoteChainStart(cluster); }
    // After the walk, where bits of the allocation bitmap could not be read
    // (ExFatTable::SettleUnreadBitmap).
    void SettleUnreadBitmap(const UnlistedClusters &unheld, bool listingWhole);

    // The state a saved scan restores (the cluster map is not kept).
    bool RestoreState(const EXFATBOOTINFO &boot, FatMode mode, QByteArrayView fat, bool absoluteSectors);
    // The state a scan-information file keeps (the FAT in units of
    // sectorSize bytes), and back: the heap start, which the file does not
    // keep, comes from the volume's boot sector, read again.
    void SaveState(ExFatReaderState *state, quint32 sectorSize) const;
    bool RestoreSavedState(const ExFatReaderState &state);

    // --- Hooks ---
    ClusterArea DataArea() const override;
    std::vector<quint32> FileClusters(const tagNTDIR &entry) const override;

private:
    struct BootRegion
    {
        EXFATBOOTINFO Info;
        bool Read = false;   // its boot sector could be read
        bool Signed = false; // and bears the file system's name or the boot signature
        bool Usable = false; // its boot sector passes and fits the volume
        bool Summed = false; // and the region's checksum holds
    };
    BootRegion ReadBootRegion(quint64 offset, quint32 sectorSize) const;
    VolumeSetupResult AcceptBootSector();
    bool FitToVolume(EXFATBOOTINFO *boot) const;
    static bool SameGeometry(const EXFATBOOTINFO &a, const EXFATBOOTINFO &b);
    bool Serves(const EXFATBOOTINFO &boot) const;
    void StartRawRecovery();
    quint32 FindBitmapCluster() const;
    bool BuildChosenClusterMap();
    // The map built from a bitmap at bitmapCluster marks it and the root in use.
    bool MapMarksInUse(quint32 bitmapCluster) const;
    // Clusters the FAT links on from that the map leaves free.
    quint64 UnmarkedLinkedClusters() const;

    EXFATBOOTINFO m_boot;
    ExFatTable m_table;
    quint8 m_scanMode = 0;
    quint8 m_bootState = 0;
    quint32 m_bitmapCluster = 2;
};
