#pragma once

#include "fs/common/FsVolumeReader.h"
#include "fs/common/TypeSignatureProbe.h"
#include "fs/fat/FatBootSector.h"
#include "fs/fat/FatDirEntryParser.h"
#include "fs/fat/FatTable.h"
#include "scan/ScanReaderState.h"

#include <QByteArrayView>

#include <vector>

class FatBootChoice;

// The reader of FAT12, FAT16 and FAT32 volumes. One object serves a scan
// and, afterwards, the saving and previews of what the scan found, until it
// is cleared.
//
// A scan: the boot sector, else its backup at sector 6; with neither usable,
// the sector sweep of the whole volume and nothing else. Otherwise the FAT,
// the directory walk with its lost-folder pass, then the free-cluster sweep
// unless a stop was requested. A copy that ends before its file system does
// is read as far as it goes: the clusters past its end are none of the
// volume's, and the folders whose listings lie there are said not to be
// read whole.
class CDosPartition : public FsVolumeReader
{
    Q_OBJECT

public:
    CDosPartition();
    ~CDosPartition() override;

    // Empty state; the scan totals are zeroed. Frees nothing.
    void Initialize();
    // Frees the FAT, the cluster map and every list, then Initialize.
    void Clear() override;

    void SetVolume(quint64 startSector, quint64 endSector, const QString &devicePath, quint32 sectorSize) override;
    void StartScan();

    // --- Boot sector and geometry ---
    static bool ParseBootSector(QByteArrayView sector, quint32 deviceSectorSize, quint64 volumeBytes,
                                FATBOOTINFO *info);
    void SetBootParameters(const FATBOOTINFO &info) { m_boot = info; }
    const FATBOOTINFO &Boot() const { return m_boot; }
    FatKind Kind() const { return m_boot.Kind; }
    FatMode Mode() const { return m_table.Mode(); }
    quint64 ClusterCount() const { return m_table.ClusterCount(); }
    quint64 GetDataSectorCount() const { return m_boot.DataSectors(); }
    // First file-system sector of a cluster, from the volume start.
    quint64 ClusterToSector(quint64 cluster) const { return m_boot.ClusterToSector(cluster); }

    // --- FAT ---
    const FatTable &Table() const { return m_table; }
    std::vector<quint32> GetFatChain(quint32 first) const { return m_table.GetFatChain(first); }
    std::vector<quint32> GetClusterList(quint32 first, quint64 size, bool contiguous) const
    {
        return m_table.GetClusterList(first, size, contiguous);
    }
    // The entry parser of this volume (walk and tests).
    FatDirEntryParser EntryParser() const;

    // The state a saved scan restores (the cluster map is not kept).
    bool RestoreState(const FATBOOTINFO &boot, FatMode mode, QByteArrayView fat, bool absoluteSectors);
    // The state a scan-information file keeps (the FAT copy in units of
    // sectorSize bytes), and back: the geometry the file does not keep
    // comes from the volume's boot sector, read again.
    void SaveState(FatReaderState *state, quint32 sectorSize) const;
    bool RestoreSavedState(const FatReaderState &state);

    // --- Hooks ---
    ClusterArea DataArea() const override;
    std::vector<quint32> FileClusters(const tagNTDIR &entry) const override;

    // For the walk: the cluster map at its start.
    void PrepareClusterMap() { m_table.PrepareClusterMap(); }

private:
    VolumeSetupResult AcceptBootSector();
    void MendRootSize(const FatBootChoice &choice);
    void StartRawRecovery();

    FATBOOTINFO m_boot;
    FatTable m_table;
    TypeSignatureProbe m_signatures;
};
