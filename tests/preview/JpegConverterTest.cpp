// Conversion of copies of photos to JPEG: Qt's readers for JPEG, PNG and
// TIFF, the camera RAW decoder for RAW files; unique output names, the
// source copy removed in every case.

#include "PreviewTestSupport.h"

#include "PictureDifference.h"
#include "RawFileBuilders.h"
#include "Samples.h"

#include "platform/fake/FakeCameraRawDecoder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>

using namespace previewtest;

namespace {

// A copy of bytes in the engine's folder, as an extraction leaves it.
QString PutCopy(PreviewEngine &engine, const QString &name, const QByteArray &bytes)
{
    const QString unique = engine.Folder().UniqueName(name);
    const int file = engine.Folder().CreateFile(unique);
    EXPECT_GE(file, 0);
    engine.Folder().Fs().Write(file, bytes.constData(), bytes.size());
    engine.Folder().Fs().Close(file);
    return engine.Folder().PathOf(unique);
}

bool IsJpeg(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(3) == QByteArray("\xFF\xD8\xFF", 3);
}

} // namespace

TEST(JpegConverter, PhotosBecomeJpegsUnderNewNames)
{
    EngineFixture engine;
    const char *sources[] = {"photo_exif.jpg", "picture.png", "picture_le.tif", "picture_be.tif", "picture.gif",
                             "picture.bmp"};
    QStringList outputs;
    for (const char *source : sources) {
        SCOPED_TRACE(source);
        const QByteArray bytes = fstest::MediaBytes(QString::fromLatin1(source));
        const QImage original = QImage::fromData(bytes);
        ASSERT_FALSE(original.isNull()) << "no reader for it (qt6-image-formats-plugins for TIFF)";
        // A blank at the end of the path is not part of it.
        const QString copy = PutCopy(*engine.Engine, QString::fromLatin1(source), bytes);
        const QString jpeg = engine.Engine->Converter().ConvertToJpeg(copy + QLatin1Char(' '));
        ASSERT_FALSE(jpeg.isEmpty());
        EXPECT_FALSE(QFile::exists(copy)) << "the source copy is removed";
        EXPECT_TRUE(IsJpeg(jpeg));
        EXPECT_FALSE(outputs.contains(jpeg));
        outputs << jpeg;
        const QImage converted(jpeg);
        ASSERT_EQ(converted.size(), original.size());
        // JPEG is lossy; a palette picture's sharp edges cost the most.
        EXPECT_LT(testsupport::MeanDifference(converted, original), 12.0);
    }
}

TEST(JpegConverter, WhatCannotBeReadGivesNothingAndRemovesTheCopy)
{
    EngineFixture engine(nullptr);
    const QString copy = PutCopy(*engine.Engine, QStringLiteral("broken.jpg"), QByteArray(3000, 'x'));
    EXPECT_TRUE(engine.Engine->Converter().ConvertToJpeg(copy).isEmpty());
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_TRUE(QDir(engine.Engine->Folder().Path()).isEmpty());
}

TEST(JpegConverter, ThumbnailsDecodeAtTheirSize)
{
    EngineFixture engine;
    const QString copy = PutCopy(*engine.Engine, QStringLiteral("p.png"),
                                 fstest::MediaBytes(QStringLiteral("picture.png")));
    const QImage full = engine.Engine->Converter().LoadPicture(copy);
    const QImage small = engine.Engine->Converter().LoadPicture(copy, QSize(40, 40));
    ASSERT_FALSE(full.isNull());
    EXPECT_LE(small.width(), 40);
    EXPECT_LE(small.height(), 40);
    EXPECT_TRUE(small.width() == 40 || small.height() == 40);
}

TEST(JpegConverter, CameraRawGoesThroughTheRawDecoder)
{
    // The fake answers with a PPM picture, as LibRaw's decoded bitmap comes.
    auto fake = std::make_shared<FakeCameraRawDecoder>();
    QImage picture(32, 24, QImage::Format_RGB888);
    picture.fill(QColor(200, 40, 10));
    QByteArray ppm;
    {
        QBuffer buffer(&ppm);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(QImageWriter(&buffer, "ppm").write(picture));
    }
    // Its embedded picture does not load: the sensor data are asked for.
    fake->Answer = {CameraRawDecoder::Picture::Kind::Jpeg, QByteArray(100, 'j')};
    fake->SensorAnswer = {CameraRawDecoder::Picture::Kind::Ppm, ppm};
    EngineFixture engine(fake);
    const QString copy = PutCopy(*engine.Engine, QStringLiteral("x.NEF"), QByteArray(4096, '\0'));
    const QString jpeg = engine.Engine->Converter().ConvertToJpeg(copy);
    ASSERT_FALSE(jpeg.isEmpty());
    EXPECT_EQ(fake->Asked().size(), 2);
    const QImage converted(jpeg);
    EXPECT_EQ(converted.size(), QSize(32, 24));
    EXPECT_LT(testsupport::MeanDifference(converted, picture), 8.0);

    // A RAW copy that is the camera's embedded JPEG is read as the JPEG it is.
    const QByteArray real = fstest::MediaBytes(QStringLiteral("photo_plain.jpg"));
    const QString embedded = PutCopy(*engine.Engine, QStringLiteral("42scanned.NEF"), real);
    EXPECT_TRUE(SamePixels(engine.Engine->Converter().LoadPicture(embedded), QImage::fromData(real)));
    EXPECT_EQ(fake->Asked().size(), 2);
}

TEST(JpegConverter, LibRawDecodesBuiltDngsAndTheSampleRaws)
{
    if (!LibRawDecoder::Available())
        GTEST_SKIP() << "built without LibRaw";
    EngineFixture engine;
    // A DNG of 64 x 48 samples with a tiny preview that is no real JPEG: the
    // sensor data decoded at half size stand in.
    const QString copy = PutCopy(*engine.Engine, QStringLiteral("x.dng"), rawfiles::Dng(false).bytes);
    const QImage decoded = engine.Engine->Converter().LoadPicture(copy);
    ASSERT_FALSE(decoded.isNull());
    EXPECT_GE(decoded.width(), 16);
    EXPECT_GE(decoded.height(), 12);

    // The samples, when this machine has them, are decoded or refused cleanly
    // (their picture data were cut out).
    if (samplesDir().isEmpty())
        GTEST_SKIP() << "no shared samples";
    const QDir samples(samplesDir());
    for (const QString &name : samples.entryList({"*.nef", "*.cr2", "*.dng", "*.raf", "*.mrw", "*.rw2"}, QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        QFile f(samples.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString raw = PutCopy(*engine.Engine, name, f.readAll());
        const QString jpeg = engine.Engine->Converter().ConvertToJpeg(raw);
        if (!jpeg.isEmpty()) {
            EXPECT_TRUE(IsJpeg(jpeg));
        }
        EXPECT_FALSE(QFile::exists(raw));
    }
}
