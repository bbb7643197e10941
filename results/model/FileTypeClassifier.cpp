/*
 * Turns the text after a file name's last dot into a type id, a list group or a yes/no answer.
 * AsciiExtension handles short ASCII extensions in a stack buffer, and what it declines goes
 * through Extension() and QString compares; IsPhotoTypeName uses only the second way.
 * GetFileTypeId adds to the shared extraTypes hash: an extension outside KnownTypes gets the next
 * lower id there, and GetExtensionName searches the same hash to turn that id back into text.
 * RestartIssuedIds lines the counter up with ids the hash already holds, so it must run before new
 * ids are issued over a filled hash.
 */
#include "results/model/FileTypeClassifier.h"

#include "results/model/EntryIds.h"

#include <QCoreApplication>

#include <cstring>

namespace {

enum Group { Photo, Audio, Video, NoGroup };

// One row of the built-in table. Both FindKnown overloads scan the rows in order and stop at the
// first match.
struct KnownType
{
    // Must be upper-case ASCII: names are upper-cased before an exact compare, so a lower-case row
    // would never match.
    const char *extension;
    qint64 id;
    // NoGroup leaves the choice of list group to the later steps of GetFileGroupId.
    Group group;
};

// Row ids are offsets from this base. B + 94 equals NoExtensionType and has no row; a row using it
// would give its own extension as the display name of files without one.
constexpr qint64 B = EntryIds::FirstBuiltInType;

// The built-in types with the extensions that map to them. Types with two
// extensions are listed twice; the first row of a type gives its display name.
const KnownType KnownTypes[] = {
    {"NEF", B + 0, Photo},    {"CRW", B + 1, Photo},   {"CR2", B + 2, Photo},   {"ORF", B + 3, Photo},
    {"SR2", B + 4, Photo},    {"K25", B + 5, Photo},   {"KDC", B + 6, Photo},   {"DCR", B + 7, Photo},
    {"RAF", B + 8, Photo},    {"MRW", B + 9, Photo},   {"PEF", B + 10, Photo},  {"X3F", B + 11, Photo},
    {"JPEG", B + 12, Photo},  {"JPG", B + 12, Photo},  {"TIFF", B + 13, Photo}, {"TIF", B + 13, Photo},
    {"BMP", B + 14, Photo},   {"GIF", B + 15, Photo},  {"PNG", B + 16, Photo},  {"XCF", B + 17, Photo},
    {"PAT", B + 18, Photo},   {"PSD", B + 19, Photo},  {"EPS", B + 20, Photo},  {"INDD", B + 21, Photo},
    {"ARW", B + 22, Photo},   {"DNG", B + 23, Photo},  {"ERF", B + 24, Photo},  {"FH3", B + 25, Photo},
    {"FH5", B + 26, Photo},   {"FH7", B + 27, Photo},  {"FH8", B + 28, Photo},  {"FH9", B + 29, Photo},
    {"FH11", B + 30, Photo},  {"MCD", B + 31, Photo},  {"VWX", B + 32, Photo},  {"PSP", B + 95, Photo},
    {"PCT", B + 96, Photo},   {"RAW", B + 97, Photo},  {"MOS", B + 98, Photo},  {"SRF", B + 99, Photo},
    {"TGA", B + 112, Photo},  {"MEF", B + 113, Photo}, {"JP2", B + 114, Photo}, {"PGM", B + 115, Photo},
    {"DJVU", B + 116, Photo}, {"NRW", EntryIds::SingleType, Photo},
    {"WAV", B + 33, Audio},   {"MP3", B + 34, Audio},  {"AIFF", B + 35, Audio}, {"AIF", B + 35, Audio},
    {"RPS", B + 36, Audio},   {"MIDI", B + 37, Audio}, {"MID", B + 37, Audio},  {"M4A", B + 38, Audio},
    {"AU", B + 39, Audio},    {"OGG", B + 40, Audio},  {"WMA", B + 41, Audio},  {"RFL", B + 42, Audio},
    {"RNS", B + 43, Audio},   {"ACC", B + 47, Audio},  {"RA", B + 100, Audio},  {"RM", B + 101, Audio},
    {"NRA", B + 117, Audio},  {"SND", B + 118, Audio}, {"ACD", B + 119, Audio}, {"W64", B + 119, Audio},
    {"AT3", B + 120, Audio},  {"AMR", B + 121, Audio}, {"CAF", B + 122, Audio}, {"DSS", B + 123, Audio},
    {"3GP", B + 45, Video},   {"AVI", B + 48, Video},  {"MP4", B + 50, Video},  {"MOV", B + 51, Video},
    {"MXF", B + 52, Video},   {"WMV", B + 102, Video}, {"M4V", B + 103, Video}, {"MKV", B + 104, Video},
    {"MTS", B + 105, Video},  {"DIVX", B + 106, Video}, {"OGM", B + 107, Video}, {"MOI", B + 108, Video},
    {"VOB", B + 109, Video},  {"MPEG", B + 111, Video}, {"MPG", B + 111, Video}, {"M4B", B + 124, Video},
    {"SVI", B + 125, Video},  {"3G2", B + 126, Video}, {"DV", B + 127, Video},  {"AJP", B + 128, Video},
    {"VID", B + 129, Video},  {"TOD", B + 130, Video}, {"F4V", B + 131, Video}, {"MQV", B + 132, Video},
    {"DOC", B + 53, NoGroup}, {"PPT", B + 54, NoGroup}, {"XLS", B + 55, NoGroup}, {"CWK", B + 56, NoGroup},
    {"PDF", B + 57, NoGroup}, {"QBB", B + 58, NoGroup}, {"QXD", B + 59, NoGroup}, {"QXP", B + 60, NoGroup},
    {"QBW", B + 61, NoGroup}, {"PS", B + 62, NoGroup}, {"RTF", B + 64, NoGroup}, {"TXT", B + 64, NoGroup},
    {"ZIP", B + 65, NoGroup}, {"SIT", B + 66, NoGroup}, {"SITX", B + 67, NoGroup}, {"BZ2", B + 68, NoGroup},
    {"RAR", B + 69, NoGroup}, {"HQX", B + 70, NoGroup},
};

// Extensions without a built-in type that still belong to a group.
struct ExtraGroup
{
    const char *extension;
    Group group;
};
// Consulted by GetFileGroupId only. GetFileTypeId still issues ids for these three, and
// IsPhotoTypeName says false for IFF.
const ExtraGroup ExtraGroups[] = {{"IFF", Photo}, {"M4R", Audio}, {"HDMOV", Video}};

const KnownType *FindKnown(const QString &extension)
{
    for (const KnownType &t : KnownTypes)
        if (extension == QLatin1String(t.extension))
            return &t;
    return nullptr;
}

qint64 ListGroupId(Group g)
{
    switch (g) {
    case Photo: return EntryIds::PhotoListGroup;
    case Audio: return EntryIds::AudioListGroup;
    case Video: return EntryIds::VideoListGroup;
    default: return 0;
    }
}

bool OneOf(const QString &extension, std::initializer_list<const char *> list)
{
    for (const char *e : list)
        if (extension == QLatin1String(e))
            return true;
    return false;
}

// The extension of a name in upper case, when it is a few ASCII characters
// (nearly every name): the same text Extension() gives, without building a
// string. Names it does not take go the general way.
struct ShortExtension
{
    // Seven characters and the terminating NUL; longer extensions take the QString path.
    char text[8];
};

// Fills out with the upper-cased extension and returns true, or returns false when there is no
// dot, nothing after it, more than seven characters, or a NUL or non-ASCII character. For
// "photo.jpeg" the dot is at 5 and the size is 10, so n is 4 and the text becomes "JPEG". After
// false, out may be partly written and must not be read.
bool AsciiExtension(QStringView name, ShortExtension *out)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    const qsizetype n = name.size() - dot - 1;
    if (n <= 0 || n >= qsizetype(sizeof out->text))
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = name[dot + 1 + i].unicode();
        // A NUL would end the C string early, so "JPG" followed by NUL and more text would pass
        // for JPG in strcmp.
        if (c == 0 || c >= 0x80)
            return false;
        out->text[i] = c >= u'a' && c <= u'z' ? char(c - u'a' + 'A') : char(c);
    }
    out->text[n] = 0;
    return true;
}

