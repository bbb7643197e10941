#pragma once

#include "fs/common/SignatureSweepEngine.h"
#include "fs/ntfs/NtfsScanEnvironment.h"
#include "fs/ntfs/NtfsVolume.h"
#include "formats/tagNTDIR.h"
#include "scan/SignatureIndex.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <functional>
#include <vector>

// What a signature check found at one unit.
using NtfsFind = SignatureSweepEngine::Find;

// Decides whether something on the volume is wanted: a name by its
// extension, a unit by its signature (the recogniser of a built-in type sizes
// it; a user-defined type is sized by looking for the next known signature).
// Both use the enabled records of the scan's header list, in list order.
class NtfsFileTyping
{
public:
    // "JPEG, JPG" and the other four paired names as their first form; any
    // other name as it is.
    static QString ShortTypeName(const QString &typeName);
    // An extension as the type name it means, upper case ("jpg" -> "JPEG").
    static QString CanonicalExtension(const QString &extension);

    explicit NtfsFileTyping(const NtfsScanEnvironment &env);

    // The text after the name's last "." names the type of an enabled record.
    bool IsWantedFileName(const QString &name) const;
    bool IsWantedType(const QString &extension) const;
    bool HasSignatures() const { return !m_engine.IsEmpty(); }

    // How a user-defined type's end search steps through the units after a
    // hit: Next reads the first sector of the next unit the search may look
    // at (after *index; it updates *index) and is false when there is none.
    struct UnitWalker
    {
        quint32 UnitBytes = 0; // bytes of one unit (a sector or a cluster)
        std::function<bool(quint64 *index, unsigned char *sector)> Next;
    };

    // The sweeps' recognition runs on volume: one parser state for the
    // sweep, and no find reaches past the volume's end (see
    // SignatureSweepEngine). A check without an open sweep opens one on the
    // volume it is given.
    void BeginSweep(const NtfsVolume &volume, const QString &devicePath);
    void EndSweep() { m_engine.Close(); }
    SignatureSweepEngine &Engine() { return m_engine; }

    // True when a file of an enabled type starts at unit (its first sector,
    // at least 512 bytes), found at absolute device sector `sector` and unit
    // number `index`. volume serves the recognisers' reads.
    bool CheckFileHeader(const unsigned char *unit, quint64 sector, quint64 index, const UnitWalker &walker,
                         const NtfsVolume &volume, NtfsFind *find);
    // True when any enabled signature matches (no recogniser runs).
    bool Probe(const unsigned char *unit) const;
    // The signatures Probe compares: every record CheckFileHeader can accept
    // a unit by, and the records without a recogniser.
    const SignatureIndex &ProbeIndex() const { return m_probe; }

private:
    quint64 SearchEnd(const USERHEADER &h, quint64 index, const UnitWalker &walker) const;

    QSet<QString> m_wanted;
    SignatureIndex m_probe;     // every enabled record
    mutable std::vector<int> m_matches;
    // The last extension IsWantedFileName was asked about, and its answer
    // (a walk's names share a few extensions).
    mutable QString m_lastExtension;
    mutable bool m_lastWanted = false;
    mutable bool m_hasLast = false;
    std::function<bool()> m_aborted;
    SignatureSweepEngine m_engine;
};
