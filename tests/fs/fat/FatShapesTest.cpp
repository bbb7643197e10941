// Intact FAT volumes of shapes the sample cards lack, made with mkfs.vfat
// and mtools for each test: a root whose first cluster holds no file, root
// files without the archive bit or without a date, long names whose entries
// span three clusters. Every live file comes back under its own path with
// its own bytes.
#include "../FsTestSupport.h"

#include "MtoolsImage.h"

#include "device/ScopedSectorSource.h"
#include "fs/fat/CDosPartition.h"
#include "platform/fake/FakeSectorSource.h"

#include <QtEndian>

#include <cstring>
#include <set>

using namespace fstest;

namespace {

const QString kShapesPath = QStringLiteral("/memory/fat-shapes.img");

// A volume to format: its name in traces, its size and mkfs.vfat's options.
struct Volume
{
    const char *what;
    qint64 bytes;
    QStringList options;
};

struct FatShapes : ::testing::Test
{
    std::shared_ptr<FakeSectorSource> source = std::make_shared<FakeSectorSource>();
    ScopedSectorSource scope{source};
    std::unique_ptr<MtoolsImage> image = std::make_unique<MtoolsImage>();
    QByteArray bytes;
    FATBOOTINFO boot;
    QMap<QString, QByteArray> files; // what the volume holds, by path ("/DCIM/IMG_0003.JPG")

    void SetUp() override
    {
        ASSERT_TRUE(MtoolsImage::Missing().isEmpty()) << "tool not installed: " << MtoolsImage::Missing().toStdString();
    }
    void Format(qint64 volumeBytes, const QStringList &options)
    {
        ASSERT_TRUE(image->Format(volumeBytes, options)) << image->Error().toStdString();
    }
    // A new image formatted as v says, holding nothing yet.
    void FormatAnew(const Volume &v)
    {
        image = std::make_unique<MtoolsImage>();
        files.clear();
        Format(v.bytes, v.options);
    }
    // A photo of its own: photo_plain.jpg followed by the file's path.
    void Put(const QString &path)
    {
        const QByteArray data = MediaBytes(QStringLiteral("photo_plain.jpg")) + path.toUtf8();
        ASSERT_TRUE(image->Put(data, path.mid(1))) << image->Error().toStdString();
        files.insert(path, data);
    }
    // data written in under path, as it is.
    void PutBytes(const QString &path, const QByteArray &data)
    {
        ASSERT_TRUE(image->Put(data, path.mid(1))) << image->Error().toStdString();
        files.insert(path, data);
    }
    void Delete(const QString &path)
    {
        ASSERT_TRUE(image->Delete(path.mid(1))) << image->Error().toStdString();
        files.remove(path);
    }
    void Load()
    {
        bytes = image->Bytes();
        ASSERT_TRUE(FatBootSector::Parse(bytes.left(512), 512, quint64(bytes.size()), &boot));
    }
    void Scan(ScanRun<CDosPartition> &run)
    {
        source->SetImage(kShapesPath, bytes);
        run.Run(kShapesPath, 512, 0, quint64(bytes.size()) / 512);
    }
    // Every file of the volume, live, whole, under its own path, and no other
    // live file; those in except are not listed.
    void ExpectEveryFile(const ScanRun<CDosPartition> &run, const QStringList &except = {})
    {
        const auto found = run.FilesByPath();
        for (auto it = files.begin(); it != files.end(); ++it) {
            if (except.contains(it.key()))
                continue;
            SCOPED_TRACE(it.key().toStdString());
            const RecordingSink::Entry *e = found.value(it.key(), nullptr);
            ASSERT_NE(e, nullptr) << "found: " << QStringList(found.keys()).join(QLatin1String(", ")).toStdString();
            EXPECT_FALSE(e->Record.Deleted);
            EXPECT_FALSE(e->Record.Damaged);
            EXPECT_EQ(e->Record.Size, quint64(it.value().size()));
            EXPECT_EQ(ReadBack(run.reader, e->Record), it.value());
        }
        int live = 0;
        for (const RecordingSink::Entry *e : run.sink.Files())
            live += e->Kind == 1 && !e->Record.Deleted;
        EXPECT_EQ(live, files.size() - except.size());
    }