const KnownType *FindKnown(const ShortExtension &extension)
{
    // Comparing the first characters rejects nearly all rows without a call to strcmp.
    for (const KnownType &t : KnownTypes)
        if (extension.text[0] == t.extension[0] && std::strcmp(extension.text, t.extension) == 0)
            return &t;
    return nullptr;
}

bool OneOf(const ShortExtension &extension, std::initializer_list<const char *> list)
{
    for (const char *e : list)
        if (extension.text[0] == e[0] && std::strcmp(extension.text, e) == 0)
            return true;
    return false;
}

// Tests the extension of name against list, as OneOf(Extension(name), list).
bool ExtensionOneOf(const QString &name, std::initializer_list<const char *> list)
{
    ShortExtension ext;
    if (AsciiExtension(name, &ext))
        return OneOf(ext, list);
    // Reached for names AsciiExtension declined. Without a dot Extension() gives a null string,
    // which equals no list entry, so the answer is false.
    return OneOf(FileTypeClassifier::Extension(name), list);
}

} // namespace

// Keeps references to the three containers, so they must outlive the classifier. The counter
// starts at the ceiling without looking at ids extraTypes may already hold; RestartIssuedIds does
// that.
FileTypeClassifier::FileTypeClassifier(QHash<QString, qint64> &extraTypes, const QList<quint32> &seenTypes,
                                       const QList<std::shared_ptr<USERHEADER>> &headers)
    : m_extraTypes(extraTypes), m_seenTypes(seenTypes), m_headers(headers),
      m_nextExtraTypeId(EntryIds::IssuedTypeCeiling)
{
}

