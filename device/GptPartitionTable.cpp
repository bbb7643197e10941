#include "device/GptPartitionTable.h"

#include "device/ByteCursor.h"
#include "device/FileSystemProbe.h"

#include <QtEndian>

#include <array>
#include <cstring>
#include <functional>

namespace {

constexpr int kEntrySize = 128;

// Type GUIDs as stored on disk.
const QByteArray kEfiSystem = QByteArray::fromHex("28732AC11FF8D211BA4B00A0C93EC93B");
const QByteArray kBasicData = QByteArray::fromHex("A2A0D0EBE5B93344");
const QByteArray kHfsPlus = QByteArray::fromHex("005346480000AA11");
const QByteArray kApfs = QByteArray::fromHex("EF57347C0000AA11");
const QByteArray kAppleBoot = QByteArray::fromHex("746F6F42");

bool TypeIs(const QByteArray &entry, const QByteArray &guidPrefix)
{
    return entry.startsWith(guidPrefix);
}

bool AllZero(const QByteArray &bytes)
{
    for (char b : bytes)
        if (b != 0)
            return false;
    return true;
}

bool FirstTwoZero(const QByteArray &entry, int offset)
{
    return entry.at(offset) == 0 && entry.at(offset + 1) == 0;
}

quint32 Crc32(const char *data, qsizetype size)
{
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < size; ++i)
        crc = table[(crc ^ quint8(data[i])) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

} // namespace

// One copy's header, as read from the disk.
struct GptPartitionTable::Header
{
    bool Present = false; // "EFI PART"
    bool Sound = false;   // its checksum holds, it names its own sector, its fields fit the disk
    quint64 Self = 0;
    quint64 Alternate = 0;
    quint64 FirstUsable = 0;
    quint64 LastUsable = 0;
    quint64 EntriesSector = 0; // where this copy's entries start
    quint32 Count = 0;
    quint32 EntrySize = 0;
    quint32 EntriesCrc = 0;
    bool Backup = false;

    // The header in `sector`, read from sector `at` of a disk of
    // `diskSectors` sectors (0: not known).
    static Header Parse(const QByteArray &sector, quint64 at, quint64 diskSectors, bool backup)
    {
        Header h;
        h.Backup = backup;
        if (!sector.startsWith("EFI PART"))
            return h;
        h.Present = true;
        ByteCursor c(sector);
        const quint32 size = c.U32LE(12);
        const quint32 crc = c.U32LE(16);
        h.Self = c.U64LE(24);
        h.Alternate = c.U64LE(32);
        h.FirstUsable = c.U64LE(40);
        h.LastUsable = c.U64LE(48);
        h.Count = c.U32LE(80);
        h.EntrySize = c.U32LE(84);
        h.EntriesCrc = c.U32LE(88);
        // Where the header places its entries; a primary whose checksum does
        // not hold is read from sector 2, where tools put them.
        const quint64 placed = c.U64LE(72);
        h.EntriesSector = backup ? placed : 2;
        if (size < 92 || size > quint32(sector.size()))
            return h;
        QByteArray body = sector.left(qsizetype(size));
        qToLittleEndian<quint32>(0, body.data() + 16);
        // A copy of a disk may stop short of the disk it was made from: the
        // primary's usable sectors may run past its end (the entries are cut
        // there); a backup's lie before it.
        h.Sound = Crc32(body.constData(), body.size()) == crc && h.Self == at && h.FirstUsable <= h.LastUsable
                  && (!backup || diskSectors == 0 || h.LastUsable < diskSectors);
        if (!h.Sound)
            return h;
        const quint64 s = sector.size();
        const quint64 sectors = (h.ArrayBytes() + s - 1) / s;
        const bool array = h.EntrySize == kEntrySize && h.Count <= MaxEntries;
        if (backup) {
            // A backup's entries lie between the usable sectors and itself.
            h.Sound = array && h.EntriesSector > h.LastUsable && h.EntriesSector + sectors <= h.Self;
        } else if (array && placed > h.Self && placed < h.FirstUsable && sectors <= h.FirstUsable - placed) {
            // A primary's lie between itself and the usable sectors: sector 2
            // as tools put them, or further on (sgdisk -j); elsewhere they
            // are looked for at sector 2, where their checksum tells.
            h.EntriesSector = placed;
        }
        return h;
    }

