/*
 * Tells wanted files by name or by content. The constructor turns the enabled header records into
 * a set of type names for the name tests and a signature index for Probe, and hands the records to
 * the sweep engine. BeginSweep gives that engine a reader confined to one volume; CheckFileHeader
 * then runs it on a unit, opening a sweep first if none is open, and lends it SearchEnd, which
 * sizes a find by stepping on until Probe matches.
 */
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
    : m_aborted(env.Aborted), m_engine(env.Headers, env.Recognise, env.HasRecogniser, env.Aborted)
{
    // Names are stored in the form CanonicalExtension gives, so IsWantedType needs one plain set
    // lookup.
    for (const USERHEADER &h : env.Headers)
        if (h.Enabled)
            m_wanted.insert(ShortTypeName(h.TypeName).toUpper());
    m_probe = SignatureIndex(env.Headers);
}

void NtfsFileTyping::BeginSweep(const NtfsVolume &volume, const QString &devicePath)
{
    const quint64 start = volume.StartSector();
    const quint64 end = start + volume.SectorCount();
    const quint32 ss = volume.SectorBytes();
    // Reads inside the volume only, unreadable sectors as zeros (told to
    // unread as device bytes).
    const SignatureSweepEngine::BlockReadFn blockRead = [volume, start, end, ss](quint64 sector, void *buffer,
                                                                                 quint32 count,
                                                                                 const NtfsVolume::UnreadFn &unread) {
        if (sector < start || sector >= end || ss == 0)
            return 0;
        // With three 512-byte sectors left, a request for 4096 bytes is cut to 1536.
        const quint32 bytes = quint32(qMin<quint64>(count, (end - sector) * ss));
        const quint64 origin = start * ss;
        // The volume counts bytes from its own start, the engine's callback from the device's, so
        // origin is added back.
        const NtfsVolume::ReadResult r = volume.ReadRobust(
            (sector - start) * ss, buffer, bytes,
            unread ? NtfsVolume::UnreadFn([&unread, origin](quint64 at, quint64 n) { unread(origin + at, n); })
                   : NtfsVolume::UnreadFn());
        // -1 is kept for a failed read that gave nothing; a partly failed one counts at full
        // length, its unreadable sectors being zeros.
        return r.Failed && r.Bytes == 0 ? -1 : int(bytes);
    };
    const SectorReadFn read = [blockRead](quint64 sector, void *buffer, quint32 count) {
        return blockRead(sector, buffer, count, {});
    };
    if (volume.IsOpen())
        m_engine.Open(devicePath, ss, start, end, read, blockRead);
    else
        m_engine.Open(devicePath, ss, start, end, SectorReadFn());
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
    const QStringView extension = QStringView(name).mid(dot + 1);
    if (m_hasLast && extension == m_lastExtension)
        return m_lastWanted;
    m_lastExtension = extension.toString();
    m_lastWanted = IsWantedType(m_lastExtension);
    m_hasLast = true;
    return m_lastWanted;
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
    if (!unit || !find || m_engine.IsEmpty())
        return false;
    if (!m_engine.IsOpen() && volume.IsOpen())
        BeginSweep(volume, QString());
    const SignatureSweepEngine::GrowFn grow = [this, index, &walker](const USERHEADER &h, quint64) {
        return SearchEnd(h, index, walker);
    };
    return m_engine.Check(unit, sector, grow, find);
}

// The size of a user-defined find: whole units until the next known
// signature, at most the type's maximum size (stored in KB), and never past
// the units the walker offers.
quint64 NtfsFileTyping::SearchEnd(const USERHEADER &h, quint64 index, const UnitWalker &walker) const
{
    const quint64 maximum = quint64(h.MaxSizeKb) * 1024;
    // The unit that matched counts from the start, so the result is one unit even when the search
    // cannot step.
    quint64 size = walker.UnitBytes;
    if (!walker.Next || walker.UnitBytes == 0)
        return size;
    std::vector<unsigned char> sector(qMax<size_t>(512, walker.UnitBytes), 0);
    quint64 at = index;
    while (size < maximum) {
        if (m_aborted && m_aborted())
            break;
        // Cleared before each step so that Probe cannot match bytes left from the unit before.
        std::fill(sector.begin(), sector.end(), 0);
        // The unit that ends the search is not counted: a hit at unit 10 with the next signature
        // at unit 13 gives three units.
        if (!walker.Next(&at, sector.data()) || Probe(sector.data()))
            break;
        size += walker.UnitBytes;
    }
    return size;
}
