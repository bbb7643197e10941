#pragma once

#include "formats/tagNTDIR.h"
#include "fs/common/SignatureSweepEngine.h"
#include "scan/SignatureIndex.h"

#include <QString>

#include <vector>

class FsVolumeReader;

// The recognition step of the FAT and exFAT readers' signature sweeps:
// decides whether a file of an enabled type begins in a unit of reader data
// and sizes it, through the sweep engine opened on the reader's volume (one
// parser state for the sweep, finds bounded by the volume's end). A
// user-defined type is sized by growing it, sector by sector or free cluster
// by free cluster, until the next unit that carries any enabled signature or
// its stored maximum size.
class ReaderSignatureStep
{
public:
    enum class Growth { Sectors, Clusters };

    struct Hit
    {
        QString TypeName;      // shortened: "JPEG" for "JPEG, JPG"
        tagNTDIR Record;       // Size, previews, DateText (and Name when a recogniser gave one)
        bool Skip = false;     // the recogniser knows where the file ends
        QString MetadataText;  // the name text the recogniser built
    };

    explicit ReaderSignatureStep(FsVolumeReader &reader);

    bool IsEmpty() const { return m_engine.IsEmpty(); }
    // The engine the sweep hands its chunks to.
    SignatureSweepEngine &Engine() { return m_engine; }
    void SetGrowth(Growth growth) { m_growth = growth; }

    // unit holds at least 512 bytes; deviceSector is the device sector it
    // begins at, cluster the cluster it begins (cluster growth).
    bool Check(const unsigned char *unit, quint64 deviceSector, quint64 cluster, Hit *hit);
    // Test mode: whether any enabled signature matches the unit.
    bool AnySignature(const unsigned char *unit) const;

private:
    quint64 GrowBySectors(quint64 deviceSector, quint64 maxBytes) const;
    quint64 GrowByClusters(quint64 cluster, quint64 maxBytes) const;

    FsVolumeReader &m_reader;
    SignatureSweepEngine m_engine;
    SignatureIndex m_index;
    mutable std::vector<int> m_testMatches;
    Growth m_growth = Growth::Sectors;
};
