// The name tests of the preview: photo and camera RAW names, the copy limits
// by ending, the kind of preview a selected name gets, and the fitting of
// pictures into the preview pane.

#include "preview/PhotoTypes.h"
#include "preview/PreviewRules.h"

#include <QImage>
#include <gtest/gtest.h>

// Each row checks a name against both tests, because a photo need not count as camera RAW: K25 and
// DCR pass only the first, while KDC passes both. The last ending decides, so a.tif.mp3 is no
// photo, and a bare .png still is one.
TEST(PhotoTypes, PhotoAndCameraRawNames)
{
    const struct
    {
        const char *name;
        bool photo;
        bool raw;
    } cases[] = {
        {"x.cr2", true, true},   {"X.CR2", true, true},   {"x.k25", true, false}, {"x.DCR", true, false},
        {"x.kdc", true, true},   {"noext", false, false}, {"a.jpeg2", false, false}, {"a.JPG", true, false},
        {"a.tif.mp3", false, false}, {"a.b.nef", true, true}, {".png", true, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PhotoTypes::IsPhotoFileName(QString::fromLatin1(c.name)), c.photo) << c.name;
        EXPECT_EQ(PhotoTypes::IsCameraRawFileName(QString::fromLatin1(c.name)), c.raw) << c.name;
    }
    // The type goes in as a variable because the call rewrites it in upper case in place. The
    // whole string must be one type, so a list of two valid ones is refused.
    QString type = QStringLiteral("jpeg");
    EXPECT_TRUE(PhotoTypes::IsPhotoFileType(type));
    EXPECT_EQ(type, QStringLiteral("JPEG"));
    QString list = QStringLiteral("JPEG, JPG");
    EXPECT_FALSE(PhotoTypes::IsPhotoFileType(list));
}

TEST(PhotoTypes, CopyLimitsByEnding)
{
    // The limits are 15, 10 and 2 MiB in bytes (15 * 1048576 = 15728640). With two endings the
    // last one counts, so a.mov.jpg gets the picture limit.
    EXPECT_EQ(PhotoTypes::MediaCopyLimit(QStringLiteral("7img_1.mov")), 15728640);
    EXPECT_EQ(PhotoTypes::MediaCopyLimit(QStringLiteral("a.MP3")), 10485760);
    EXPECT_EQ(PhotoTypes::MediaCopyLimit(QStringLiteral("a.jpg")), 2097152);
    EXPECT_EQ(PhotoTypes::MediaCopyLimit(QStringLiteral("a.mov.jpg")), 2097152);
}

TEST(PreviewRules, KindOfPreviewByName)
{
    using K = PreviewRules::Kind;
    // Unlike the copy limit, an inner ending can decide here: CLIP.AVI.JPG is a video. The flag
    // matters too, since a.caf is a picture only when it is false.
    const struct
    {
        const char *name;
        bool fileSystem;
        K kind;
    } cases[] = {
        {"CLIP.AVI.JPG", false, K::Video}, {"song.mp3", false, K::Audio},   {"SONG.RA", false, K::NoPreview},
        {"IMG.RAF", false, K::Picture},    {"IMG.RAW", false, K::Picture},  {"X.IFF", false, K::NoPreview},
        {"X.TIFF", false, K::Picture},     {"a.caf", true, K::NoPreview},   {"a.caf", false, K::Picture},
        {"a.caff", false, K::NoPreview},   {"README", false, K::Picture},   {"p.psd", true, K::NoPreview},
        {"photo.jpg", true, K::Picture},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PreviewRules::Classify(QString::fromLatin1(c.name), c.fileSystem), c.kind) << c.name;
    // With a user list, its types get no preview in either case, and README loses the picture it
    // gets without one.
    const QStringList user{QStringLiteral("ABC")};
    EXPECT_EQ(PreviewRules::Classify(QStringLiteral("photo.abc"), false, user), K::NoPreview);
    EXPECT_EQ(PreviewRules::Classify(QStringLiteral("PHOTO.ABC"), false, user), K::NoPreview);
    EXPECT_EQ(PreviewRules::Classify(QStringLiteral("README"), false, user), K::NoPreview);
    EXPECT_EQ(PreviewRules::Classify(QStringLiteral("photo.jpg"), false, user), K::Picture);
}

TEST(PreviewRules, PicturesFitThePane)
{
    // Height is held to 190 in proportion: 600 * 190 / 400 = 285, and 4000 * 190 / 3000 = 253.3
    // gives 253. A smaller picture is not enlarged.
    EXPECT_EQ(PreviewRules::Fit(QImage(600, 400, QImage::Format_RGB32)).size(), QSize(285, 190));
    EXPECT_EQ(PreviewRules::Fit(QImage(300, 150, QImage::Format_RGB32)).size(), QSize(300, 150));
    EXPECT_EQ(PreviewRules::Fit(QImage(4000, 3000, QImage::Format_RGB32)).size(), QSize(253, 190));
    const QImage kodak(160, 120, QImage::Format_RGB32);
    // Here the height comes down to 100, and 160 * 100 / 120 gives 133. The next case changes both
    // name and flag.
    EXPECT_EQ(PreviewRules::Place(kodak, QStringLiteral("P.K25"), true).size(), QSize(133, 100));
    EXPECT_EQ(PreviewRules::Place(kodak, QStringLiteral("P.KDC"), false).size(), QSize(160, 120));
}
