// An exFAT volume of 4096-byte sectors whose allocation bitmap cannot be read
// (exfat_reused_4k.img, tests/fixtures/build_49_exfat_reused_4k.sh): a bit
// that could not be read is not a free cluster. A live file's entry set
// places it whatever the bitmap; a deleted file over clusters whose bits are
// not known is judged by the clusters the live entries hold, and is a guess
// where a folder's listing was lost too.
#include "../FsTestSupport.h"

#include "ExFatImageWriter.h"
#include "ExFatVolumeLayout.h"

#include "device/ScopedSectorSource.h"
#include "fs/exfat/CexFAT.h"
#include "platform/fake/FakeSectorSource.h"

#include <QFile>

using namespace fstest;

namespace {

const QString kReusedPath = QStringLiteral("/memory/exfat-reused-4k.img");

QString ReusedSkipReason()
{
    QFile skip(fixturePath(QStringLiteral("exfat_reused_4k.skip")));
    if (skip.open(QIODevice::ReadOnly))
        return QString::fromUtf8(skip.readAll()).trimmed();
    return QString();
}

QByteArray ReusedWritten(const QString &path)
{
    return fixtureBytes(QStringLiteral("exfat_reused_4k/") + path.section(QLatin1Char('/'), -1));
}

// The offset in the image of the root's allocation bitmap entry (-1: none).
qsizetype BitmapEntryAt(const ExFatImageWriter &layout, const QByteArray &bytes)
{
    const qsizetype root = qsizetype(layout.ClusterOffset(layout.Root()));
    for (qsizetype at = root; at + 32 <= root + qsizetype(layout.ClusterBytes()) && bytes[at] != 0; at += 32)
        if (quint8(bytes[at]) == 0x81)
            return at;
    return -1;
}

// The volume with its bitmap copied to the heap's last cluster, which the
// bitmap entry names from then on; cluster 2, where it lay, keeps the old
// bytes but one bit, that of cluster clear (a bitmap one write behind).
QByteArray WithBitmapMoved(const QByteArray &clean, quint32 clear, quint32 *moved)
{
    ExFatImageWriter w(clean);
    const qsizetype entry = BitmapEntryAt(w, clean);
    const quint32 from = qFromLittleEndian<quint32>(clean.constData() + entry + 20);
    const quint32 to = quint32(w.Boot().ClusterEnd() - 1);
    const qsizetype bytes = qsizetype(qFromLittleEndian<quint64>(clean.constData() + entry + 24));
    QByteArray &image = w.Bytes();
    image.replace(qsizetype(w.ClusterOffset(to)), bytes, clean.mid(qsizetype(w.ClusterOffset(from)), bytes));
    qToLittleEndian<quint32>(to, image.data() + entry + 20);
    w.SetFat(to, 0xFFFFFFFF);
    w.SetBitmap(to, true);
    image[qsizetype(w.ClusterOffset(from) + (clear - 2) / 8)] =
        char(quint8(image[qsizetype(w.ClusterOffset(from) + (clear - 2) / 8)]) & ~(1u << ((clear - 2) % 8)));
    *moved = to;
    return image;
}

} // namespace

