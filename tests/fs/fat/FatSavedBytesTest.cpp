// Damage that no FAT structure shows, only the saved file's own bytes: a
// deleted JPEG whose first cluster now holds zeros, and a live JPEG whose
// size was lowered inside its last cluster, cut before its end-of-image
// marker. Volumes made with mkfs.vfat and mtools, JPEGs with imagemagick and
// exiftool; scanned by the FAT worker and saved as Recover saves them.
#include "../WorkerTestSupport.h"

#include "MtoolsImage.h"

#include "fs/fat/FatBootSector.h"
#include "platform/fake/FakeDestinationFs.h"
#include "recover/SaveEveryFind.h"

#include <QRegularExpression>
#include <QtEndian>

#include <cstring>

using namespace fstest;
using namespace workertest;

namespace {

QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A JPEG made by imagemagick with the given extra options.
QByteArray MakeJpeg(const QTemporaryDir &dir, const QString &name, const QStringList &options)
{
    const QString path = dir.filePath(name);
    const QStringList args = QStringList{"-size", "400x300", "-seed", "5", "plasma:red-blue", "-strip"} + options
                             + QStringList{path};
    if (!systemtools::RunTool(systemtools::Tool("convert"), args))
        return QByteArray();
    return FileBytes(path);
}

struct Card
{
    MtoolsImage image;
    QByteArray bytes;
    FATBOOTINFO boot;

    // The offset of the 8.3 entry of a root file ("CUT.JPG"; a deleted entry
    // matches without its first character).
    qsizetype EntryOffset(const char *name) const
    {
        const QString n = QString::fromLatin1(name);
        QByteArray field = n.section(QLatin1Char('.'), 0, 0).toLatin1().leftJustified(8, ' ');
        field += n.section(QLatin1Char('.'), 1).toLatin1().leftJustified(3, ' ');
        const qsizetype root = qsizetype((boot.ReservedSectors + quint64(boot.NumFats) * boot.FatSize) * 512);
        for (qsizetype at = root; at + 32 <= root + qsizetype(boot.RootEntries) * 32; at += 32)
            if (std::memcmp(bytes.constData() + at + 1, field.constData() + 1, 10) == 0)
                return at;
        return -1;
    }
    qsizetype FirstClusterOffset(qsizetype entry) const
    {
        const quint16 cluster = qFromLittleEndian<quint16>(bytes.constData() + entry + 26);
        return qsizetype(boot.ClusterToSector(cluster) * 512);
    }
    bool Write() { return image.SetBytes(bytes); }
};

} // namespace