    // The byte offset of the live 8.3 entry NAME    EXT (in the fixed root
    // region or the data area).
    qsizetype EntryOffset(const char *name11) const
    {
        const qsizetype start = qsizetype((boot.ReservedSectors + quint64(boot.NumFats) * boot.FatSize) * 512);
        for (qsizetype at = start; at + 32 <= bytes.size(); at += 32)
            if (std::memcmp(bytes.constData() + at, name11, 11) == 0)
                return at;
        return -1;
    }
    quint32 Fat(quint32 cluster) const
    {
        const quint64 at = boot.ReservedSectors * 512ull;
        if (boot.Kind == FatKind::Fat32)
            return qFromLittleEndian<quint32>(bytes.constData() + at + cluster * 4) & 0x0FFFFFFF;
        return qFromLittleEndian<quint16>(bytes.constData() + at + cluster * 2);
    }
    // The clusters of a folder's chain that hold long-name entries and the
    // one that holds the 8.3 entry name11 (FAT32, one sector a cluster).
    void LongNamePlace(quint32 folder, const char *name11, std::set<quint32> *longName, quint32 *shortEntry) const
    {
        for (quint32 c = folder; c >= 2 && c < 0x0FFFFFF8; c = Fat(c)) {
            const qsizetype base = qsizetype(boot.ClusterToSector(c) * 512);
            for (qsizetype at = base; at < base + 512; at += 32) {
                if (bytes[at + 11] == 0x0F && bytes[at] != char(0xE5))
                    longName->insert(c);
                if (std::memcmp(bytes.constData() + at, name11, 11) == 0)
                    *shortEntry = c;
            }
        }
    }
};

QString LongName(int length)
{
    return QStringLiteral("Long") + QString(length - 8, QLatin1Char('n')) + QStringLiteral(".JPG");
}

} // namespace

// 512-byte clusters: the label and a long first name fill the root's first
// cluster, whose entries are none a file. The root goes on in its next
// clusters.
TEST_F(FatShapes, RootWhoseFirstClusterHoldsNoFileIsWalkedToItsEnd)
{
    Format(40 << 20, {"-F", "32", "-s", "1", "-n", "CARD"});
    Put(QLatin1Char('/') + LongName(193));
    Put(QStringLiteral("/IMG_0002.JPG"));
    ASSERT_TRUE(image->MakeFolder(QStringLiteral("DCIM")));
    Put(QStringLiteral("/DCIM/IMG_0003.JPG"));
    Load();
    std::set<quint32> longName;
    quint32 shortEntry = 0;
    LongNamePlace(boot.RootCluster, "LONGNN~1JPG", &longName, &shortEntry);
    ASSERT_EQ(longName, std::set<quint32>{boot.RootCluster});
    ASSERT_NE(shortEntry, boot.RootCluster);

    ScanRun<CDosPartition> run;
    Scan(run);
    ExpectEveryFile(run);
}

