// The NTFS reader against other readers of the same images: The Sleuth Kit's
// fls (names, folders, deleted marks) and icat (bytes), ntfs-3g's ntfsls and
// ntfscluster (geometry). A test skips itself where the tool is missing.

#include "NtfsTestSupport.h"

#include "fs/ntfs/NtfsFreeClusters.h"
#include "fs/ntfs/NtfsRecordReader.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

using namespace ntfstest;

namespace {

bool IsWanted(const QString &path)
{
    // The suffix is lowered before the lookup, so x.JPG counts as jpg; new entries here must be
    // lower case.
    static const QStringList ext = {"jpg", "png", "gif", "bmp", "tif", "mp3", "ogg", "wav", "mov", "mp4", "avi"};
    return ext.contains(QFileInfo(path).suffix().toLower());
}

struct Listed
{
    QString Path;
    qint64 Record = 0;
    bool Deleted = false;
};

// fls -r -p: "r/r 64-128-2:\tpicture.png", "-/r * 71-128-2:\tDCIM/x.JPG".
QList<Listed> Fls(const QString &image, bool *ok)
{
    QList<Listed> out;
    const QByteArray text = RunTool("fls", {"-r", "-p", image}, ok);
    // For "-/r * 71-128-2:" the groups give "-/r", the deleted mark "* ", record 71 and, after the
    // tab, the path. Group 2 is empty for a file still in use.
    static const QRegularExpression line(QStringLiteral("^(\\S+) (\\* )?(\\d+)(-\\d+-\\d+)?:\\t(.*)$"));
    for (const QString &l : QString::fromUtf8(text).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(l);
        // The part after the slash is the type the record itself gives, so folders (d/d) drop out.
        // The "$" test looks at the start of the whole path, which leaves out top-level names such
        // as $MFT and whatever lies below such a folder.
        if (!m.hasMatch() || !m.captured(1).endsWith(QLatin1String("/r")) || m.captured(5).startsWith('$'))
            continue;
        // fls prints paths without a leading slash, while the keys of ByPath() have one.
        out.append({QLatin1Char('/') + m.captured(5), m.captured(3).toLongLong(), !m.captured(2).isEmpty()});
    }
    return out;
}

class NtfsOracle : public ::testing::TestWithParam<const char *>
{
};

// Compares in both directions: each wanted file of fls must be in the scan with the same record,
// mark and bytes, and then each file the scan found by name must be known to fls.
TEST_P(NtfsOracle, FilesAndDeletedMarksMatchFlsAndBytesMatchIcat)
{
    NTFS_REQUIRE_FUSE_IMAGES();
    const QString image = fixturePath(QString::fromLatin1(GetParam()));
    bool ok = false;
    const QList<Listed> listed = Fls(image, &ok);
    if (!ok)
        GTEST_SKIP() << "fls (sleuthkit) is not installed";
    // The sector size comes from the file's name alone, so another image with 4096-byte sectors
    // needs "4kn" in its name.
    const quint32 ss = QFileInfo(image).fileName().contains("4kn") ? 4096 : 512;
    ScanRun run;
    run.Run(image, quint64(QFileInfo(image).size()) / ss, ss);
    const QHash<QString, Entry> byPath = run.sink.ByPath();
    int compared = 0;
    for (const Listed &l : listed) {
        if (!IsWanted(l.Path))
            continue;
        SCOPED_TRACE(l.Path.toStdString());
        ASSERT_TRUE(byPath.contains(l.Path));
        const Entry &e = byPath.value(l.Path);
        EXPECT_EQ(e.Record.Id, l.Record);
        EXPECT_EQ(e.Record.Deleted != 0, l.Deleted);
        const QByteArray icat = RunTool("icat", {image, QString::number(l.Record)}, &ok);
        ASSERT_TRUE(ok);
        // Digests keep the message of a mismatch short where whole files would flood it.
        EXPECT_EQ(Sha256(run.Bytes(e)), Sha256(icat));
        ++compared;
    }
    EXPECT_GT(compared, 5);
    // Nothing of a wanted type outside "Raw Files" that fls does not know.
    QSet<QString> known;
    // Taken from the full listing, not just the wanted types, since the loop below does not filter
    // by suffix.
    for (const Listed &l : listed)
        known.insert(l.Path);
    for (auto it = byPath.cbegin(); it != byPath.cend(); ++it) {
        if (it->Record.IsFile() && !it->Record.FoundBySignature) {
            EXPECT_TRUE(known.contains(it.key())) << it.key().toStdString();
        }
    }
}

TEST_P(NtfsOracle, FreeClustersMatchNtfscluster)
{
    NTFS_REQUIRE_FUSE_IMAGES();
    const QString image = fixturePath(QString::fromLatin1(GetParam()));
    bool ok = false;
    const QString info = QString::fromUtf8(RunTool("ntfscluster", {"-i", "-f", image}, &ok));
    if (!ok)
        GTEST_SKIP() << "ntfscluster (ntfs-3g) is not installed";
    static const QRegularExpression freeLine(QStringLiteral("bytes of free space\\s*:\\s*(\\d+)"));
    const QRegularExpressionMatch found = freeLine.match(info);
    ASSERT_TRUE(found.hasMatch()) << info.toStdString();
    const quint32 ss = QFileInfo(image).fileName().contains("4kn") ? 4096 : 512;
    ScanRun run;
    run.Run(image, quint64(QFileInfo(image).size()) / ss, ss);
    const auto context = run.reader->ReadContext();
    // Both are dereferenced below, so the test ends here if either is null.
    ASSERT_TRUE(context && context->Mft);
    NtfsRecordReader records(context->Volume, *context->Mft);
    QuietEvents events;
    const NtfsFreeClusters free = NtfsFreeClusters::Build(records, events);
    // The tool reports bytes and the reader counts clusters, hence the product: 100 free clusters
    // of 512 bytes would have to match 51200.
    EXPECT_EQ(free.FreeCount() * context->Volume.ClusterBytes(), found.captured(1).toULongLong());
}

INSTANTIATE_TEST_SUITE_P(Images, NtfsOracle, ::testing::Values("ntfs_fuse.img", "ntfs_c512.img", "ntfs_4kn.img"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             // The suffix must be unique and hold only letters, digits and
                             // underscores; ntfs_c512.img gives ntfs_c512.
                             return QFileInfo(QString::fromLatin1(info.param)).completeBaseName().toStdString();
                         });

} // namespace
