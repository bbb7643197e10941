#include "fs/ntfs/NtfsFileTyping.h"

#include "formats/TypeNames.h"

#include <vector>

QString NtfsFileTyping::ShortTypeName(const QString &typeName)
{
    return TypeNames::Short(typeName);
}

QString NtfsFileTyping::CanonicalExtension(const QString &extension)
{
    return TypeNames::ForExtension(extension);
}

NtfsFileTyping::NtfsFileTyping(const NtfsScanEnvironment &env)
    : m_recognise(env.Recognise), m_aborted(env.Aborted)
{
    for (const USERHEADER &h : env.Headers)
        if (h.Enabled)
            m_wanted.insert(ShortTypeName(h.TypeName).toUpper());
    const std::function<bool(int)> has = env.HasRecogniser;
    m_dispatch = SignatureIndex(env.Headers, [has](int typeId) { return has && has(typeId); });
    m_probe = SignatureIndex(env.Headers);
}

bool NtfsFileTyping::IsWantedType(const QString &extension) const
{
    return !extension.isEmpty() && m_wanted.contains(CanonicalExtension(extension));
}

bool NtfsFileTyping::IsWantedFileName(const QString &name) const
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    return IsWantedType(name.mid(dot + 1));
}

bool NtfsFileTyping::Probe(const unsigned char *unit) const
{
    if (!unit || m_probe.IsEmpty())
        return false;
    m_probe.Match(unit, &m_matches);
    return !m_matches.empty();
}

bool NtfsFileTyping::CheckFileHeader(const unsigned char *unit, quint64 sector, quint64 index,
                                     const UnitWalker &walker, const NtfsVolume &volume, NtfsFind *find)
{
    if (!unit || !find || m_dispatch.IsEmpty())
        return false;
    std::vector<int> matches;
    m_dispatch.Match(unit, &matches);
    for (int i : matches) {
        const USERHEADER &h = m_dispatch.Record(i);
        *find = NtfsFind();
        if (h.IsUserDefined()) {
            find->Record.Size = SearchEnd(h, index, walker);
            find->Skip = true;
        } else if (!SizeBuiltIn(h, sector, volume, find)) {
            continue;
        }
        find->TypeName = ShortTypeName(h.TypeName);
        find->Header = h;
        return true;
    }
    return false;
}

bool NtfsFileTyping::SizeBuiltIn(const USERHEADER &h, quint64 sector, const NtfsVolume &volume,
                                 NtfsFind *find) const
{
    if (!m_recognise)
        return false;
    ParserContext ctx;
    ctx.startSector = sector;
    ctx.sectorSize = volume.SectorBytes();
    ctx.readSectors = volume.Reader();
    ctx.abortRequested = m_aborted;
    ctx.infoText = &find->MetadataText;
    char skip = 0;
    const ParseOutcome outcome = m_recognise(h.TypeId, ctx, &find->Record, &skip, 0);
    find->Skip = skip != 0;
    return outcome == ParseOutcome::Accepted;
}

// The size of a user-defined find: whole units until the next known
// signature, at most the type's maximum size (stored in KB), and never past
// the units the walker offers.
quint64 NtfsFileTyping::SearchEnd(const USERHEADER &h, quint64 index, const UnitWalker &walker) const
{
    const quint64 maximum = quint64(h.MaxSizeKb) * 1024;
    quint64 size = walker.UnitBytes;
    if (!walker.Next || walker.UnitBytes == 0)
        return size;
    std::vector<unsigned char> sector(qMax<size_t>(512, walker.UnitBytes), 0);
    quint64 at = index;
    while (size < maximum) {
        if (m_aborted && m_aborted())
            break;
        std::fill(sector.begin(), sector.end(), 0);
        if (!walker.Next(&at, sector.data()) || Probe(sector.data()))
            break;
        size += walker.UnitBytes;
    }
    return size;
}