// Live root files without the archive bit (none, read-only, hidden, system)
// or whose date word is not a date: their chains and sizes agree with the
// volume, so they are listed, on FAT32 (the root's chain) and on FAT16 (the
// fixed root region). One whose size is more than its chain holds is not.
TEST_F(FatShapes, RootFilesWithoutTheArchiveBitOrADateAreListed)
{
    const Volume volumes[] = {
        {"FAT32", 40 << 20, {"-F", "32", "-s", "1", "-n", "CARD"}},
        {"FAT16", 16 << 20, {"-F", "16", "-n", "CARD"}},
    };
    struct Change
    {
        const char *path;
        QStringList attrib;
        int date; // the date word written, or -1
    };
    const Change changes[] = {
        {"/NONE.JPG", {"-a"}, -1},
        {"/READONLY.JPG", {"-a", "+r"}, -1},
        {"/HIDDEN.JPG", {"-a", "+h"}, -1},
        {"/SYSTEM.JPG", {"-a", "+s"}, -1},
        {"/ARCHRO.JPG", {"+r"}, -1},
        {"/NODATE.JPG", {}, 0},
        {"/MONTH0.JPG", {"-a"}, (41 << 9) | 15}, // 2021, month 0, day 15
        {"/DCIM/INFOLDER.JPG", {"-a"}, 0},
        {"/TOOLONG.JPG", {"-a"}, -1},
    };
    for (const Volume &v : volumes) {
        SCOPED_TRACE(v.what);
        FormatAnew(v);
        ASSERT_TRUE(image->MakeFolder(QStringLiteral("DCIM")));
        for (const Change &c : changes) {
            Put(QString::fromLatin1(c.path));
            if (!c.attrib.isEmpty()) {
                ASSERT_TRUE(image->Attrib(c.attrib, QString::fromLatin1(c.path).mid(1))) << image->Error().toStdString();
            }
        }
        Load();
        for (const Change &c : changes) {
            const QString base = QString::fromLatin1(c.path).section(QLatin1Char('/'), -1);
            const QByteArray name11 = base.section(QLatin1Char('.'), 0, 0).toLatin1().leftJustified(8, ' ')
                + base.section(QLatin1Char('.'), 1).toLatin1();
            const qsizetype at = EntryOffset(name11.constData());
            ASSERT_GE(at, 0) << c.path;
            if (c.date >= 0)
                qToLittleEndian(quint16(c.date), bytes.data() + at + 24);
            if (base == QLatin1String("TOOLONG.JPG")) // three clusters more than its chain
                qToLittleEndian(quint32(files.value(QString::fromLatin1(c.path)).size() + 3 * boot.ClusterBytes()),
                                bytes.data() + at + 28);
        }
        ScanRun<CDosPartition> run;
        Scan(run);
        ExpectEveryFile(run, {QStringLiteral("/TOOLONG.JPG")});
    }
}

// A live file without the archive bit (attribute 0) whose bytes start with a
// dot is a file: only data that starts with the dot and dot-dot entries of a
// folder makes such an entry a folder. In the root and in a folder, on FAT32
// and FAT16; a folder with attribute 0 is still walked.
TEST_F(FatShapes, FileWithoutTheArchiveBitWhoseBytesStartWithADotIsAFile)
{
    const Volume volumes[] = {
        {"FAT32", 40 << 20, {"-F", "32", "-s", "1", "-n", "CARD"}},
        {"FAT16", 16 << 20, {"-F", "16", "-n", "CARD"}},
    };
    const QByteArray photo = MediaBytes(QStringLiteral("photo_plain.jpg"));
    for (const Volume &v : volumes) {
        SCOPED_TRACE(v.what);
        FormatAnew(v);
        ASSERT_TRUE(image->MakeFolder(QStringLiteral("DCIM")));
        ASSERT_TRUE(image->MakeFolder(QStringLiteral("DCIM/100CARD")));
        const QString dotted[] = {QStringLiteral("/DOT.JPG"), QStringLiteral("/DCIM/DOT.JPG"),
                                  QStringLiteral("/DCIM/DOTNAME.JPG")};
        PutBytes(dotted[0], QByteArray(".") + photo);
        PutBytes(dotted[1], QByteArray(".a") + photo);
        PutBytes(dotted[2], QByteArray(".          ") + photo); // a dot entry's name, no dot-dot after it
        Put(QStringLiteral("/DCIM/100CARD/IMG_0001.JPG"));
        for (const QString &path : dotted) {
            ASSERT_TRUE(image->Attrib({"-a"}, path.mid(1))) << image->Error().toStdString();
        }
        ASSERT_TRUE(image->Attrib({"-a"}, QStringLiteral("DCIM/100CARD/IMG_0001.JPG")))
            << image->Error().toStdString();
        Load();
        const qsizetype folder = EntryOffset("100CARD    ");
        ASSERT_GE(folder, 0);
        bytes[folder + 11] = 0; // the folder's entry without its folder bit
        ScanRun<CDosPartition> run;
        Scan(run);
        ExpectEveryFile(run);
    }
}