// Sets the counter to the lowest id in use, or to the ceiling for an empty hash. With 2147470999
// and 2147470998 held it becomes 2147470998, and the next unknown extension gets 2147470997.
void FileTypeClassifier::RestartIssuedIds()
{
    qint64 next = EntryIds::IssuedTypeCeiling;
    // Zero means "no id" to GetFileTypeId; counting it here would pull the counter down to 0 and
    // make later ids negative.
    for (qint64 id : std::as_const(m_extraTypes))
        if (id != 0 && id < next)
            next = id;
    m_nextExtraTypeId = next;
}

QString FileTypeClassifier::Extension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QString();
    QString ext = name.mid(dot + 1).toUpper();
    // Keeps "name." apart from "name": callers test isNull() for a missing dot, so an empty text
    // after a dot must not be null.
    if (ext.isNull())
        ext = QLatin1String("");
    return ext;
}

// Tries the built-in table, then the ids already issued, then issues a new one. From a fresh
// counter "a.xyz" stores "XYZ" with 2147470999, and "b.XYZ" then finds the same id. Because it can
// write to the hash, even a lookup needs the caller's serialisation.
qint64 FileTypeClassifier::GetFileTypeId(const QString &name)
{
    ShortExtension fast;
    if (AsciiExtension(QStringView(name).trimmed(), &fast))
        if (const KnownType *t = FindKnown(fast))
            return t->id;
    const QString ext = Extension(name.trimmed());
    if (ext.isNull())
        return EntryIds::NoExtensionType;
    // Not a mere repeat of the fast lookup: toUpper() can turn a non-ASCII letter into an ASCII
    // one, as dotless i becomes I, so a declined extension may still match a row.
    if (const KnownType *t = FindKnown(ext))
        return t->id;
    const qint64 issued = m_extraTypes.value(ext, 0);
    if (issued != 0)
        return issued;
    // Decrement before use: the counter holds the last id issued, or the ceiling, which is itself
    // never handed out.
    m_nextExtraTypeId -= 1;
    m_extraTypes.insert(ext, m_nextExtraTypeId);
    return m_nextExtraTypeId;
}

// The first source that names a group wins: KnownTypes, ExtraGroups, then the headers in list
// order. What none of them places counts as photo, including table rows marked NoGroup: "a.doc"
// ends there unless a header says audio or video.
qint64 FileTypeClassifier::GetFileGroupId(const QString &name) const
{
    ShortExtension fast;
    if (AsciiExtension(QStringView(name).trimmed(), &fast)) {
        const KnownType *known = FindKnown(fast);
        if (known && known->group != NoGroup)
            return ListGroupId(known->group);
    }
    const QString ext = Extension(name.trimmed());
    if (ext.isNull())
        return 0;
    const KnownType *known = FindKnown(ext);
    if (known && known->group != NoGroup)
        return ListGroupId(known->group);
    for (const ExtraGroup &g : ExtraGroups)
        if (ext == QLatin1String(g.extension))
            return ListGroupId(g.group);
    for (const std::shared_ptr<USERHEADER> &h : m_headers) {
        if (!h || h->TypeName.compare(ext, Qt::CaseInsensitive) != 0)
            continue;
        switch (h->Group) {
        case HeaderGroup::Photo: return EntryIds::PhotoListGroup;
        case HeaderGroup::Audio: return EntryIds::AudioListGroup;
        case HeaderGroup::Video: return EntryIds::VideoListGroup;
        // This leaves only the switch; a later header with the same type name can still decide the
        // group.
        default: break;
        }
    }
    return EntryIds::PhotoListGroup;
}

