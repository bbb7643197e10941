#include "fs/common/ReaderSignatureStep.h"

#include "fs/common/FsVolumeReader.h"

#include <vector>

namespace {

constexpr quint32 UnitBytes = 512;
constexpr quint32 GrowthReadSectors = 64;

} // namespace

namespace {

// Reads inside the volume only; unreadable sectors come back as zeros, and
// unread is told of them.
SignatureSweepEngine::BlockReadFn VolumeBlockReader(const VolumeIo &io)
{
    const quint32 sectorSize = io.DeviceSectorSize();
    return [&io, sectorSize](quint64 sector, void *buffer, quint32 byteCount, const RobustReader::UnreadFn &unread) {
        quint64 offset = 0;
        if (__builtin_mul_overflow(sector, quint64(sectorSize), &offset))
            return 0;
        const VolumeIo::Outcome o = io.ReadAbsolute(offset, buffer, byteCount, unread);
        if (o.InVolume == 0)
            return 0;
        return o.FromDevice == 0 ? -1 : int(o.InVolume);
    };
}

SectorReadFn VolumeReader(const VolumeIo &io)
{
    return [read = VolumeBlockReader(io)](quint64 sector, void *buffer, quint32 byteCount) {
        return read(sector, buffer, byteCount, {});
    };
}

} // namespace

ReaderSignatureStep::ReaderSignatureStep(FsVolumeReader &reader)
    : m_reader(reader)
    , m_engine(reader.Setup().ScanList, reader.Setup().Recognisers.Run,
               reader.Setup().Recognisers.Has, [&reader] { return reader.Aborted(); })
{
    const RecogniserSet::HasFn has = reader.Setup().Recognisers.Has;
    m_index = SignatureIndex(reader.Setup().ScanList, [has](int typeId) { return has && has(typeId); });
    const VolumeIo &io = reader.Io();
    m_engine.Open(io.DevicePath(), io.DeviceSectorSize(), io.StartSector(), io.EndSector(), VolumeReader(io),
                  VolumeBlockReader(io));
}

bool ReaderSignatureStep::AnySignature(const unsigned char *unit) const
{
    if (!unit || m_index.IsEmpty())
        return false;
    m_index.Match(unit, &m_testMatches);
    return !m_testMatches.empty();
}

bool ReaderSignatureStep::Check(const unsigned char *unit, quint64 deviceSector, quint64 cluster, Hit *hit)
{
    if (!unit || !hit)
        return false;
    const SignatureSweepEngine::GrowFn grow = [this, deviceSector, cluster](const USERHEADER &, quint64 maxBytes) {
        return m_growth == Growth::Clusters ? GrowByClusters(cluster, maxBytes) : GrowBySectors(deviceSector, maxBytes);
    };
    SignatureSweepEngine::Find find;
    if (!m_engine.Check(unit, deviceSector, grow, &find))
        return false;
    *hit = Hit();
    hit->TypeName = find.TypeName.left(15);
    hit->Record = find.Record;
    hit->Skip = find.Skip;
    hit->MetadataText = find.MetadataText;
    return true;
}

// One device sector more at a time until a sector begins with any enabled
// signature, the maximum is reached or the volume ends.
quint64 ReaderSignatureStep::GrowBySectors(quint64 deviceSector, quint64 maxBytes) const
{
    const VolumeIo &io = m_reader.Io();
    const quint32 ss = io.DeviceSectorSize();
    quint64 size = ss;
    std::vector<unsigned char> buffer(size_t(GrowthReadSectors) * ss);
    quint64 next = deviceSector + 1;
    while (size < maxBytes && !m_reader.Aborted()) {
        const VolumeIo::Outcome o = io.ReadAbsolute(next * ss, buffer.data(), buffer.size());
        const quint64 sectors = o.InVolume / ss;
        if (sectors == 0)
            break;
        for (quint64 k = 0; k < sectors; ++k) {
            if (AnySignature(buffer.data() + k * ss) || m_reader.Aborted())
                return size;
            size += ss;
            if (size >= maxBytes)
                return size;
        }
        next += sectors;
    }
    return size;
}

// One free cluster more at a time (clusters in use between are passed over
// and not counted; after a find in clusters in use, one cluster more) until one begins with any enabled signature, the maximum
// is reached or the data area ends.
quint64 ReaderSignatureStep::GrowByClusters(quint64 cluster, quint64 maxBytes) const
{
    const ClusterArea area = m_reader.DataArea();
    quint64 size = area.ClusterBytes;
    if (size == 0)
        return 0;
    unsigned char unit[UnitBytes];
    // A find in clusters in use that no listed entry holds grows over the
    // clusters that follow it, as its bytes are read back.
    const bool inUse = m_reader.ClusterOccupied(cluster);
    quint64 current = cluster;
    while (size < maxBytes && !m_reader.Aborted()) {
        quint64 next = current + 1;
        while (!inUse && next < area.End && m_reader.ClusterTaken(next))
            ++next;
        if (next >= area.End)
            break;
        m_reader.Io().Read(m_reader.ClusterOffset(next), unit, sizeof unit);
        if (AnySignature(unit))
            break;
        size += area.ClusterBytes;
        current = next;
    }
    return size;
}