    // The bytes of the entries the header counts.
    quint64 ArrayBytes() const { return quint64(Count) * EntrySize; }
    // Whether another copy's header describes the same entries.
    bool Describes(const Header &other) const
    {
        return Count == other.Count && EntrySize == other.EntrySize && EntriesCrc == other.EntriesCrc;
    }
};

// The entries of one copy, read a chunk at a time as the walk reaches them;
// a chunk that cannot be read is read a sector at a time up to the first
// that fails, and from there from the spare copy (where there is one); a
// sector that reads in neither is zeros, which ends the table, and is noted.
// What lies past the device's end reads as zeros.
class GptPartitionTable::EntryReader
{
public:
    // spare: gives where the spare copy's entries start, false where there
    // is none; asked only when a sector fails.
    // unread: told of each sector whose read failed.
    EntryReader(const DiskSectorReader &reader, quint64 first, std::function<bool(quint64 *)> spare,
                std::function<void(quint64)> unread)
        : m_reader(reader), m_first(first), m_spare(std::move(spare)), m_unread(std::move(unread))
    {
    }

    // Entry `index`; false where it does not end inside the window.
    bool At(quint32 index, QByteArray *entry)
    {
        const quint32 s = m_reader.SectorSize();
        const quint64 offset = quint64(index) * kEntrySize;
        const quint64 windowSectors = WindowSectors - 2;
        if (offset + kEntrySize > windowSectors * s)
            return false;
        if (m_chunk.isEmpty() || offset < m_chunkStart || offset + kEntrySize > m_chunkStart + quint64(m_chunk.size())) {
            const quint64 sector = offset / s;
            const quint32 chunkSectors = qMax<quint32>(2, ChunkBytes / s); // two hold any entry across a sector end
            Load(sector, quint32(qMin<quint64>(chunkSectors, windowSectors - sector)));
        }
        *entry = m_chunk.mid(qsizetype(offset - m_chunkStart), kEntrySize);
        return entry->size() == kEntrySize;
    }

    // Whether a sector before byte `end` of the entries read in neither copy.
    bool LostBefore(quint64 end) const
    {
        return m_firstLost != ~quint64(0) && m_firstLost * m_reader.SectorSize() < end;
    }

private:
    void Load(quint64 sector, quint32 count)
    {
        const quint32 s = m_reader.SectorSize();
        m_chunkStart = sector * s;
        // A chunk that fails is not split into its sectors at once: they are
        // asked one at a time up to the first that fails, and the rest of the
        // chunk is then read from the spare copy in one request. A bad area
        // of the entries costs a failed read or two, not one a sector; only
        // where the spare fails too is each sector asked in both copies.
        if (m_reader.ReadOnce(m_first + sector, count, &m_chunk) >= 0
            || m_chunk.size() != qsizetype(quint64(count) * s))
            return;
        QByteArray one;
        bool spareTried = false;
        for (quint32 k = 0; k < count; ++k) {
            qint64 n = m_reader.Read(m_first + sector + k, 1, &one);
            if (n < 0)
                m_unread(m_first + sector + k);
            quint64 spareAt = 0;
            const bool spare = n < 0 && m_spare && m_spare(&spareAt);
            if (spare && !spareTried) {
                spareTried = true;
                QByteArray rest;
                if (m_reader.ReadOnce(spareAt + sector + k, count - k, &rest) == qint64(quint64(count - k) * s)) {
                    std::memcpy(m_chunk.data() + qsizetype(quint64(k) * s), rest.constData(), size_t(rest.size()));
                    return;
                }
            }
            if (spare) {
                n = m_reader.Read(spareAt + sector + k, 1, &one);
                if (n < 0)
                    m_unread(spareAt + sector + k);
            }
            if (n < 0) {
                m_firstLost = qMin(m_firstLost, sector + k);
                continue;
            }
            if (n == 0)
                break; // past the device's end
            std::memcpy(m_chunk.data() + qsizetype(quint64(k) * s), one.constData(), size_t(n));
        }
    }

