// The picture of a cover-flow slide, case by case: a folder, a file that is
// no photo type, a name without a dot, a file-system photo entry that is not
// marked as a file, and a sector-run find whose embedded preview is a JPEG.

#include "PreviewTestSupport.h"

#include "preview/SlidePictures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace previewtest;

TEST(SlidePictures, EachKindOfEntryGetsItsPicture)
{
    // A device whose sectors 10 on hold a NEF find with a JPEG preview
    // 70,000 bytes in.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("device.img"));
    const QByteArray jpeg = fstest::MediaBytes(QStringLiteral("photo_plain.jpg"));
    ASSERT_FALSE(jpeg.isEmpty());
    QByteArray device(512 * 10 + 70000 + jpeg.size() + 4096, '\x5a');
    device.replace(512 * 10 + 70000, jpeg.size(), jpeg);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(device);
    }
    EngineFixture engine;
    engine.SetRawSource(path);
    SlidePictures slides(*engine.Engine);
    const QSize bound(4000, 4000);

    tagNTDIR folder;
    folder.Flags = EntryFlags::Folder;
    folder.Id = 5;
    folder.Name = QStringLiteral("DCIM");
    tagNTDIR song;
    song.Flags = EntryFlags::File;
    song.Id = 6;
    song.Location = 10;
    song.Size = 4096;
    song.Name = QStringLiteral("song.mp3");
    tagNTDIR noDot = song;
    noDot.Name = QStringLiteral("IMG0001");
    tagNTDIR notAFile = song;
    notAFile.Flags = 0;
    notAFile.Name = QStringLiteral("IMG_0001.JPG");
    tagNTDIR nef;
    nef.Flags = EntryFlags::File;
    nef.Id = 4711;
    nef.Location = 10;
    nef.Size = 70000 + quint64(jpeg.size());
    nef.Preview2Offset = 70000;
    nef.Preview2Length = quint32(jpeg.size());
    nef.Name = QStringLiteral("IMG_0001.NEF");

    const QImage other = SlidePictures::OtherPicture();
    ASSERT_FALSE(other.isNull());
    EXPECT_TRUE(SamePixels(slides.Make(folder, true, bound, false), SlidePictures::FolderPicture()));
    EXPECT_TRUE(SamePixels(slides.Make(song, false, bound, false), other));
    EXPECT_TRUE(SamePixels(slides.Make(noDot, false, bound, false), other));
    EXPECT_TRUE(SamePixels(slides.Make(notAFile, true, bound, false), other));
    // The embedded JPEG at its own size.
    EXPECT_TRUE(SamePixels(slides.Make(nef, false, bound, false), QImage::fromData(jpeg)));
    EXPECT_TRUE(QDir(engine.Engine->Folder().Path()).isEmpty()) << "the copies are removed again";
}