TEST(FatSavedBytes, ADeletedJpegStartingWithZerosAndALiveJpegCutBeforeItsEndGetALineAndNoWholeJpegDoes)
{
    ASSERT_TRUE(MtoolsImage::Missing().isEmpty()) << "tool not installed: " << MtoolsImage::Missing().toStdString();
    for (const char *tool : {"convert", "exiftool"})
        ASSERT_FALSE(systemtools::Tool(tool).isEmpty()) << "tool not installed: " << tool;
    QTemporaryDir work;
    const QByteArray plain = MakeJpeg(work, QStringLiteral("plain.jpg"), {"-quality", "85"});
    const QByteArray progressive =
        MakeJpeg(work, QStringLiteral("progressive.jpg"), {"-quality", "90", "-interlace", "JPEG"});
    ASSERT_GT(plain.size(), 4096);
    ASSERT_GT(progressive.size(), 4096);
    // A camera's JPEG: EXIF with a thumbnail, which has an end marker of its own.
    const QByteArray exif = FileBytes(QStringLiteral(PHOTO_FIXTURE_DIR "/media/photo_exif.jpg"));
    ASSERT_GT(exif.size(), 1024);
    // Bytes after the end marker, as motion photos and maker trailers have.
    QByteArray trailer(6000, '\0');
    for (int i = 0; i < trailer.size(); ++i)
        trailer[i] = char((i * 37 + 11) & 0xFF);

    const struct
    {
        const char *name;
        QByteArray data;
        bool deleted;
    } files[] = {
        {"PLAIN.JPG", plain, false},     {"PROG.JPG", progressive, false}, {"EXIF.JPG", exif, false},
        {"TRAIL.JPG", plain + trailer, false}, {"CUT.JPG", plain, false},  {"KEPT.JPG", progressive, true},
        {"GONE.JPG", exif, true},       {"LONG.JPG", plain, false},
    };
    Card card;
    ASSERT_TRUE(card.image.Format(8 << 20, {"-F", "16", "-s", "1", "-n", "CARD"})) << card.image.Error().toStdString();
    for (const auto &f : files)
        ASSERT_TRUE(card.image.Put(f.data, QString::fromLatin1(f.name))) << card.image.Error().toStdString();
    for (const auto &f : files) {
        if (f.deleted) {
            ASSERT_TRUE(card.image.Delete(QString::fromLatin1(f.name))) << card.image.Error().toStdString();
        }
    }
    card.bytes = card.image.Bytes();
    ASSERT_TRUE(FatBootSector::Parse(card.bytes.left(512), 512, quint64(card.bytes.size()), &card.boot));
    ASSERT_EQ(card.boot.Kind, FatKind::Fat16);
    ASSERT_EQ(card.boot.ClusterBytes(), 512u);

    // The deleted file's first cluster wiped.
    const qsizetype gone = card.EntryOffset("GONE.JPG");
    ASSERT_GT(gone, 0);
    ASSERT_EQ(quint8(card.bytes[gone]), 0xE5);
    card.bytes.replace(card.FirstClusterOffset(gone), 512, QByteArray(512, '\0'));
    // The live file's size lowered by a few bytes, inside its last cluster.
    const qsizetype cut = card.EntryOffset("CUT.JPG");
    ASSERT_GT(cut, 0);
    const int inLast = plain.size() % 512 ? plain.size() % 512 : 512;
    const int lowered = qMin(4, inLast - 1);
    ASSERT_GT(lowered, 0);
    qToLittleEndian(quint32(plain.size() - lowered), card.bytes.data() + cut + 28);
    // Another's raised by a few bytes, into the zeros of its last cluster.
    const qsizetype raised = card.EntryOffset("LONG.JPG");
    ASSERT_GT(raised, 0);
    ASSERT_LE(inLast + 4, 512);
    ASSERT_EQ(card.bytes.mid(card.FirstClusterOffset(raised) + plain.size(), 4),
              QByteArray(4, '\0'));
    qToLittleEndian(quint32(plain.size() + 4), card.bytes.data() + raised + 28);
    ASSERT_TRUE(card.Write());

    SessionRig rig;
    const VolumeRef volume = rig.Use(card.image.Path(), FsClassCode::Fat);
    ASSERT_NE(rig.Worker(), nullptr);
    ASSERT_TRUE(ScanToTheEnd(*rig.Worker()));
    ASSERT_EQ(rig.FileList().size(), qsizetype(std::size(files)));

    testsession::ResetRunState();
    auto dest = std::make_shared<FakeDestinationFs>();
    SetDestinationFs(dest);
    const SaveEveryFind::Outcome out = SaveEveryFind::Run(rig.session, card.image.Path(),
                                                          FakeDestinationFs::RootPath(), *volume,
                                                          rig.session.FilesOf(FsClassCode::Fat));
    SetDestinationFs(nullptr);
    EXPECT_FALSE(out.Failed);
    // Every file saved and counted, the damaged ones too.
    EXPECT_EQ(out.Saved, quint32(std::size(files)));
    const QStringList expected = {QStringLiteral("ONE.JPG: zeros at its start"),
                                  QStringLiteral("/CUT.JPG: no end marker"),
                                  QStringLiteral("/LONG.JPG: 4 bytes past its end marker, zeros first")};
    EXPECT_EQ(out.Damaged.size(), expected.size()) << qPrintable(out.Damaged.join(QLatin1Char('\n')));
    for (const QString &line : expected)
        EXPECT_EQ(out.Damaged.filter(QRegularExpression(QRegularExpression::escape(line) + QLatin1Char('$'))).size(),
                  1)
            << qPrintable(line) << "\n"
            << qPrintable(out.Damaged.join(QLatin1Char('\n')));
}
