#include "results/views/KindIcons.h"

#include "results/views/ViewResources.h"

#include <QMimeDatabase>

namespace {

constexpr quint8 FolderFlag = 0x10;
constexpr quint8 FileFlag = 0x20;
constexpr quint8 TrackFlags = 0x40 | 0x80;
constexpr int MaxExtensionChars = 16;

const char *const kAudioVideoKeys[] = {
    ".WAV", ".MP3", ".AIFF", ".AIF", ".MIDI", ".RPS", ".MID", ".M4A", ".AU", ".OGG", ".WMA", ".RM",
    ".RA",  ".ACD", ".W64", ".AMR",  ".AT3", ".CAF", ".DSS", ".IFF", ".NRA", ".SND", ".AVI", ".WMV",
    ".MP4", ".M4V", ".3GP", ".MOV",  ".MPEG", ".DV", ".MPG", ".3G2", ".M4B", ".MKV", ".MTS", ".DIVX",
    ".OGM", ".MOI", ".VOB", ".AJP",  ".F4V", ".MQV", ".SVI", ".VID", ".M4R", ".TOD", ".HDMOV"};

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

} // namespace

namespace KindIcons {

bool IsAudioOrVideoName(const QString &name)
{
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
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString extension;
    if (dot >= 0) {
        for (qsizetype i = dot + 1; i < name.size() && extension.size() < MaxExtensionChars; ++i) {
            const QChar c = name.at(i);
            if (c.category() == QChar::Other_Control || c.isSurrogate() || c == QLatin1Char('/')
                || c == QLatin1Char('\\'))
                continue;
            extension.append(c);
        }
    }
    return QStringLiteral("1.") + extension;
}

QHash<QString, QIcon> &IconCache()
{
    static QHash<QString, QIcon> cache;
    return cache;
}

bool HasCachedIcon(const QString &key)
{
    const QHash<QString, QIcon> &cache = IconCache();
    const auto it = cache.constFind(key);
    return it != cache.cend() && !it->isNull();
}

QIcon GetKindIcon(const QString &name, quint8 flags, quint8 deleted, quint8 category)
{
    if (!name.contains(QLatin1Char('.')))
        return IconWithoutExtension(flags, deleted, category);
    if (flags & FolderFlag)
        return Picture(deleted ? FolderDeleted : Folder);
    if ((flags & FileFlag) && deleted)
        return Picture(FileDeleted);
    const QString key = CacheKey(name);
    QHash<QString, QIcon> &cache = IconCache();
    if (HasCachedIcon(key))
        return cache.value(key);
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
