// The picture of a cover-flow slide, case by case: a folder, a file that is
// no photo type, a name without a dot, a file-system photo entry that is not
// marked as a file, a sector-run find whose embedded preview is a JPEG, and
// photos of the types Qt's own readers may or may not decode (PGM, TGA, PSD).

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
    // Small photos of other types on the sectors that follow, 8 sectors apart.
    QImage gradient(6, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            gradient.setPixel(x, y, qRgb(40 * x, 60 * y, 200));
    const QImage grey = gradient.convertToFormat(QImage::Format_Grayscale8);
    QByteArray pgm = "P5\n6 4\n255\n";
    for (int y = 0; y < 4; ++y)
        pgm.append(reinterpret_cast<const char *>(grey.constScanLine(y)), 6);
    QByteArray tga(18, '\0');
    tga[2] = 2;  // uncompressed true colour
    tga[12] = 6; // width
    tga[14] = 4; // height
    tga[16] = 24;
    tga[17] = 0x20; // top row first
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const QRgb c = gradient.pixel(x, y);
            tga.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
        }
    const QByteArray psd = QByteArray("8BPS") + QByteArray::fromHex("0001000000000000000300000004000000060008");
    device.append(QByteArray((512 - device.size() % 512) % 512, '\x5a'));
    const quint64 otherAt = quint64(device.size() / 512);
    const QList<QByteArray> others = {pgm, tga, psd};
    for (const QByteArray &o : others) {
        QByteArray sectors(8 * 512, '\x5a');
        sectors.replace(0, o.size(), o);
        device += sectors;
    }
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
    const auto other = [&](int k, const char *name, const QByteArray &bytes) {
        tagNTDIR r;
        r.Flags = EntryFlags::File;
        r.Id = 100 + k;
        r.Location = otherAt + 8 * quint64(k);
        r.Size = quint64(bytes.size());
        r.Preview1Length = quint32(bytes.size());
        r.Name = QString::fromLatin1(name);
        return r;
    };
    tagNTDIR nef;
    nef.Flags = EntryFlags::File;
    nef.Id = 4711;
    nef.Location = 10;
    nef.Size = 70000 + quint64(jpeg.size());
    nef.Preview2Offset = 70000;
    nef.Preview2Length = quint32(jpeg.size());
    nef.Name = QStringLiteral("IMG_0001.NEF");

    const QImage sound = SlidePictures::OtherPicture();
    const QImage photo = SlidePictures::PhotoPicture();
    ASSERT_FALSE(sound.isNull());
    ASSERT_FALSE(photo.isNull());
    EXPECT_TRUE(SamePixels(slides.Make(folder, true, bound, false), SlidePictures::FolderPicture()));
    EXPECT_TRUE(SamePixels(slides.Make(song, false, bound, false), sound));
    EXPECT_TRUE(SamePixels(slides.Make(noDot, false, bound, false), sound));
    // A photo entry: a photo's placeholder, not the sound picture.
    EXPECT_TRUE(SamePixels(slides.Make(notAFile, true, bound, false), photo));
    // PGM decodes by its bytes; PSD has no reader here and gets the photo placeholder.
    const QImage fromPgm = slides.Make(other(0, "IMG_0002.PGM", pgm), false, bound, false);
    EXPECT_TRUE(SamePixels(fromPgm.convertToFormat(QImage::Format_Grayscale8), grey));
    // A TGA has no magic to be known by: its own picture where the reader
    // takes it, else the photo placeholder, never the sound picture.
    const QImage fromTga = slides.Make(other(1, "IMG_0003.TGA", tga), false, bound, false).convertToFormat(
        QImage::Format_ARGB32);
    EXPECT_TRUE(fromTga == gradient.convertToFormat(QImage::Format_ARGB32)
                || fromTga == photo.convertToFormat(QImage::Format_ARGB32));
    EXPECT_TRUE(SamePixels(slides.Make(other(2, "IMG_0004.PSD", psd), false, bound, false), photo));
    // The embedded JPEG at its own size.
    EXPECT_TRUE(SamePixels(slides.Make(nef, false, bound, false), QImage::fromData(jpeg)));
    EXPECT_TRUE(QDir(engine.Engine->Folder().Path()).isEmpty()) << "the copies are removed again";
}
