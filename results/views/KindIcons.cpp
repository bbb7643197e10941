/*
 * Sorts names into audio or video and finds an icon for each entry. GetKindIcon settles names
 * without a full stop, folders and deleted files from fixed pictures, and looks up the rest in a
 * cache keyed by extension. On a miss the icon comes from the MIME type and the theme, with the
 * fixed pictures as the last resort. Both caches are static and without a lock, so the calls
 * belong on one thread.
 */
#include "results/views/KindIcons.h"

#include "results/views/ViewResources.h"

#include <QMimeDatabase>

#include <cstring>
#include <iterator>

namespace {

constexpr quint8 FolderFlag = 0x10;
constexpr quint8 FileFlag = 0x20;
constexpr quint8 TrackFlags = 0x40 | 0x80;
constexpr int MaxExtensionChars = 16;

// IsAudioOrVideoName relies on the form of these keys: upper case, a full stop only at the start,
// at most six characters. A longer key also needs a larger Longest there.
const char *const kAudioVideoKeys[] = {
    ".WAV", ".MP3", ".AIFF", ".AIF", ".MIDI", ".RPS", ".MID", ".M4A", ".AU", ".OGG", ".WMA", ".RM",
    ".RA",  ".ACD", ".W64", ".AMR",  ".AT3", ".CAF", ".DSS", ".IFF", ".NRA", ".SND", ".AVI", ".WMV",
    ".MP4", ".M4V", ".3GP", ".MOV",  ".MPEG", ".DV", ".MPG", ".3G2", ".M4B", ".MKV", ".MTS", ".DIVX",
    ".OGM", ".MOI", ".VOB", ".AJP",  ".F4V", ".MQV", ".SVI", ".VID", ".M4R", ".TOD", ".HDMOV"};

// The made-up name "x." plus the extension is matched by its extension alone, so no file is
// opened. The theme is asked for the exact icon, then for the generic one; only then does the MIME
// name choose one of the fixed pictures.
QIcon IconForExtension(const QString &extension)
{
    static const QMimeDatabase database;
    const QMimeType mime =
        database.mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(mime.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(mime.genericIconName());
    if (!icon.isNull())
        return icon;
    const QString name = mime.name();
    if (name.startsWith(QLatin1String("image/")))
        return KindIcons::Picture(KindIcons::KindPhoto);
    if (name.startsWith(QLatin1String("audio/")))
        return KindIcons::Picture(KindIcons::KindAudio);
    if (name.startsWith(QLatin1String("video/")))
        return KindIcons::Picture(KindIcons::KindVideo);
    return KindIcons::Picture(KindIcons::File);
}

// The order decides when several flags are set: track before folder before file. The category
// counts only for folders that are not deleted, and without a known flag the icon is null.
QIcon IconWithoutExtension(quint8 flags, quint8 deleted, quint8 category)
{
    using namespace KindIcons;
    if (flags & TrackFlags)
        return Picture(AudioTrack);
    if (flags & FolderFlag) {
        if (deleted)
            return Picture(FolderDeleted);
        switch (category) {
        case 1:
            return Picture(PhotoFolder);
        case 2:
            return Picture(AudioFolder);
        case 3:
            return Picture(VideoFolder);
        default:
            return Picture(Folder);
        }
    }
    if (flags & FileFlag)
        return Picture(deleted ? FileDeleted : File);
    return QIcon();
}

// Appends the cache key of name (see CacheKey) to key.
void AppendCacheKey(QString &key, const QString &name)
{
    key.append(QLatin1String("1."));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return;
    // Counts the characters kept, not those read, so dropped ones don't use up the limit: "a.b/c"
    // gives "1.bc". A name without a full stop has already returned with the bare "1.".
    qsizetype kept = 0;
    for (qsizetype i = dot + 1; i < name.size() && kept < MaxExtensionChars; ++i) {
        const QChar c = name.at(i);
        if (c.category() == QChar::Other_Control || c.isSurrogate() || c == QLatin1Char('/')
            || c == QLatin1Char('\\'))
            continue;
        key.append(c);
        ++kept;
    }
}

} // namespace

namespace KindIcons {

// A key may stand anywhere and needs only to begin a run: "song.mp3.txt" counts because of ".MP3",
// and "a.ram" because of ".RA".
bool IsAudioOrVideoName(const QString &name)
{
    // Every key starts with a full stop: an ASCII name is only compared at
    // its full stops, without making an upper-case copy. Other names take
    // the upper-case copy (a few letters upper-case to ASCII ones).
    bool ascii = true;
    for (const QChar c : name)
        if (c.unicode() > 0x7f) {
            ascii = false;
            break;
        }
    if (ascii) {
        // The upper-case letters after each full stop, against every key.
        constexpr int Longest = 6; // ".HDMOV"
        // Each key has one bit in found, hence the limit of 64.
        static_assert(std::size(kAudioVideoKeys) <= 64);
        quint64 found = 0;
        bool rawOrRaf = false, tiff = false;
        const QChar *const text = name.constData();
        const qsizetype size = name.size();
        for (qsizetype at = name.indexOf(QLatin1Char('.')); at >= 0; at = name.indexOf(QLatin1Char('.'), at + 1)) {
            char run[Longest];
            int length = 0;
            // Copies up to six characters from the full stop on, in upper case: "clip.hdmov" gives
            // ".HDMOV", "a.au" gives ".AU". The run may cross the next full stop, which gets a run
            // of its own later.
            for (qsizetype i = at; i < size && length < Longest; ++i) {
                const char c = char(text[i].unicode());
                run[length++] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
            }
            const auto starts = [&](const char *key) {
                const int n = int(qstrlen(key));
                return n <= length && std::memcmp(run, key, size_t(n)) == 0;
            };
            for (size_t k = 0; k < std::size(kAudioVideoKeys); ++k)
                if (starts(kAudioVideoKeys[k]))
                    found |= quint64(1) << k;
            rawOrRaf = rawOrRaf || starts(".RAF") || starts(".RAW");
            tiff = tiff || starts(".TIFF");
        }
        // The exceptions can be judged only after the whole name is read, since ".raf" may follow
        // ".ra". They cancel one key, not the name: "a.raw.mp3" still counts through ".MP3".
        for (size_t k = 0; k < std::size(kAudioVideoKeys); ++k) {
            if (!(found & (quint64(1) << k)))
                continue;
            const char *key = kAudioVideoKeys[k];
            if (qstrcmp(key, ".RA") == 0 && rawOrRaf)
                continue;
            if (qstrcmp(key, ".IFF") == 0 && tiff)
                continue;
            return true;
        }
        return false;
    }
    const QString upper = name.toUpper();
    for (const char *key : kAudioVideoKeys) {
        if (!upper.contains(QLatin1String(key)))
            continue;
        if (qstrcmp(key, ".RA") == 0
            && (upper.contains(QLatin1String(".RAF")) || upper.contains(QLatin1String(".RAW"))))
            continue;
        if (qstrcmp(key, ".IFF") == 0 && upper.contains(QLatin1String(".TIFF")))
            continue;
        return true;
    }
    return false;
}

QIcon Picture(const char *path)
{
    // One icon per picture, so that every row shares its rendered pixmaps.
    static QHash<const char *, QIcon> pictures;
    // The key is the pointer, not the text: equal paths at two addresses would merely get an entry
    // each.
    auto it = pictures.find(path);
    if (it == pictures.end()) {
        ViewResources::Ensure();
        QIcon icon;
        icon.addFile(QString::fromLatin1(path), QSize(), QIcon::Normal, QIcon::Off);
        it = pictures.insert(path, icon);
    }
    return *it;
}

QString CacheKey(const QString &name)
{
    QString key;
    AppendCacheKey(key, name);
    return key;
}

QHash<QString, QIcon> &IconCache()
{
    static QHash<QString, QIcon> cache;
    return cache;
}

// A null icon counts as absent, just as in GetKindIcon.
bool HasCachedIcon(const QString &key)
{
    const QHash<QString, QIcon> &cache = IconCache();
    const auto it = cache.constFind(key);
    return it != cache.cend() && !it->isNull();
}

QIcon GetKindIcon(const QString &name, quint8 flags, quint8 deleted, quint8 category)
{
    // The category matters only on this path: a photo folder "Holidays" gets the photo picture,
    // while "Trip.old" gets the plain folder below.
    if (!name.contains(QLatin1Char('.')))
        return IconWithoutExtension(flags, deleted, category);
    // Folders and deleted files must return before the cache is used, because its key holds only
    // the extension: a deleted "a.jpg" and a present "b.jpg" both give "1.jpg".
    if (flags & FolderFlag)
        return Picture(deleted ? FolderDeleted : Folder);
    if ((flags & FileFlag) && deleted)
        return Picture(FileDeleted);
    // The key is made in one buffer that keeps its room from call to call:
    // a view asks for the icons of a million names.
    static thread_local QString key;
    key.resize(0);
    AppendCacheKey(key, name);
    QHash<QString, QIcon> &cache = IconCache();
    if (const auto it = cache.constFind(key); it != cache.cend() && !it->isNull())
        return *it;
    // For files, mid(2) takes the "1." off again and leaves the extension.
    QIcon icon;
    if (flags & TrackFlags)
        icon = Picture(Folder);
    else if (flags & FileFlag)
        icon = IconForExtension(key.mid(2));
    else
        return QIcon();
    cache.insert(key, icon);
    return icon;
}

} // namespace KindIcons
