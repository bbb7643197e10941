// A camera RAW file that a FAT walk lists alive carries no embedded-picture
// offsets of its own: the result model finds them when the entry is added,
// by parsing the file's first sector (found through the reader's cluster
// arithmetic) in preview mode, and the preview then copies that picture.

#include "PreviewTestSupport.h"

#include "../formats/ImageSamples.h"

#include "device/ReadDeviceSectors.h"
#include "scan/DeletedPhotoReparser.h"
#include "TestSession.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace previewtest;

namespace {

bool RunTool(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(LiveCameraRawFile, GetsItsEmbeddedPictureOffsetsWhenTheWalkListsIt)
{
    const QByteArray nef = SampleBytes(QStringLiteral("Nikon.nef"));
    if (nef.isEmpty())
        GTEST_SKIP() << "no sample files beside the project";
    // The recognisers the re-parse runs are those of the program's list.
    testsession::ResetRunState();
    for (const USERHEADER &h : fstest::ScanList())
        testsession::Store().CheckedHeaderList.append(std::make_shared<USERHEADER>(h));
    QTemporaryDir dir;
    // What the recogniser finds in the file by itself.
    const QString flat = dir.filePath(QStringLiteral("flat.nef"));
    ASSERT_TRUE(WriteFile(flat, nef));
    g_SectorSize = 512;
    tagNTDIR want;
    ASSERT_TRUE(DeletedPhotoReparser::ReparseOnce(testsession::Session().Parts(), flat, 0, &want));
    ASSERT_NE(want.Preview1Offset, 0u);
    ASSERT_NE(want.Preview1Length, 0u);

    // The file on a FAT card, behind another, so its clusters are not the first.
    const QString card = dir.filePath(QStringLiteral("card.img"));
    {
        QFile f(card);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(4 * 1024 * 1024));
    }
    ASSERT_TRUE(RunTool(QStringLiteral("mkfs.vfat"), {QStringLiteral("-n"), QStringLiteral("RAWCARD"), card}));
    const QString other = dir.filePath(QStringLiteral("IMG_0001.JPG"));
    ASSERT_TRUE(WriteFile(other, fstest::MediaBytes(QStringLiteral("photo_exif.jpg"))));
    ASSERT_TRUE(RunTool(QStringLiteral("mcopy"), {QStringLiteral("-i"), card, other, QStringLiteral("::/IMG_0001.JPG")}));
    ASSERT_TRUE(RunTool(QStringLiteral("mcopy"), {QStringLiteral("-i"), card, flat, QStringLiteral("::/DSC_0001.NEF")}));

    ScannedVolume scan(card, FsClassCode::Fat, 512);
    ASSERT_TRUE(scan.Run());
    const std::optional<tagNTDIR> record = scan.ByName(QStringLiteral("DSC_0001.NEF"));
    ASSERT_TRUE(record.has_value());
    EXPECT_FALSE(record->Deleted);
    EXPECT_EQ(record->Preview1Offset, want.Preview1Offset);
    EXPECT_EQ(record->Preview1Length, want.Preview1Length);
    EXPECT_EQ(record->Preview2Offset, want.Preview2Offset);
    EXPECT_EQ(record->Preview2Length, want.Preview2Length);
    // A live photo that is no RAW file keeps what the walk gave it.
    const std::optional<tagNTDIR> jpeg = scan.ByName(QStringLiteral("IMG_0001.JPG"));
    ASSERT_TRUE(jpeg.has_value());
    EXPECT_EQ(jpeg->Preview1Offset, 0u);
    EXPECT_EQ(jpeg->Preview1Length, 0u);

    // The picture copy of the find is then that embedded picture, as far as
    // the cut sample holds it.
    EngineFixture engine;
    engine.Engine->SetSource(scan.Source());
    const FindExtractor::Copy copy = engine.Engine->Extractor().ExtractPicture(*record, FindExtractor::Road::Selection);
    ASSERT_FALSE(copy.IsNull());
    EXPECT_TRUE(copy.EmbeddedPreview);
    const QByteArray picture = ReadFile(copy.Path);
    const QByteArray inFile = nef.mid(qsizetype(want.Preview1Offset), qsizetype(want.Preview1Length));
    ASSERT_FALSE(inFile.isEmpty());
    EXPECT_EQ(picture.left(inFile.size()), inFile);
    testsession::ResetRunState();
}