// The camera's layout: new.wav (two clusters, NoFatChain) written over the
// first clusters of the deleted DCIM/old.wav, whose set still names
// new.wav's first cluster; DCIM/gone.jpg deleted, its clusters left as they
// were. With the bitmap's cluster unreadable, new.wav is whole and unmarked
// as with the bitmap read (its set places it), old.wav lost its start to it
// and is marked damaged, never given back unmarked with new.wav's bytes, and
// gone.jpg, over clusters no live entry holds, is whole and unmarked where
// every folder was read. Where /MISC's listing is lost as well, the clusters
// no listed entry holds may be its files': gone.jpg is then a guess, marked.
// A bitmap that cannot be read is not given up for cluster 2's bytes where
// the entry names another cluster. A saved scan reads every unmarked file
// back as the scan did.
TEST(ExFatUnreadBitmap, ALiveFileIsPlacedByItsSetAndADeletedOneIsJudgedByTheLiveEntries)
{
    const QString reason = ReusedSkipReason();
    if (!reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    const QByteArray clean = fixtureBytes(QStringLiteral("exfat_reused_4k.img"));
    ASSERT_FALSE(clean.isEmpty());
    ExFatImageWriter layout(clean);
    ASSERT_EQ(layout.Boot().BytesPerSector, 4096u);
    const qsizetype bitmapEntry = BitmapEntryAt(layout, clean);
    ASSERT_GE(bitmapEntry, 0);
    const quint32 bitmap = qFromLittleEndian<quint32>(clean.constData() + bitmapEntry + 20);
    ASSERT_EQ(bitmap, 2u);
    const auto rootSets = exfatlayout::SetsOf(layout, clean, layout.Root());
    ASSERT_TRUE(rootSets.contains(QStringLiteral("MISC")) && rootSets.contains(QStringLiteral("new.wav")));
    const quint32 misc = rootSets.value(QStringLiteral("MISC")).First;
    quint32 moved = 0;
    const QByteArray movedImage = WithBitmapMoved(clean, rootSets.value(QStringLiteral("new.wav")).First + 1, &moved);

    auto source = std::make_shared<FakeSectorSource>();
    ScopedSectorSource scope(source);
    enum Bitmap { Read, Unreadable, MovedUnreadable };
    struct Case
    {
        const char *what;
        Bitmap bitmap;
        bool miscUnread;
        quint8 goneMark; // the mark gone.jpg is listed with
    };
    const Case cases[] = {
        {"the bitmap read", Read, false, DamageMarks::None},
        {"the bitmap unreadable", Unreadable, false, DamageMarks::None},
        {"the bitmap and /MISC unreadable", Unreadable, true, DamageMarks::ClustersGuessed},
        {"/MISC unreadable", Read, true, DamageMarks::None},
        // Cluster 2 marks the bitmap's first cluster and the root's, as a
        // bitmap would: it is not read for the bitmap that cannot be.
        {"the bitmap elsewhere unreadable, cluster 2 a bitmap one write behind", MovedUnreadable, false,
         DamageMarks::None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        source->RemoveImage(kReusedPath); // and the reads that failed before
        source->SetImage(kReusedPath, c.bitmap == MovedUnreadable ? movedImage : clean);
        if (c.bitmap != Read)
            source->AddUnreadable(kReusedPath, layout.ClusterOffset(c.bitmap == Unreadable ? bitmap : moved),
                                  layout.ClusterBytes());
        if (c.miscUnread)
            source->AddUnreadable(kReusedPath, layout.ClusterOffset(misc), layout.ClusterBytes());
        ScanRun<CexFAT> run;
        run.Run(kReusedPath, 4096, 0, quint64(clean.size()) / 4096);
        EXPECT_EQ(run.reader.BitmapCluster(), c.bitmap == MovedUnreadable ? moved : bitmap);
        const auto files = run.FilesByPath();

        std::vector<const char *> live = {"/new.wav", "/DCIM/a-1.jpg", "/DCIM/a-2.jpg"};
        if (!c.miscUnread)
            live.push_back("/MISC/m.jpg");
        for (const char *path : live) {
            SCOPED_TRACE(path);
            const RecordingSink::Entry *e = files.value(QString::fromLatin1(path), nullptr);
            ASSERT_NE(e, nullptr);
            EXPECT_FALSE(e->Record.Deleted);
            EXPECT_EQ(e->Record.Damaged, DamageMarks::None);
            EXPECT_EQ(ReadBack(run.reader, e->Record), ReusedWritten(QString::fromLatin1(path)));
        }

        const RecordingSink::Entry *old = files.value(QStringLiteral("/DCIM/old.wav"), nullptr);
        ASSERT_NE(old, nullptr);
        EXPECT_TRUE(old->Record.Deleted);
        EXPECT_EQ(old->Record.Damaged, DamageMarks::Doubted) << "lost its start to new.wav, not said";

        const RecordingSink::Entry *gone = files.value(QStringLiteral("/DCIM/gone.jpg"), nullptr);
        ASSERT_NE(gone, nullptr);
        EXPECT_TRUE(gone->Record.Deleted);
        EXPECT_EQ(gone->Record.Damaged, c.goneMark);
        EXPECT_EQ(ReadBack(run.reader, gone->Record), ReusedWritten(QStringLiteral("gone.jpg")));

        // A saved scan reads the unmarked files back as the scan did.
        ExFatReaderState state;
        run.reader.SaveState(&state, 4096);
        ScanRun<CexFAT> again;
        again.reader.SetScanSetup(again.Setup(ScanList()));
        again.reader.SetVolume(0, quint64(clean.size()) / 4096, kReusedPath, 4096);
        ASSERT_TRUE(again.reader.RestoreSavedState(state));
        for (const RecordingSink::Entry *e : run.sink.Files())
            again.reader.ClaimListedFile(e->Record);
        for (const RecordingSink::Entry *e : run.sink.Files()) {
            if (e->Record.Damaged == DamageMarks::None) {
                EXPECT_EQ(ReadBack(again.reader, e->Record), ReadBack(run.reader, e->Record)) << e->Name.toStdString();
            }
        }
    }
}
