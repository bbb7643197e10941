#include "fs/common/ReaderSignatureStep.h"

#include "formats/ParserContext.h"
#include "fs/common/FsVolumeReader.h"

#include <vector>

namespace {

constexpr quint32 UnitBytes = 512;
constexpr quint32 GrowthReadSectors = 64;

} // namespace

ReaderSignatureStep::ReaderSignatureStep(FsVolumeReader &reader)
    : m_reader(reader)
    , m_recognisers(reader.Setup().Recognisers)
{
    const RecogniserSet::HasFn has = m_recognisers.Has;
    m_index = SignatureIndex(reader.Setup().ScanList, [has](int typeId) { return has && has(typeId); });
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
    if (!unit || !hit || m_index.IsEmpty())
        return false;
    m_index.Match(unit, &m_matches);
    for (int index : m_matches) {
        if (m_reader.Aborted())
            return false;
        const USERHEADER &h = m_index.Record(index);
        *hit = Hit();
        if (h.IsUserDefined()) {
            hit->Skip = true;
            const quint64 maxBytes = quint64(h.MaxSizeKb) * 1024;
            hit->Record.Size = m_growth == Growth::Clusters ? GrowByClusters(cluster, maxBytes)
                                                            : GrowBySectors(deviceSector, maxBytes);
        } else if (!SizeBuiltIn(h, deviceSector, hit)) {
            continue;
        }
        hit->TypeName = RawFileSys::ShortTypeName(h.TypeName).left(15);
        return true;
    }
    return false;
}

bool ReaderSignatureStep::SizeBuiltIn(const USERHEADER &h, quint64 deviceSector, Hit *hit)
{
    if (!m_recognisers.Run)
        return false;
    const VolumeIo &io = m_reader.Io();
    const quint32 sectorSize = io.DeviceSectorSize();
    ParserContext ctx;
    ctx.devicePath = io.DevicePath();
    ctx.startSector = deviceSector;
    ctx.sectorSize = sectorSize;
    // Reads inside the volume only; unreadable sectors come back as zeros.
    ctx.readSectors = [&io, sectorSize](quint64 sector, void *buffer, quint32 byteCount) {
        quint64 offset = 0;
        if (__builtin_mul_overflow(sector, quint64(sectorSize), &offset))
            return 0;
        const VolumeIo::Outcome o = io.ReadAbsolute(offset, buffer, byteCount);
        if (o.InVolume == 0)
            return 0;
        return o.FromDevice == 0 ? -1 : int(o.InVolume);
    };
    const FsVolumeReader *reader = &m_reader;
    ctx.abortRequested = [reader] { return reader->Aborted(); };
    ctx.infoText = &hit->MetadataText;
    char skip = 0;
    const ParseOutcome outcome = m_recognisers.Run(h.TypeId, ctx, &hit->Record, &skip, 0);
    hit->Skip = skip != 0;
    return outcome == ParseOutcome::Accepted;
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
// and not counted) until one begins with any enabled signature, the maximum
// is reached or the data area ends.
quint64 ReaderSignatureStep::GrowByClusters(quint64 cluster, quint64 maxBytes) const
{
    const ClusterArea area = m_reader.DataArea();
    quint64 size = area.ClusterBytes;
    if (size == 0)
        return 0;
    unsigned char unit[UnitBytes];
    quint64 current = cluster;
    while (size < maxBytes && !m_reader.Aborted()) {
        quint64 next = current + 1;
        while (next < area.End && m_reader.ClusterTaken(next))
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
