#include "fs/fat/FatDirEntryParser.h"

#include "formats/tagNTDIR.h"
#include "fs/common/TypeSignatureProbe.h"

#include <cstring>
#include <vector>

namespace {

constexpr quint8 AttrLongName = 0x0F;
constexpr quint8 AttrVolumeLabel = 0x08;
constexpr quint8 AttrFolder = 0x10;
constexpr quint8 AttrArchive = 0x20;
constexpr quint8 Deleted = 0xE5;
constexpr int MaxLongNameEntries = 20;
constexpr int LongNameUnits = 13;
constexpr int MaxProbes = 15;

// Short names are stored in the DOS code page of the system that wrote them.
// They are read in code page 850 (multilingual Latin 1): the one of Western
// European systems, and the default of mtools; it holds the accented
// capitals that short names are made of. Bytes below 0x80 are ASCII.
const char16_t CodePage850[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

QChar OemChar(unsigned char byte)
{
    return byte < 0x80 ? QChar(byte) : QChar(CodePage850[byte - 0x80]);
}

quint16 U16(const unsigned char *p)
{
    return quint16(p[0] | (p[1] << 8));
}

quint32 U32(const unsigned char *p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

// The signature a deleted file's first sector must carry, by extension group.
enum class Group { None, Ole, Zip, Pdf, IsoMedia, Mpeg, Avi, Jpeg, ZipAny, Mp3 };

Group GroupOf(const QString &extension)
{
    const QString e = extension.toLower();
    struct Row { const char *ext; Group group; };
    static const Row rows[] = {
        {"doc", Group::Ole},  {"xls", Group::Ole},     {"ppt", Group::Ole},      {"docx", Group::Zip},
        {"xlsx", Group::Zip}, {"pptx", Group::Zip},    {"pdf", Group::Pdf},      {"mp4", Group::IsoMedia},
        {"mpg", Group::Mpeg}, {"mov", Group::IsoMedia}, {"avi", Group::Avi},     {"jpg", Group::Jpeg},
        {"jpeg", Group::Jpeg}, {"zip", Group::ZipAny}, {"mp3", Group::Mp3},
    };
    for (const Row &r : rows)
        if (e == QLatin1String(r.ext))
            return r.group;
    return Group::None;
}

bool Matches(Group g, const unsigned char *s)
{
    static const char *const boxes[] = {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot", "pict",
                                        "uuid", "meta", "meco", "junk", "moof", "mfra", "pdin"};
    switch (g) {
    case Group::Ole: return std::memcmp(s, "\xD0\xCF\x11\xE0", 4) == 0;
    case Group::Zip: return std::memcmp(s, "PK\x03\x04", 4) == 0;
    case Group::Pdf: return std::memcmp(s, "%PDF-1.", 7) == 0;
    case Group::IsoMedia:
        for (const char *box : boxes)
            if (std::memcmp(s + 4, box, 4) == 0)
                return true;
        return false;
    case Group::Avi: return std::memcmp(s, "RIFF", 4) == 0;
    case Group::Jpeg: return s[0] == 0xFF && s[1] == 0xD8;
    case Group::ZipAny: return s[0] == 'P' && s[1] == 'K';
    case Group::Mp3:
        return std::memcmp(s, "\x00\x00\x01\xBA", 4) == 0 || std::memcmp(s, "ID3", 3) == 0
            || (s[0] == 0xFF && (s[1] == 0xE3 || s[1] == 0xFA || s[1] == 0xFB));
    default: return false;
    }
}

} // namespace

FatDirEntryParser::FatDirEntryParser(FatEntryContext context) : m_ctx(std::move(context))
{
}

quint32 FatDirEntryParser::FirstCluster(const unsigned char *entry, FatKind kind)
{
    const quint32 high = kind == FatKind::Fat32 ? U16(entry + 20) : 0;
    return (high << 16) | U16(entry + 26);
}

quint8 FatDirEntryParser::ShortNameChecksum(const unsigned char *entry)
{
    quint8 sum = 0;
    for (int i = 0; i < 11; ++i)
        sum = quint8(((sum & 1) << 7) + (sum >> 1) + entry[i]);
    return sum;
}

bool FatDirEntryParser::LooksLikeFolder(quint32 cluster) const
{
    std::vector<unsigned char> sector(qMax<quint32>(m_ctx.BytesPerSector, 64));
    if (!m_ctx.ReadFirstSector || !m_ctx.ReadFirstSector(cluster, sector.data()))
        return false;
    return sector[0] == '.' && sector[32] == '.';
}

bool FatDirEntryParser::PastCopyEnd(quint64 cluster) const
{
    return cluster >= m_ctx.ClusterCount && cluster < m_ctx.FileSystemClusterEnd;
}

int FatDirEntryParser::CheckDirEntry(const unsigned char *e, quint64 limit, quint32 *probed,
                                     bool liveDirectory) const
{
    if (probed)
        *probed = 0;
    const quint8 attr = e[11];
    if (attr == AttrLongName)
        return Skip;
    if (attr >= 0x40)
        return Reject;
    const quint32 cluster = FirstCluster(e, m_ctx.Kind);
    // A live folder of a live directory whose listing lies past the end of
    // a copy shorter than its file system: nothing there can be read to
    // test it by.
    const bool folderPastCopy = liveDirectory && e[0] != Deleted && (attr & AttrFolder)
                                && !(attr & AttrVolumeLabel) && PastCopyEnd(cluster);
    if (cluster > limit && !folderPastCopy)
        return Reject;
    const bool sizeMayBeDamaged = liveDirectory && e[0] != Deleted;
    if (U32(e + 28) / m_ctx.BytesPerSector > m_ctx.DataSectors && !sizeMayBeDamaged)
        return Reject;
    // A 0 byte in the name (mtools pads some names it shortens with them), a
    // date that is no date, or an entry with neither the label, folder nor
    // archive bit, is a reason to doubt that this is directory data at all;
    // in a live directory a live entry so marked is left to its caller.
    bool zeroInName = false;
    for (int i = 0; i < 11; ++i)
        zeroInName = zeroInName || e[i] == 0;
    const quint16 date = U16(e + 24);
    const quint32 month = (date >> 5) & 0x0F;
    const bool doubtful = zeroInName || date == 0 || (date & 0x1F) == 0 || month < 1 || month > 12
                          || attr < AttrVolumeLabel;
    if (doubtful && !(liveDirectory && e[0] != Deleted))
        return Reject;
    if (attr & AttrArchive) {
        for (int i = 0; i < 8; ++i)
            if (std::strchr("\\/:*?\"<>|", e[i]) && e[i] != 0)
                return Reject;
    } else if (attr & AttrFolder) {
        if (!folderPastCopy && !LooksLikeFolder(cluster)) {
            // A live folder of a live directory is placed by its entry: its
            // dot entries, damaged or unreadable, are a reason to doubt it
            // (the walk asks the FAT), never to drop it and all below it.
            if (liveDirectory && e[0] != Deleted && cluster >= 2 && !(attr & AttrVolumeLabel))
                return Doubt;
            if (m_ctx.Kind != FatKind::Fat32 || e[0] != Deleted)
                return Reject;
            quint32 candidate = cluster;
            for (int k = 0; k < MaxProbes; ++k) {
                const quint32 byte = ((candidate >> 16) + 1) & 0xFF;
                candidate = (candidate & 0xFF00FFFF) | (byte << 16);
                if (candidate >= limit || (m_ctx.Aborted && m_ctx.Aborted()))
                    break;
                if (LooksLikeFolder(candidate)) {
                    if (probed)
                        *probed = candidate;
                    break;
                }
            }
        }
    }
    // An empty file has no cluster: a live file entry with cluster 0 and
    // size 0 is one, and is taken.
    const bool emptyFile = liveDirectory && e[0] != Deleted && !(attr & (AttrFolder | AttrVolumeLabel))
                           && cluster == 0 && U32(e + 28) == 0;
    if (((cluster < 2 && U16(e + 20) == 0) && !emptyFile) || (attr & AttrVolumeLabel))
        return doubtful ? Reject : Skip;
    return doubtful ? Doubt : Accept;
}

QString FatDirEntryParser::ShortName(const unsigned char *e)
{
    const quint8 caseBits = e[12];
    auto part = [](const unsigned char *p, int n, bool lower) {
        QString s;
        for (int i = 0; i < n && p[i] != ' '; ++i)
            s += OemChar(p[i]);
        return lower ? s.toLower() : s;
    };
    QString base = part(e, 8, caseBits & 0x08);
    const QString ext = part(e + 8, 3, caseBits & 0x10);
    if (!base.isEmpty()) {
        if (e[0] == Deleted)
            base[0] = QLatin1Char('X');
        else if (e[0] == 0x05) // a name whose first byte is 0xE5
            base[0] = (caseBits & 0x08) ? OemChar(0xE5).toLower() : OemChar(0xE5);
    }
    QString name = ext.isEmpty() ? base : base + QLatin1Char('.') + ext;
    if (base.isEmpty())
        name.clear();
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return name;
}

// Collects the long-name entries before the entry, nearest first, then from
// the end of the directory's data before this (at most two sectors' worth,
// which holds the 20 entries a long name has at most).
bool FatDirEntryParser::LongName(QByteArrayView data, quint32 offset, QByteArrayView previous,
                                 const unsigned char *entry, QString *name, bool *tooLong) const
{
    *tooLong = false;
    const bool deleted = entry[0] == Deleted;
    const quint8 sum = ShortNameChecksum(entry);
    std::vector<char16_t> units;
    int found = 0;
    int checksum = -1;
    auto take = [&](const unsigned char *p) {
        if (p[11] != AttrLongName)
            return false;
        if ((!deleted && p[13] != sum) || (checksum >= 0 && p[13] != checksum))
            return false;
        checksum = p[13];
        if (++found > MaxLongNameEntries) {
            *tooLong = true;
            return false;
        }
        static const int at[LongNameUnits] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
        for (int k : at)
            units.push_back(char16_t(U16(p + k)));
        return true;
    };
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.data());
    qint64 at = qint64(offset) - 32;
    bool going = true;
    for (; at >= 0 && going; at -= 32)
        going = take(bytes + at);
    if (going && !previous.isEmpty()) {
        const auto *prev = reinterpret_cast<const unsigned char *>(previous.data());
        const qint64 stop = qMax<qint64>(0, previous.size() - 2 * qint64(m_ctx.BytesPerSector));
        for (qint64 p = (previous.size() / 32) * 32 - 32; p >= stop && going; p -= 32)
            going = take(prev + p);
    }
    if (*tooLong || found == 0)
        return false;
    size_t n = 0;
    while (n < units.size() && units[n] != 0 && units[n] != 0xFFFF)
        ++n;
    *name = QString::fromUtf16(units.data(), qsizetype(n));
    return true;
}

bool FatDirEntryParser::ParseDirEntry(QByteArrayView data, quint32 offset, tagNTDIR *record, QString *name,
                                      QByteArrayView previous, quint32 dirCluster, qint64 *nextId) const
{
    if (qint64(offset) + 32 > data.size())
        return false;
    const auto *e = reinterpret_cast<const unsigned char *>(data.data()) + offset;
    if (e[0] == 0 || e[0] == '.')
        return false;
    const quint8 attr = e[11];
    record->Flags = attr;
    if (attr == AttrLongName || (attr & AttrVolumeLabel))
        return false;
    const quint32 cluster = FirstCluster(e, m_ctx.Kind);
    const bool deleted = e[0] == Deleted || record->Deleted;
    // A live empty file holds no cluster: its entry gives cluster 0.
    const bool emptyFile = !deleted && !(attr & AttrFolder) && cluster == 0 && U32(e + 28) == 0;
    const bool folderPastCopy = !deleted && (attr & AttrFolder) && PastCopyEnd(cluster);
    const bool fileAtCopyEnd = !(attr & AttrFolder) && cluster >= 2 && cluster == m_ctx.EndCluster;
    if ((cluster < 2 && !emptyFile) || (cluster >= m_ctx.ClusterCount && !folderPastCopy && !fileAtCopyEnd))
        return false;
    record->Location = cluster;
    const quint16 mtime = U16(e + 22), mdate = U16(e + 24);
    record->ModifiedTime = mtime;
    record->ModifiedDate = mdate;
    record->CreatedTime = m_ctx.Kind == FatKind::Fat32 ? U16(e + 14) : mtime;
    record->CreatedDate = m_ctx.Kind == FatKind::Fat32 ? U16(e + 16) : mdate;
    // A live entry whose size is past the data area is kept: the walk cuts
    // it to what the volume holds. A deleted one is not taken.
    record->Size = U32(e + 28);
    if (deleted && record->Size > m_ctx.DataSectors * m_ctx.BytesPerSector)
        return false;
    if (attr & AttrFolder)
        record->Size = 0;

    bool tooLong = false;
    const bool hasLong = LongName(data, offset, previous, e, name, &tooLong);
    if (tooLong)
        return false;
    if (!hasLong || name->isEmpty())
        *name = ShortName(e);
    if (name->isEmpty())
        return false;
    record->Id = (*nextId)++;

    if (e[0] != Deleted && !record->Deleted)
        return true;
    record->Deleted = 1;
    ProbeDeleted(record, e, *name, dirCluster);
    return true;
}

// Candidates for a deleted entry's first cluster: its own, its low half with
// the directory's high half, then its low half with bits 16-23 set to 1..13
// and bits 24-31 from byte 21. The first whose data fits is taken.
bool FatDirEntryParser::ProbeDeleted(tagNTDIR *record, const unsigned char *e, const QString &name,
                                     quint32 dirCluster) const
{
    Group group = Group::None;
    QString extension;
    if (record->Flags & AttrFolder) {
        record->Flags = AttrFolder;
    } else {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        extension = dot >= 0 ? name.mid(dot + 1) : name;
        group = GroupOf(extension);
        if (group == Group::None && !(m_ctx.Signatures && m_ctx.Signatures->Knows(extension)))
            return false;
        record->Flags = AttrArchive;
    }
    auto fitsType = [&](const unsigned char *sector) {
        return group != Group::None ? Matches(group, sector) : m_ctx.Signatures->Fits(extension, sector);
    };
    const quint32 own = quint32(record->Location);
    const quint32 low = U16(e + 26);
    // A whole signature unit, also where sectors are smaller.
    std::vector<unsigned char> sector(qMax<quint32>(m_ctx.BytesPerSector, 512));
    for (int k = 0; k < MaxProbes; ++k) {
        if (m_ctx.Aborted && m_ctx.Aborted())
            return false;
        quint32 candidate = own;
        if (k == 1)
            candidate = dirCluster ? ((dirCluster & 0xFFFF0000) | low) : own;
        else if (k >= 2)
            candidate = low | (quint32(k - 1) << 16) | (quint32(e[21]) << 24);
        if (candidate >= m_ctx.ClusterCount || candidate < 2) {
            if (k >= 2)
                return false;
            continue;
        }
        if (!m_ctx.ReadFirstSector || !m_ctx.ReadFirstSector(candidate, sector.data()))
            continue;
        const bool fits = (record->Flags & AttrFolder)
            ? sector[0] == '.' && sector[32] == '.' && sector[33] == '.'
            : fitsType(sector.data());
        if (fits) {
            record->Location = candidate;
            return true;
        }
    }
    return false;
}
