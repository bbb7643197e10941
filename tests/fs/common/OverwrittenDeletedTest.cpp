// Deleted files whose clusters a file written later took, deleted in turn:
// exFAT and NTFS volumes written by their drivers (exfat-fuse, ntfs-3g), each
// old photo's clusters the only free ones when a new file was written a second
// later. The old photos read back as the new files' bytes, and are marked
// damaged (their bytes may be another file's), as one a live file's clusters
// cross is; the new file, and a deleted photo nothing wrote over, are not.
// Before, the old photos came back unmarked, the new files' bytes at their
// head. The second new file is of a type not listed: it judges all the same.
#include "../WorkerTestSupport.h"

#include "device/ScopedSectorSource.h"
#include "platform/fake/FakeSectorSource.h"

using namespace workertest;

TEST(OverwrittenDeleted, ADeletedFileALaterDeletedFileWroteOverIsMarked)
{
    QFile skip(fixturePath(QStringLiteral("cut_reused.skip")));
    if (skip.open(QIODevice::ReadOnly))
        GTEST_SKIP() << skip.readAll().trimmed().toStdString();
    const auto written = [](const char *name) {
        return fixtureBytes(QStringLiteral("cut_reused/") + QLatin1String(name));
    };
    struct Case
    {
        const char *image;
        FsClassCode fileSystem;
    };
    for (const Case &c : {Case{"reused_exfat.img", FsClassCode::ExFat}, Case{"reused_ntfs.img", FsClassCode::Ntfs}}) {
        SCOPED_TRACE(c.image);
        const QString path = QStringLiteral("/memory/") + QLatin1String(c.image);
        auto source = std::make_shared<FakeSectorSource>();
        ScopedSectorSource scope{source};
        const QByteArray image = fixtureBytes(QString::fromLatin1(c.image));
        ASSERT_FALSE(image.isEmpty());
        source->SetImage(path, image);
        SessionRig rig;
        rig.Use(path, c.fileSystem, 512, 0, quint64(image.size()) / 512);
        ASSERT_NE(rig.Worker(), nullptr);
        ASSERT_TRUE(ScanToTheEnd(*rig.Worker()));
        const QHash<QString, tagNTDIR> files = rig.Files();
        struct Want
        {
            const char *name;
            const char *bytes; // the file whose bytes it reads back as
            quint8 mark;
        };
        const Want wants[] = {
            {"old.jpg", "new.mov", DamageMarks::Doubted},
            {"old2.jpg", "new2.txt", DamageMarks::Doubted},
            {"new.mov", "new.mov", DamageMarks::None},
            {"keep.jpg", "keep.jpg", DamageMarks::None},
        };
        for (const Want &w : wants) {
            SCOPED_TRACE(w.name);
            ASSERT_TRUE(files.contains(QLatin1String(w.name)));
            const tagNTDIR &r = files[QLatin1String(w.name)];
            EXPECT_TRUE(r.Deleted);
            EXPECT_EQ(rig.ReadBack(r), written(w.bytes));
            EXPECT_EQ(r.Damaged, w.mark);
        }
    }
}
