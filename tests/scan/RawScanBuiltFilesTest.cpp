#include "ScanTestSupport.h"

#include "../formats/ImageBuilders.h"

#include <QTemporaryDir>

using namespace scantest;
using namespace ImageBuilders;

namespace {

struct Built
{
    QByteArray bytes;
    const char *folder;
    const char *group;
    const char *name; // empty: named by its start sector
};

} // namespace

// The files of the formats no tool here writes, as the builders make them,
// laid into an image between filler sectors: each is found whole at its start,
// named and filed in its group and type folder.
TEST(RawScan, FindsTheBuilderMadeFilesInTheirGroupAndTypeFolders)
{
    LoadShippedLists();
    const QByteArray ajp = AjpHeader() + AjpRecord("Width") + AjpRecord("Image", "garden") + AjpRecord("Clear");
    const Built files[] = {
        {QuickTimePict(QByteArray(3000, '\xAB')), "PCT", "Photos", ""},
        {RpsForm(2000), "RPS", "Audio", ""},
        {PspHeader(7) + PspBlock(0, 100) + PspBlock(1, 700) + PspBlock(2, 40), "PSP", "Photos", ""},
        {ajp, "AJP", "Video", "garden.AJP"},
        {InddDocument(3, InddObject(QByteArray(900, 'x')) + InddObject(QByteArray(60, 'y'))), "INDD", "Photos", ""},
    };
    const QByteArray filler(3 * 512, 'Z');
    QByteArray image = filler;
    QList<qint64> sectors;
    for (const Built &b : files) {
        sectors.append(image.size() / 512);
        image += b.bytes;
        image += QByteArray((512 - image.size() % 512) % 512, 'Z') + filler;
    }
    RawScanRun run;
    ASSERT_NO_FATAL_FAILURE(run.RunOn(image));
    const QHash<qint64, Find> finds = CollectFinds();
    for (int i = 0; i < int(std::size(files)); ++i) {
        const Built &b = files[i];
        ASSERT_TRUE(finds.contains(sectors[i])) << b.folder;
        const Find &f = finds[sectors[i]];
        // The PICT rule takes a little more than the end opcode: never less.
        if (QLatin1String(b.folder) == QLatin1String("PCT")) {
            EXPECT_GE(f.Size, quint64(b.bytes.size()));
            EXPECT_LT(f.Size, quint64(b.bytes.size()) + 512);
        } else {
            EXPECT_EQ(f.Size, quint64(b.bytes.size())) << b.folder;
        }
        const QString name = *b.name ? QString::fromLatin1(b.name)
                                     : QStringLiteral("%1.%2").arg(sectors[i]).arg(QLatin1String(b.folder));
        EXPECT_EQ(f.Name, name) << b.folder;
        EXPECT_EQ(f.Folder, QLatin1String(b.folder));
        EXPECT_EQ(f.Group, QLatin1String(b.group)) << b.folder;
    }
    EXPECT_EQ(finds.size(), int(std::size(files)));
    EXPECT_EQ(run.unreadable, 0u);
}
