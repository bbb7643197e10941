/*
 * Checks how a file's name, flags, deleted state and category become an icon, and how icons are
 * cached by extension. Expected icons are compared pixel by pixel with the pictures KindIcons
 * supplies. The cache is one object shared by the whole process, so tests that depend on its
 * content clear it first. Names come from scanned disks, so a further test checks that cache keys
 * are stripped and shortened and that no file appears in the temp folder.
 */
#include "results/views/KindIcons.h"


#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Both sides are brought to one size and one format, because QImage treats images of different
// formats as unequal.
QImage Pixels(const QIcon &icon)
{
    return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The null check comes first: a null icon and a picture that failed to load would both give an
// empty image and so compare as equal.
bool IsPicture(const QIcon &icon, const char *path)
{
    return !icon.isNull() && Pixels(icon) == Pixels(KindIcons::Picture(path));
}

TEST(KindIcons, AudioOrVideoNames)
{
    // The key may stand in the middle of a name, as in x.au.txt. The names in the next list
    // include shot.raw, which contains .ra but is still refused.
    for (const char *yes : {"song.m4a", "TRACK.RA", "pic.iff", "x.au.txt", "CLIP.MOV.BAK", "a.hdmov"})
        EXPECT_TRUE(KindIcons::IsAudioOrVideoName(QString::fromLatin1(yes))) << yes;
    for (const char *no : {"photo.tiff", "shot.raw", "shot.raf", "readme.txt", "noextension", ""})
        EXPECT_FALSE(KindIcons::IsAudioOrVideoName(QString::fromLatin1(no))) << no;
    // The key is found anywhere, whatever the case; the exclusions look at
    // the whole name; letters outside ASCII count as their upper case.
    const struct
    {
        const char16_t *Name;
        bool AudioOrVideo;
    } cases[] = {
        {u"Clip.MoV", true},         {u"a.wav.jpg", true},     {u"x.Ra.RAW", false},
        {u"x.ra.jpg", true},         {u"x.iff.tiff", false},   {u"x.mp3", true},
        {u"x.mp", false},            {u"x.", false},           {u".", false},
        {u"..avi", true},            {u"musik.m\u0131d", true}, {u"\u00e9t\u00e9.MP4", true},
        {u"\u00e9t\u00e9.jpg", false}, {u"\u00e9t\u00e9.ra.raf", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KindIcons::IsAudioOrVideoName(QString::fromUtf16(c.Name)), c.AudioOrVideo)
            << QString::fromUtf16(c.Name).toStdString();
}

// One set of arguments for GetKindIcon and the picture expected for it. In the cases below 0x10
// gives folder pictures, 0x20 file pictures and 0x60 the audio track.
struct IconCase
{
    const char *Name;
    quint8 Flags;
    quint8 Deleted;
    quint8 Category;
    const char *Picture; // null: a null icon
};

// The cases show which argument wins. A dot in a folder's name gives the plain folder even with
// category 1, and a deleted folder ignores its category. A deleted file loses the icon of its
// extension, but a track keeps its picture even when deleted. Flags of 0 give a null icon.
TEST(KindIcons, PicturesByKind)
{
    const IconCase cases[] = {
        {"Summer.2010", 0x10, 0, 1, KindIcons::Folder},
        {"Summer", 0x10, 0, 1, KindIcons::PhotoFolder},
        {"Summer", 0x10, 0, 2, KindIcons::AudioFolder},
        {"Summer", 0x10, 0, 3, KindIcons::VideoFolder},
        {"Summer", 0x10, 0, 0, KindIcons::Folder},
        {"Summer", 0x10, 1, 1, KindIcons::FolderDeleted},
        {"Old.dir", 0x10, 1, 0, KindIcons::FolderDeleted},
        {"track", 0x60, 1, 0, KindIcons::AudioTrack},
        {"README", 0x20, 0, 0, KindIcons::File},
        {"README", 0x20, 1, 0, KindIcons::FileDeleted},
        {"gone.jpg", 0x20, 1, 0, KindIcons::FileDeleted},
        {"odd", 0x00, 0, 0, nullptr},
    };
    for (const IconCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const QIcon icon = KindIcons::GetKindIcon(QString::fromLatin1(c.Name), c.Flags, c.Deleted, c.Category);
        if (c.Picture)
            EXPECT_TRUE(IsPicture(icon, c.Picture));
        else
            EXPECT_TRUE(icon.isNull());
    }
}

TEST(KindIcons, CacheByLastExtension)
{
    // A reference to the live cache, so clearing it or inserting into it here changes what
    // GetKindIcon and HasCachedIcon see.
    QHash<QString, QIcon> &cache = KindIcons::IconCache();
    cache.clear();
    EXPECT_FALSE(KindIcons::HasCachedIcon(QStringLiteral("1.JPG")));
    EXPECT_FALSE(KindIcons::GetKindIcon(QStringLiteral("A.JPG"), 0x20, 0, 0).isNull());
    EXPECT_FALSE(KindIcons::GetKindIcon(QStringLiteral("b.jpg"), 0x20, 0, 0).isNull());
    EXPECT_EQ(cache.size(), 2); // 1.JPG and 1.jpg: the case is kept
    // Names with more dots share the entry of their real extension.
    KindIcons::GetKindIcon(QStringLiteral("c.holiday.2010.jpg"), 0x20, 0, 0);
    // Both names end in .jpg and so use the key 1.jpg that b.jpg made; the size stays at 2.
    KindIcons::GetKindIcon(QStringLiteral("d.jpg"), 0x20, 0, 0);
    EXPECT_EQ(cache.size(), 2);
    EXPECT_TRUE(KindIcons::HasCachedIcon(QStringLiteral("1.jpg")));
    // A null icon in the cache counts as missing.
    cache.insert(QStringLiteral("1.xyz"), QIcon());
    EXPECT_FALSE(KindIcons::HasCachedIcon(QStringLiteral("1.xyz")));
    // Also removes the null entry made above, so that it cannot affect a later test.
    cache.clear();
}

TEST(KindIcons, NamesFromDiskNeverReachTheFileSystem)
{
    // A hostile name must not make, truncate or even name a file anywhere.
    EXPECT_EQ(KindIcons::CacheKey(QStringLiteral("x./../../root/.bashrc")), QStringLiteral("1.bashrc"));
    // Slashes, backslashes and control characters are dropped from the extension, so b/c\d\x01
    // becomes bcd and the key 1.bcd.
    EXPECT_EQ(KindIcons::CacheKey(QStringLiteral("a.b/c\\d\x01")), QStringLiteral("1.b/c\\d\x01").remove(QLatin1Char('/')).remove(QLatin1Char('\\')).remove(QChar(1)));
    // Of the 300 letters 16 are kept; with the leading 1. the key has 18 characters.
    EXPECT_EQ(KindIcons::CacheKey(QStringLiteral("clip.") + QString(300, QLatin1Char('m'))).size(), 2 + 16);

    // The temp folder is listed before and after the calls. Other programs may write there
    // meanwhile, so the test objects just to new entries that begin with 1., the prefix of the
    // cache keys.
    const QStringList before = QDir::temp().entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    for (const char *name : {"victim.txt", "x./../../tmp/owned", "1.folder.app"}) {
        KindIcons::GetKindIcon(QString::fromLatin1(name), 0x20, 0, 0);
        KindIcons::GetKindIcon(QString::fromLatin1(name), 0x40, 0, 0);
    }
    const QStringList after = QDir::temp().entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    for (const QString &entry : after)
        EXPECT_FALSE(entry.startsWith(QLatin1String("1.")) && !before.contains(entry)) << entry.toStdString();
    KindIcons::IconCache().clear();
}

TEST(KindIcons, MimeFallbacksOfOurOwn)
{
    // Offscreen there is no icon theme: pictures of the file's kind stand in.
    KindIcons::IconCache().clear();
    // An installed theme could supply its own icons, and the comparison with the built-in pictures
    // would then say nothing.
    if (!QIcon::fromTheme(QStringLiteral("image-jpeg")).isNull())
        GTEST_SKIP() << "an icon theme is installed";
    EXPECT_TRUE(IsPicture(KindIcons::GetKindIcon(QStringLiteral("p.jpg"), 0x20, 0, 0), KindIcons::KindPhoto));
    EXPECT_TRUE(IsPicture(KindIcons::GetKindIcon(QStringLiteral("s.mp3"), 0x20, 0, 0), KindIcons::KindAudio));
    EXPECT_TRUE(IsPicture(KindIcons::GetKindIcon(QStringLiteral("m.mov"), 0x20, 0, 0), KindIcons::KindVideo));
    // An extension with no known type ends at the plain file picture.
    EXPECT_TRUE(IsPicture(KindIcons::GetKindIcon(QStringLiteral("n.qqqzz"), 0x20, 0, 0), KindIcons::File));
    KindIcons::IconCache().clear();
}

} // namespace