// A name of 250 characters takes 20 long-name entries; with 512-byte
// clusters mtools places them, in a gap that deleted files left, over
// three clusters of the folder's chain (which lie apart on the volume), the
// 8.3 entry in the third. The name is read back whole, in the
// root and in a folder.
TEST_F(FatShapes, LongNameOverThreeClustersIsReadWhole)
{
    for (const QString &folder : {QString(), QStringLiteral("/DCIM")}) {
        SCOPED_TRACE(folder.isEmpty() ? "root" : "folder");
        image = std::make_unique<MtoolsImage>();
        files.clear();
        Format(40 << 20, {"-F", "32", "-s", "1", "-n", "CARD"});
        if (!folder.isEmpty()) {
            ASSERT_TRUE(image->MakeFolder(folder.mid(1)));
        }
        // The label, or the dot entries and S01, come first: the gap is
        // slots 12 to 32.
        const int firstGone = folder.isEmpty() ? 12 : 11;
        for (int i = 1; i <= 36; ++i)
            Put(folder + QStringLiteral("/S%1.JPG").arg(i, 2, 10, QLatin1Char('0')));
        for (int i = firstGone; i < firstGone + 21; ++i)
            Delete(folder + QStringLiteral("/S%1.JPG").arg(i, 2, 10, QLatin1Char('0')));
        Put(folder + QLatin1Char('/') + LongName(250));
        Put(folder + QStringLiteral("/AFTER.JPG"));
        Load();
        quint32 first = boot.RootCluster;
        if (!folder.isEmpty()) {
            const qsizetype at = EntryOffset("DCIM       ");
            ASSERT_GE(at, 0);
            first = qFromLittleEndian<quint16>(bytes.constData() + at + 26)
                | (quint32(qFromLittleEndian<quint16>(bytes.constData() + at + 20)) << 16);
        }
        std::set<quint32> longName;
        quint32 shortEntry = 0;
        LongNamePlace(first, "LONGNN~1JPG", &longName, &shortEntry);
        ASSERT_EQ(longName.size(), 2u);
        ASSERT_NE(shortEntry, 0u);
        ASSERT_EQ(longName.count(shortEntry), 0u);
        ASSERT_NE(*longName.rbegin() + 1, shortEntry);

        ScanRun<CDosPartition> run;
        Scan(run);
        ExpectEveryFile(run);
    }
}

