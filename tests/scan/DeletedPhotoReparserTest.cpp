// The previews of the deleted photos a walk files are found again by one
// reparser for the whole scan: one signature index and one read-ahead over
// the device. What it finds must be what a reparse of each file on its own
// finds, whatever came before it; another device or a new scan starts over.

#include "ScanTestSupport.h"

#include "device/ReadDeviceSectors.h"
#include "scan/DeletedPhotoReparser.h"

#include <QTemporaryDir>

using namespace scantest;

namespace {

struct Placed
{
    quint64 Sector;
    const char *Media; // a file under media/, or null for bytes of no type
};

// An image file of the media files at their sectors (512-byte units).
QString WriteImage(const QTemporaryDir &dir, const QString &name, const std::vector<Placed> &files)
{
    QByteArray image(512 * 1024, '\0');
    for (const Placed &p : files) {
        const QByteArray bytes = p.Media ? fixtureBytes(QStringLiteral("media/") + QLatin1String(p.Media))
                                         : QByteArray(4096, 'x');
        EXPECT_FALSE(bytes.isEmpty()) << p.Media;
        image.replace(qsizetype(p.Sector * 512), bytes.size(), bytes);
    }
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(image) == image.size());
    return path;
}

struct Previews
{
    bool Found = false;
    quint64 Offset1 = 0, Offset2 = 0;
    quint32 Length1 = 0, Length2 = 0;
    bool operator==(const Previews &o) const
    {
        return Found == o.Found && Offset1 == o.Offset1 && Offset2 == o.Offset2 && Length1 == o.Length1
               && Length2 == o.Length2;
    }
    bool operator!=(const Previews &o) const { return !(*this == o); }
};

void PrintTo(const Previews &p, std::ostream *os)
{
    *os << (p.Found ? "found" : "not found") << " " << p.Offset1 << "+" << p.Length1 << ", " << p.Offset2 << "+"
        << p.Length2;
}

Previews From(bool found, const tagNTDIR &r)
{
    return {found, r.Preview1Offset, r.Preview2Offset, r.Preview1Length, r.Preview2Length};
}

Previews Once(const QString &path, quint64 sector)
{
    tagNTDIR r;
    const bool found = DeletedPhotoReparser::ReparseOnce(testsession::Session().Parts(), path, sector, &r);
    return From(found, r);
}

Previews Shared(DeletedPhotoReparser &reparser, const QString &path, quint64 sector, quint64 scan)
{
    tagNTDIR r;
    const bool found = reparser.Reparse(path, sector, scan, &r);
    return From(found, r);
}

class DeletedPhotoReparserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LoadShippedLists();
        g_SectorSize = 512;
    }
    QTemporaryDir dir;
};

TEST_F(DeletedPhotoReparserTest, FindsForEveryFileWhatItsOwnReparseFinds)
{
    const std::vector<Placed> files = {
        {0, "photo_exif.jpg"}, {40, "photo_jfif_exif.jpg"}, {60, nullptr}, {70, "photo_exif.jpg"},
        {110, "photo_plain.jpg"}, {130, "photo_jfif_exif.jpg"}};
    const QString image = WriteImage(dir, QStringLiteral("card.img"), files);
    std::vector<Previews> want;
    for (const Placed &p : files) {
        want.push_back(Once(image, p.Sector));
        EXPECT_EQ(want.back().Found, p.Media != nullptr) << p.Sector;
    }
    // Not a vacuous comparison: the EXIF thumbnails are found.
    ASSERT_NE(want[0].Offset1, 0u);
    ASSERT_NE(want[1].Offset1, 0u);
    ASSERT_NE(want[0], want[1]);

    // In the walk's order, backwards, and each file twice.
    DeletedPhotoReparser reparser(testsession::Session().Parts());
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(Shared(reparser, image, files[i].Sector, 1), want[i]) << "forward " << files[i].Sector;
    for (size_t i = files.size(); i-- > 0;)
        EXPECT_EQ(Shared(reparser, image, files[i].Sector, 1), want[i]) << "backward " << files[i].Sector;
}

TEST_F(DeletedPhotoReparserTest, AnotherDeviceIsNotReadThroughTheLastOnesReadAhead)
{
    // Two cards with different photos at the same place.
    const QString first = WriteImage(dir, QStringLiteral("a.img"), {{0, "photo_exif.jpg"}});
    const QString second = WriteImage(dir, QStringLiteral("b.img"), {{0, "photo_jfif_exif.jpg"}});
    ASSERT_NE(Once(first, 0), Once(second, 0));
    DeletedPhotoReparser reparser(testsession::Session().Parts());
    EXPECT_EQ(Shared(reparser, first, 0, 1), Once(first, 0));
    EXPECT_EQ(Shared(reparser, second, 0, 1), Once(second, 0));
    EXPECT_EQ(Shared(reparser, first, 0, 1), Once(first, 0));
}

TEST_F(DeletedPhotoReparserTest, BuildsItsSignatureIndexOncePerScan)
{
    const QString image = WriteImage(dir, QStringLiteral("card.img"), {{0, "photo_exif.jpg"}});
    DeletedPhotoReparser reparser(testsession::Session().Parts());
    ASSERT_TRUE(Shared(reparser, image, 0, 1).Found);
    // The types switched off between scans: the running scan keeps its
    // index, the next one reads the list again.
    {
        QMutexLocker lock(&testsession::Store().ModelMutex);
        testsession::Store().CheckedHeaderList.clear();
    }
    EXPECT_TRUE(Shared(reparser, image, 0, 1).Found);
    EXPECT_FALSE(Shared(reparser, image, 0, 2).Found);
    // Released (the model emptied), it starts over too.
    LoadShippedLists();
    reparser.Release();
    EXPECT_EQ(Shared(reparser, image, 0, 2), Once(image, 0));
}

} // namespace
