#pragma once

#include "fs/ntfs/NtfsRecordReader.h"
#include "fs/ntfs/NtfsVolume.h"

#include <QtGlobal>

// The size of a file's data as far as its records map it. A damaged record
// may claim any size (4 GiB for a 16 KiB photo, 2^63 - 1): the size listed
// and read is the recorded one cut to where the data's runs end (holes
// included) and to the volume, so no file is ever padded with zeros the
// volume does not hold. Runs that map far more than the attribute's allocated
// size (a hole of 2^40 clusters before the data) are damaged too: the file is
// cut to its allocated size and marked. So is data whose runs leave a gap,
// end before its allocated size, or lack their first piece (a damaged
// starting position): its records do not hold all of it. So is data whose
// initialized size passes its data size (a data size lowered by damage, a
// few bytes or a cluster, cuts the file where nothing else shows it). An
// initialized size short of the data size is no sign: a file extended
// without writing holds one, and reads as zeros past it.
// On a copy that ends before its file system does, data whose runs reach
// past the copy's end is cut where the copy stops holding it (HeldBytes):
// its head is the file's, every byte of it, and the file is marked.
struct NtfsDataSize
{
    quint64 Bytes = 0; // the size to list and to read
    bool Cut = false;  // the record claims more than that

    // data: the unnamed $DATA gathered from the file's records.
    static NtfsDataSize Of(const NtfsGatheredAttribute &data, const NtfsVolume &volume);
    // The same for a size claimed beside runs that map its data (whose
    // compression units, when compressed, are unitClusters long).
    static NtfsDataSize Bound(quint64 claimed, const std::vector<NtfsRun> &runs, const NtfsVolume &volume,
                              quint64 unitClusters = 1);
    // Bytes of the data, from its start, up to the first one the volume
    // does not hold: the first byte of a run that lies past the volume's
    // end (holes read as zeros wherever it ends). Of compressed data, whole
    // units only: a unit whose stored clusters the copy cuts cannot be
    // expanded. The most a 64-bit size holds where the volume holds every
    // run. runs: sorted by their first virtual cluster.
    static quint64 HeldBytes(const std::vector<NtfsRun> &runs, const NtfsVolume &volume, quint64 unitClusters = 1);
    // The same, with the allocated size the attribute states: runs mapping
    // more than it (rounded up to whole compression units) mark the size cut.
    static NtfsDataSize Bound(quint64 claimed, quint64 allocated, quint64 unitClusters,
                              const std::vector<NtfsRun> &runs, const NtfsVolume &volume);
};
