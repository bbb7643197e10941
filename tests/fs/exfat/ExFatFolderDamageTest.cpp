// Folders of real exFAT volumes (written through the exFAT FUSE driver)
// damaged in one place: a byte changed anywhere in a folder's first entries
// (in the root, the label, bitmap and up-case entries too) loses no other
// file.
#include "../FsTestSupport.h"

#include "ExFatImageWriter.h"
#include "ExFatVolumeLayout.h"

#include "device/ScopedSectorSource.h"
#include "fs/exfat/CexFAT.h"
#include "platform/fake/FakeSectorSource.h"

using namespace fstest;

namespace {

const QString kFolderPath = QStringLiteral("/memory/exfat-folders.img");

struct ExFatFolderDamage : ::testing::Test
{
    std::shared_ptr<FakeSectorSource> source = std::make_shared<FakeSectorSource>();
    ScopedSectorSource scope{source};

    void Scan(ScanRun<CexFAT> &run, const QByteArray &bytes)
    {
        source->SetImage(kFolderPath, bytes);
        run.Run(kFolderPath, 512, 0, quint64(bytes.size()) / 512);
    }
};

} // namespace

// exfat_runs.img: every byte of the root's first entries (the volume label,
// allocation bitmap and up-case table entries, then /FIRST.JPG's set) and of
// /DCIM's first set (/DCIM/IMG_0001.JPG's) changed, one at a time, to its
// complement and to 0. The file whose set holds the byte may be lost, or come
// back marked; every other file comes back under its path as the undamaged
// volume gives it: a live file whole and unmarked, a deleted file with the
// same bytes or marked.
TEST_F(ExFatFolderDamage, EveryByteOfAFoldersFirstEntriesChangedLosesNoOtherFile)
{
    const QString reason = exfatlayout::RunsSkipReason();
    if (!reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    const QByteArray clean = exfatlayout::RunsImage();
    ExFatImageWriter layout(clean);
    const auto rootSets = exfatlayout::SetsOf(layout, clean, layout.Root());
    const exfatlayout::SetAt first = rootSets.value(QStringLiteral("FIRST.JPG"));
    const exfatlayout::SetAt dcim = rootSets.value(QStringLiteral("DCIM"));
    const exfatlayout::SetAt inDcim =
        exfatlayout::SetsOf(layout, clean, dcim.First).value(QStringLiteral("IMG_0001.JPG"));
    const qsizetype root = qsizetype(layout.ClusterOffset(layout.Root()));
    ASSERT_EQ(first.At, root + 96);
    ASSERT_EQ(inDcim.At, qsizetype(layout.ClusterOffset(dcim.First)));

    ScanRun<CexFAT> before;
    Scan(before, clean);
    const auto cleanFiles = before.FilesByPath();
    ASSERT_EQ(cleanFiles.size(), 12);
    QHash<QString, QByteArray> cleanBytes;
    for (auto it = cleanFiles.cbegin(); it != cleanFiles.cend(); ++it)
        cleanBytes.insert(it.key(), ReadBack(before.reader, it.value()->Record));

    struct Region
    {
        qsizetype from, to;
        QString own; // the file whose set holds these bytes ("" for none)
    };
    const Region regions[] = {
        {root, root + 96, QString()},
        {first.At, first.At + 32 * first.Entries, QStringLiteral("/FIRST.JPG")},
        {inDcim.At, inDcim.At + 32 * inDcim.Entries, QStringLiteral("/DCIM/IMG_0001.JPG")},
    };
    QStringList problems;
    int scans = 0;
    QByteArray bytes = clean; // changed in place, one byte at a time, and put back
    bytes.detach();
    for (const Region &region : regions) {
        for (qsizetype at = region.from; at < region.to; ++at) {
            const quint8 was = quint8(clean[at]);
            for (quint8 value : {quint8(~was), quint8(0)}) {
                if (value == was)
                    continue;
                bytes[at] = char(value);
                ScanRun<CexFAT> run;
                Scan(run, bytes);
                ++scans;
                const QString where = QStringLiteral("byte %1 of the %2 set at %3 = 0x%4: ")
                                          .arg(at - region.from)
                                          .arg(region.own.isEmpty() ? QStringLiteral("root's own") : region.own)
                                          .arg(region.from)
                                          .arg(value, 2, 16, QLatin1Char('0'));
                const auto files = run.FilesByPath();
                for (auto it = cleanFiles.cbegin(); it != cleanFiles.cend(); ++it) {
                    const RecordingSink::Entry *e = files.value(it.key(), nullptr);
                    const bool own = it.key() == region.own;
                    if (e == nullptr) {
                        if (!own)
                            problems << where + it.key() + QStringLiteral(" lost");
                        continue;
                    }
                    const bool marked = e->Record.Damaged != 0;
                    const bool same = ReadBack(run.reader, e->Record) == cleanBytes.value(it.key());
                    if (!marked && !same)
                        problems << where + it.key() + QStringLiteral(" comes back with other bytes, unmarked");
                    else if (!own && !it.value()->Record.Deleted && marked)
                        problems << where + it.key() + QStringLiteral(" marked damaged");
                    else if (!own && !it.value()->Record.Damaged && marked)
                        problems << where + it.key() + QStringLiteral(" (deleted, whole) marked damaged");
                }
                source->RemoveImage(kFolderPath); // the bytes are no longer shared: put back in place
                bytes[at] = char(was);
            }
        }
    }
    EXPECT_GE(scans, 96 + 32 * (first.Entries + inDcim.Entries));
    EXPECT_TRUE(problems.isEmpty()) << problems.size() << " problems, the first:\n"
                                    << problems.mid(0, 30).join(QLatin1Char('\n')).toStdString();
}