// Empty files hold no cluster: their entries give cluster 0 and size 0. They
// are live files like any other, listed in the root and in folders, with or
// without the archive bit, on FAT12, FAT16 and FAT32; a deleted one is not.
TEST_F(FatShapes, EmptyFilesAreListed)
{
    const Volume volumes[] = {
        {"FAT12", 4 << 20, {"-F", "12"}},
        {"FAT16", 16 << 20, {"-F", "16", "-n", "CARD"}},
        {"FAT32", 40 << 20, {"-F", "32", "-s", "1", "-n", "CARD"}},
    };
    for (const Volume &v : volumes) {
        SCOPED_TRACE(v.what);
        FormatAnew(v);
        ASSERT_TRUE(image->MakeFolder(QStringLiteral("DCIM")));
        PutBytes(QStringLiteral("/EMPTY.JPG"), QByteArray());
        Put(QStringLiteral("/IMG_0001.JPG"));
        PutBytes(QStringLiteral("/NOARCH.JPG"), QByteArray());
        ASSERT_TRUE(image->Attrib({"-a"}, QStringLiteral("NOARCH.JPG"))) << image->Error().toStdString();
        PutBytes(QStringLiteral("/DCIM/i.jpg"), QByteArray());
        Put(QStringLiteral("/DCIM/IMG_0002.JPG"));
        PutBytes(QStringLiteral("/DCIM/GONE.JPG"), QByteArray());
        Delete(QStringLiteral("/DCIM/GONE.JPG"));
        Load();
        ScanRun<CDosPartition> run;
        Scan(run);
        ExpectEveryFile(run);
        const auto found = run.FilesByPath();
        for (const QString &path : {QStringLiteral("/EMPTY.JPG"), QStringLiteral("/DCIM/i.jpg")}) {
            const RecordingSink::Entry *e = found.value(path, nullptr);
            ASSERT_NE(e, nullptr) << path.toStdString();
            EXPECT_EQ(e->Record.Location, 0u);
            EXPECT_NE(e->Record.ModifiedDate, 0u) << path.toStdString();
        }
    }
}

// Short names with letters past ASCII, as mtools writes them (code page 850):
// capitals, lower case by the entry's case bits, and a first byte of 0xE5
// stored as 0x05. Each comes back under its own name.
TEST_F(FatShapes, ShortNamesBeyondAsciiAreReadInTheirCodePage)
{
    // mtools takes the names it is given in the locale's character set.
    qputenv("LC_ALL", "C.UTF-8");
    Format(4 << 20, {"-F", "12"});
    ASSERT_TRUE(image->MakeFolder(QStringLiteral("DCIM")));
    const QString paths[] = {
        QStringLiteral("/\u00D1.MP3"),                 // Ñ.MP3
        QStringLiteral("/\u00C7\u00D8\u00C9.JPG"),     // ÇØÉ.JPG
        QStringLiteral("/\u00F1o\u00F1o.mp3"),         // ñoño.mp3
        QStringLiteral("/\u00D51.JPG"),                 // Õ1.JPG
        QStringLiteral("/DCIM/\u00C0\u00DC\u00CA.JPG"), // ÀÜÊ.JPG
    };
    for (const QString &path : paths)
        Put(path);
    Load();
    ASSERT_GE(EntryOffset("\xA5       MP3"), 0);
    ASSERT_GE(EntryOffset("\x05" "1      JPG"), 0);
    ScanRun<CDosPartition> run;
    Scan(run);
    ExpectEveryFile(run);
}

// mtools writes the 8.3 entry of "3J,UC~.MOV" as "3J_UC~ " with a 0 byte for
// the last letter of its name, beside the long name (whose checksum is that
// entry's): mtools and Linux list the file under its long name. In the root,
// where entries are checked before they are taken, it is a file the volume
// bears out, on the fixed root and on a FAT32 root; in a folder too.
TEST_F(FatShapes, FileWhoseShortNameMtoolsPaddedWithAZeroIsListed)
{
    const Volume volumes[] = {
        {"FAT12", 4 << 20, {"-F", "12"}},
        {"FAT32", 40 << 20, {"-F", "32", "-s", "1"}},
    };
    for (const Volume &v : volumes) {
        SCOPED_TRACE(v.what);
        FormatAnew(v);
        ASSERT_TRUE(image->MakeFolder(QStringLiteral("DCIM")));
        Put(QStringLiteral("/3J,UC~.MOV"));
        Put(QStringLiteral("/DCIM/3J,UC~.MOV"));
        Put(QStringLiteral("/IMG_0002.JPG"));
        Load();
        ASSERT_GE(EntryOffset("3J_UC~ \0MOV"), 0) << "mtools no longer writes the 0 byte";
        ScanRun<CDosPartition> run;
        Scan(run);
        ExpectEveryFile(run);
    }
}