QString FileTypeClassifier::GetExtensionName(qint64 typeId) const
{
    // Where two extensions share an id the first row wins: B + 12 gives "JPEG", not "JPG".
    for (const KnownType &t : KnownTypes)
        if (t.id == typeId)
            return QString::fromLatin1(t.extension);
    if (typeId == EntryIds::NoExtensionType)
        return QCoreApplication::translate("ScanResults", "NO EXTENSION FILES");
    // A search by value through the whole hash. The id issued for a name ending in a dot has an
    // empty key, so it is shown as "OTHER FILES".
    const QString ext = m_extraTypes.key(typeId);
    if (typeId == 0 || ext.isEmpty())
        return QCoreApplication::translate("ScanResults", "OTHER FILES");
    return ext;
}

qint64 FileTypeClassifier::GetScanPreviewGroup(const QString &name)
{
    return ExtensionOneOf(name, {"BMP", "PNG", "JPEG", "JPG"}) ? EntryIds::PhotoListGroup : 0;
}

bool FileTypeClassifier::IsPreviewPhotoType(const QString &name)
{
    return ExtensionOneOf(name, {"NEF", "CRW", "CR2", "ORF", "SR2", "SRF", "K25", "KDC", "DCR", "RAF", "MRW", "PEF",
                                   "X3F", "JPEG", "JPG", "TIFF", "TIF", "ARW", "DNG", "ERF", "NRW", "MOS", "RAW"});
}

bool FileTypeClassifier::IsCameraRawName(const QString &name)
{
    // Each of these also passes IsPreviewPhotoType. K25 and DCR pass there but not here.
    return ExtensionOneOf(name, {"NEF", "CRW", "CR2", "ORF", "SR2", "SRF", "RAF", "MRW", "PEF", "ARW", "DNG", "ERF",
                                   "NRW", "MOS", "RAW", "X3F", "KDC"});
}

bool FileTypeClassifier::IsPhotoTypeName(const QString &name)
{
    // Names are not trimmed here, unlike in GetFileTypeId: "a.jpg " with a trailing space yields
    // "JPG " and matches no row.
    const QString extension = Extension(name);
    if (extension.isNull())
        return false;
    for (const KnownType &t : KnownTypes)
        if (extension == QLatin1String(t.extension))
            return t.group == Photo;
    return false;
}

bool FileTypeClassifier::IsJpegFile(const QString &name)
{
    return ExtensionOneOf(name, {"JPEG", "JPG"});
}

bool FileTypeClassifier::IsSignatureTypeName(const QString &name)
{
    // Kept apart from KnownTypes: IFF, HDMOV, M4R, MP2 and RW2 pass here but have no row there, so
    // their type ids are issued ones.
    return ExtensionOneOf(
        name, {"3G2",  "3GP", "ACD",  "AIF", "AIFF", "AJP", "AMR", "ARW",  "AT3",  "AU",   "AVI",  "BMP",  "CAF",
               "CR2",  "CRW", "DCR",  "DIVX", "DJVU", "DNG", "DSS", "DV",   "EPS",  "ERF",  "F4V",  "GIF",  "HDMOV",
               "IFF",  "INDD", "JP2", "JPEG", "JPG", "K25", "KDC", "M4A",  "M4B",  "M4R",  "M4V",  "MEF",  "MID",
               "MIDI", "MKV", "MOI",  "MOS", "MOV",  "MP2", "MP3", "MP4",  "MPEG", "MPG",  "MQV",  "MRW",  "MTS",
               "MXF",  "NEF", "NRA",  "NRW", "OGG",  "OGM", "ORF", "PCT",  "PEF",  "PGM",  "PNG",  "PSD",  "PSP",
               "RA",   "RAF", "RM",   "RPS", "RW2",  "SND", "SR2", "SRF",  "SVI",  "TGA",  "TIF",  "TIFF", "TOD",
               "VID",  "VOB", "W64",  "WAV", "WMA",  "WMV", "X3F"});
}