    const DiskSectorReader &m_reader;
    quint64 m_first;
    std::function<bool(quint64 *)> m_spare;
    std::function<void(quint64)> m_unread;
    QByteArray m_chunk;
    quint64 m_chunkStart = 0; // byte offset of m_chunk in the entries
    quint64 m_firstLost = ~quint64(0); // entries sector that read in neither copy
};

GptPartitionTable::Header GptPartitionTable::ReadBackupHeader(const Header &primary) const
{
    const quint64 at = primary.Sound ? primary.Alternate : m_diskSectors != 0 ? m_diskSectors - 1 : 0;
    QByteArray sector;
    if (at < 2 || (m_diskSectors != 0 && at >= m_diskSectors))
        return Header();
    const qint64 n = m_reader.Read(at, 1, &sector);
    if (n < 0)
        NoteUnread(at);
    if (n != qint64(m_reader.SectorSize()))
        return Header();
    return Header::Parse(sector, at, m_diskSectors, true);
}

void GptPartitionTable::NoteUnread(quint64 sector) const
{
    // Both copies' windows and the backup header at most.
    if (!m_unread.contains(sector) && m_unread.size() < qsizetype(2 * WindowSectors))
        m_unread.append(sector);
}

GptPartitionTable::Result GptPartitionTable::Read(const QByteArray &head, QList<PARTITIONNODE> *nodes,
                                                  HeaderCheck check) const
{
    const quint32 s = m_reader.SectorSize();
    m_entriesLost = false;
    const Header primary = Header::Parse(head.mid(qsizetype(s), qsizetype(s)), 1, m_diskSectors, false);
    // The backup is read only where the primary copy falls short.
    Header backup;
    bool backupRead = false;
    auto loadBackup = [&] {
        if (!backupRead)
            backup = ReadBackupHeader(primary);
        backupRead = true;
        return &backup;
    };

    const Header *chosen = nullptr;
    if (primary.Sound)
        chosen = &primary;
    else if (loadBackup()->Sound)
        chosen = &backup;
    else if (primary.Present && check == HeaderCheck::Signature)
        chosen = &primary;
    if (!chosen)
        return Result::NotRecognised;

    // Entries sectors that fail in the primary copy are read from the
    // backup where its header describes the same entries.
    std::function<bool(quint64 *)> spare;
    if (chosen == &primary && primary.Sound) {
        spare = [&](quint64 *at) {
            const Header *b = loadBackup();
            *at = b->EntriesSector;
            return b->Sound && b->Describes(primary);
        };
    }

    QList<PARTITIONNODE> found;
    bool verified = false;
    bool lost = false;
    bool recognised = false;
    Result result = ReadCopy(*chosen, spare, &found, &verified, &lost, &recognised);
    if (chosen == &primary && primary.Sound && !verified && !lost) {
        // The primary's entries read whole but fail their checksum: the
        // backup's are taken where theirs holds.
        const Header *b = loadBackup();
        QList<PARTITIONNODE> fromBackup;
        bool backupVerified = false;
        bool backupLost = false;
        bool backupRecognised = false;
        if (b->Sound
            && ReadCopy(*b, nullptr, &fromBackup, &backupVerified, &backupLost, &backupRecognised) == Result::Read
            && backupVerified) {
            found = fromBackup;
            result = Result::Read;
            verified = true;
            lost = false;
            recognised = backupRecognised;
        }
    }
    if (result != Result::Read)
        return result;
    // A table whose header and entries pass their checksums is read whatever
    // its first entry (a Microsoft reserved, recovery, BIOS boot or Linux
    // partition, or one deleted); so is one whose entries could not all be
    // read, where the test below vouches for those that did. A table nothing
    // vouches for is taken only where its first entry is of a kind that
    // begins a table the walk reads (EFI system, basic data, HFS+).
    if (!verified && !(lost && chosen->Sound) && !recognised)
        return Result::NotRecognised;
    if ((lost || check == HeaderCheck::Checksum) && chosen->Sound) {
        // The entries' checksum cannot be tested, or no protective MBR says
        // the disk is still GUID partitioned (a stale backup header can
        // outlive its table at the end of a reformatted medium): the entries
        // that read must lie inside the header's usable sectors, and the
        // file system of at least one of them must fit it.
        bool fits = false;
        for (const PARTITIONNODE &node : found) {
            if (node.StartSector < chosen->FirstUsable || node.EndSector - 1 > chosen->LastUsable)
                return Result::NotRecognised;
            fits = fits
                   || (node.FileSystemSectors != 0 && !node.Unreadable
                       && node.FileSystemSectors <= qMax(node.EndSector, node.EntryEndSector) - node.StartSector);
        }
        if (!fits)
            return Result::NotRecognised;
    }
    nodes->append(found);
    m_entriesLost = lost;
    return Result::Read;
}

GptPartitionTable::Result GptPartitionTable::ReadCopy(const Header &header, std::function<bool(quint64 *)> spare,
                                                      QList<PARTITIONNODE> *nodes, bool *verified, bool *lost,
                                                      bool *firstRecognised) const
{
    const quint32 s = m_reader.SectorSize();
    EntryReader entries(m_reader, header.EntriesSector, std::move(spare), [this](quint64 at) { NoteUnread(at); });
    *verified = false;
    *lost = false;
    *firstRecognised = false;

    QByteArray first;
    if (!entries.At(0, &first))
        return Result::NotRecognised;
    // The entries' checksum, where the header holds one and the whole array
    // lies inside the window.
    const quint64 arrayBytes = header.ArrayBytes();
    const bool checkable = header.Sound && header.EntrySize == kEntrySize && header.Count > 0
                           && header.Count <= MaxEntries && arrayBytes <= quint64(WindowSectors - 2) * s;
    if (checkable) {
        QByteArray array;
        array.reserve(qsizetype(arrayBytes));
        QByteArray entry;
        for (quint32 i = 0; i < header.Count && entries.At(i, &entry); ++i)
            array += entry;
        *lost = entries.LostBefore(arrayBytes);
        *verified = !*lost && quint64(array.size()) == arrayBytes
                    && Crc32(array.constData(), array.size()) == header.EntriesCrc;
    }

    // An EFI system partition first is the firmware's own and is not
    // listed. Any other first entry is read from entry 0 on.
    const bool efiFirst = first.left(16) == kEfiSystem;
    const quint32 from = efiFirst ? 1 : 0;
    *firstRecognised = efiFirst || TypeIs(first, kBasicData) || TypeIs(first, kHfsPlus);
    // A header whose checksum holds vouches for its entry count: the table
    // is walked to that count, and an empty entry (a partition deleted in
    // place, the first one too) is passed over. Without it, the first empty
    // entry ends the table, and an EFI walk passes over an entry whose type
    // alone is cleared.
    const bool counted = header.Sound && header.EntrySize == kEntrySize && header.Count > 0
                         && header.Count <= MaxEntries;
    const quint32 limit = counted ? header.Count : MaxEntries;

    quint32 index = from;
    QByteArray entry;
    for (; index < limit; ++index) {
        if (!entries.At(index, &entry))
            break;
        if (counted) {
            if (AllZero(entry.left(16)))
                continue;
        } else if (efiFirst && AllZero(entry.left(16))) {
            if (FirstTwoZero(entry, 16))
                break;
            continue;
        } else if (FirstTwoZero(entry, 0)) {
            break;
        }
        AddEntry(entry, nodes);
    }
    if (!checkable)
        *lost = entries.LostBefore(quint64(index + 1) * kEntrySize);
    return Result::Read;
}

bool GptPartitionTable::AddEntry(const QByteArray &entry, QList<PARTITIONNODE> *nodes) const
{
    using Kind = VolumeProbe::Kind;
    ByteCursor c(entry);
    const QString name = c.Utf16LE(56, 64);
    const bool disk = m_flavor == Flavor::Disk;
    if (disk && (name.toLatin1().startsWith("Booter") || TypeIs(entry, kAppleBoot) || TypeIs(entry, kApfs)))
        return false;
    const quint64 first = c.U64LE(32);
    const quint64 last = c.U64LE(40);
    if (last < first || last == ~quint64(0))
        return false; // a damaged entry: no extent to describe (its end would not fit)
    PARTITIONNODE node;
    node.StartSector = first;
    node.EndSector = last + 1;
    if (m_diskSectors != 0) {
        if (first >= m_diskSectors)
            return false; // nothing of it lies on the disk
        if (node.EndSector > m_diskSectors)
            node.EntryEndSector = node.EndSector;
        node.EndSector = qMin(node.EndSector, m_diskSectors);
    }
    node.Name = name;
    node.PartitionScheme = 2;
    if (TypeIs(entry, kApfs)) {
        node.FsClass = 5;
        nodes->append(node);
        return true;
    }
    // The partition's own sectors decide; the type only where they read as
    // two file systems, or as none.
    const Kind hint = TypeIs(entry, kHfsPlus) ? Kind::Hfs : TypeIs(entry, kBasicData) ? Kind::Fat : Kind::None;
    SetFileSystemOf(hint, &node);
    nodes->append(node);
    return true;
}

void GptPartitionTable::SetFileSystemOf(VolumeProbe::Kind hint, PARTITIONNODE *node) const
{
    using Kind = VolumeProbe::Kind;
    const FileSystemProbe probe(m_reader);
    const quint64 first = node->StartSector;
    const quint64 sectors = node->EndSector - first;
    const VolumeProbe volume = probe.ProbeVolume(first, sectors, m_diskSectors, hint);
    node->FileSystemSectors = volume.FileSystemSectors;
    switch (volume.FileSystem) {
    case Kind::Fat:
        node->FsClass = 2;
        node->PartitionTypeCode = volume.FatKindCode;
        return;
    case Kind::ExFat:
        node->FsClass = 3;
        return;
    case Kind::Ntfs:
        node->FsClass = 4;
        return;
    case Kind::Hfs:
        node->FsClass = volume.Hfsx ? 1 : 0;
        return;
    case Kind::None:
        break;
    }
    if (hint == Kind::None && volume.Traces != Kind::None) {
        node->FsClass = volume.Traces == Kind::Fat ? 2 : volume.Traces == Kind::ExFat ? 3 : 4;
        node->Unreadable = true;
    } else if (hint == Kind::None || (volume.Traces == Kind::None && probe.IsBlank(first, sectors))) {
        // A partition of a kind this program does not read (a Microsoft
        // reserved, BIOS boot or Linux partition), or one never formatted:
        // no file system is named, and none is said damaged.
        node->FileSystemUnknown = true;
    } else if (hint == Kind::Hfs) {
        node->FsClass = probe.IsHfsxVolume(first) ? 1 : 0;
    } else {
        // A data partition whose boot sector names nothing: the reader the
        // type names looks at it, and says why it cannot read it.
        node->FsClass = 2;
        const WindowsBootProbe boot = probe.ProbeWindowsBootSector(first, true);
        if (boot.FileSystem == WindowsBootProbe::Kind::ExFat)
            node->FsClass = 3;
        else if (boot.FileSystem == WindowsBootProbe::Kind::Ntfs)
            node->FsClass = 4;
        else
            node->PartitionTypeCode = FileSystemProbe::ProbeFatKindText(boot.BootSector);
    }
}
