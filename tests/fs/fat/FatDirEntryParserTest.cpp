#include "fs/fat/FatDirEntryParser.h"
#include "formats/tagNTDIR.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A short entry: 11 name bytes, attributes, first cluster, size, dates.
QByteArray ShortEntry(const char *name11, quint8 attr, quint32 cluster, quint32 size, quint16 date = 0x52CF,
                      quint16 time = 0x5000)
{
    QByteArray e(32, '\0');
    std::memcpy(e.data(), name11, 11);
    e[11] = char(attr);
    e[14] = char(0x11), e[15] = char(0x22); // creation time
    e[16] = char(0x21), e[17] = char(0x50); // creation date
    e[20] = char((cluster >> 16) & 0xFF), e[21] = char(cluster >> 24);
    e[22] = char(time & 0xFF), e[23] = char(time >> 8);
    e[24] = char(date & 0xFF), e[25] = char(date >> 8);
    e[26] = char(cluster & 0xFF), e[27] = char((cluster >> 8) & 0xFF);
    for (int i = 0; i < 4; ++i)
        e[28 + i] = char((size >> (8 * i)) & 0xFF);
    return e;
}

// The long-name entries of name for the short entry, in disk order (last part first).
QByteArray LongEntries(const QString &name, const QByteArray &shortEntry, bool deleted = false)
{
    const quint8 sum = FatDirEntryParser::ShortNameChecksum(reinterpret_cast<const unsigned char *>(shortEntry.data()));
    const int parts = int((name.size() + 12) / 13);
    QByteArray out;
    static const int at[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    for (int p = parts; p >= 1; --p) {
        QByteArray e(32, '\0');
        e[0] = char(deleted ? 0xE5 : (p | (p == parts ? 0x40 : 0)));
        e[11] = 0x0F;
        e[13] = char(sum);
        for (int k = 0; k < 13; ++k) {
            const int i = (p - 1) * 13 + k;
            const quint16 u = i < name.size() ? name[i].unicode() : (i == name.size() ? 0 : 0xFFFF);
            e[at[k]] = char(u & 0xFF);
            e[at[k] + 1] = char(u >> 8);
        }
        out += e;
    }
    return out;
}

struct Parser
{
    FatKind kind = FatKind::Fat32;
    QHash<quint32, QByteArray> sectors; // first sectors of clusters
    QList<quint32> reads;

    FatDirEntryParser Make()
    {
        FatEntryContext ctx;
        ctx.Kind = kind;
        ctx.BytesPerSector = 512;
        ctx.ClusterCount = 0x0FFFFFF0;
        ctx.DataSectors = quint64(1) << 30;
        ctx.ReadFirstSector = [this](quint32 cluster, unsigned char *out) {
            reads.append(cluster);
            // A sector not set reads as zeros; a set one gives at most 512 bytes.
            const QByteArray s = sectors.value(cluster);
            std::memset(out, 0, 512);
            std::memcpy(out, s.constData(), size_t(qMin<qsizetype>(s.size(), 512)));
            return true;
        };
        return FatDirEntryParser(ctx);
    }
    bool Parse(const QByteArray &data, quint32 offset, tagNTDIR *r, QString *name, const QByteArray &prev = {},
               quint32 dirCluster = 0)
    {
        qint64 id = 10;
        return Make().ParseDirEntry(data, offset, r, name, prev, dirCluster, &id);
    }
};

} // namespace

TEST(FatDirEntry, DeletedShortNameLosesItsFirstCharacterButALongNameStays)
{
    Parser p;
    const QByteArray entry = ShortEntry("\xE5OTO0001JPG", 0x20, 40, 1000);
    tagNTDIR r;
    QString name;
    ASSERT_TRUE(p.Parse(entry, 0, &r, &name));
    EXPECT_EQ(name, QLatin1String("XOTO0001.JPG"));
    EXPECT_TRUE(r.Deleted);

    const QByteArray withLong = LongEntries(QStringLiteral("Photo of the family reunion.jpg"), ShortEntry("POTO0001JPG", 0x20, 40, 1000), true) + entry;
    tagNTDIR r2;
    ASSERT_TRUE(p.Parse(withLong, quint32(withLong.size() - 32), &r2, &name));
    EXPECT_EQ(name, QLatin1String("Photo of the family reunion.jpg"));
}

TEST(FatDirEntry, LongNameBeginsInThePreviousCluster)
{
    Parser p;
    const QByteArray sfn = ShortEntry("LONGNA~1JPG", 0x20, 50, 10);
    const QByteArray longs = LongEntries(QStringLiteral("A name spread over two clusters.jpg"), sfn);
    ASSERT_EQ(longs.size(), 3 * 32);
    const QByteArray previous = QByteArray(1024 - 64, '\x01') + longs.left(64);
    const QByteArray data = longs.mid(64) + sfn;
    tagNTDIR r;
    QString name;
    ASSERT_TRUE(p.Parse(data, 32, &r, &name, previous));
    EXPECT_EQ(name, QLatin1String("A name spread over two clusters.jpg"));
}

TEST(FatDirEntry, LongNameOfAnotherShortEntryIsNotTaken)
{
    Parser p;
    const QByteArray stale = LongEntries(QStringLiteral("stale name.jpg"), ShortEntry("OTHER   JPG", 0x20, 3, 1));
    const QByteArray data = stale + ShortEntry("PHOTO   JPG", 0x20, 60, 10);
    tagNTDIR r;
    QString name;
    ASSERT_TRUE(p.Parse(data, quint32(data.size() - 32), &r, &name));
    EXPECT_EQ(name, QLatin1String("PHOTO.JPG"));
}

TEST(FatDirEntry, MoreThanTwentyLongNameEntriesRejectTheEntry)
{
    Parser p;
    const QByteArray sfn = ShortEntry("LONGNA~1JPG", 0x20, 50, 10);
    const QByteArray data = LongEntries(QString(21 * 13, QLatin1Char('a')), sfn) + sfn;
    tagNTDIR r;
    QString name;
    EXPECT_FALSE(p.Parse(data, quint32(data.size() - 32), &r, &name));
}

TEST(FatDirEntry, ShortNamesCaseBitsSlashesAndDates)
{
    Parser p;
    p.kind = FatKind::Fat16;
    QByteArray lower = ShortEntry("TUNE    MP3", 0x20, 5, 100);
    lower[12] = char(0x18);
    tagNTDIR r;
    QString name;
    ASSERT_TRUE(p.Parse(lower, 0, &r, &name));
    EXPECT_EQ(name, QLatin1String("tune.mp3"));
    // FAT12 and FAT16 keep no creation date: it is the modification date.
    EXPECT_EQ(r.CreatedDate, r.ModifiedDate);
    EXPECT_EQ(r.CreatedTime, r.ModifiedTime);
    ASSERT_TRUE(p.Parse(ShortEntry("A/B     JPG", 0x20, 5, 100), 0, &r, &name));
    EXPECT_EQ(name, QLatin1String("A-B.JPG"));
    p.kind = FatKind::Fat32;
    tagNTDIR r32;
    ASSERT_TRUE(p.Parse(ShortEntry("PHOTO   JPG", 0x20, 5, 100), 0, &r32, &name));
    EXPECT_EQ(r32.CreatedDate, 0x5021u);
    EXPECT_EQ(r32.CreatedTime, 0x2211u);
}

TEST(FatDirEntry, AnEntryDatedZeroParsesButIsNotPlausible)
{
    Parser p;
    const QByteArray entry = ShortEntry("PHOTO   JPG", 0x20, 5, 100, 0, 0);
    tagNTDIR r;
    QString name;
    EXPECT_TRUE(p.Parse(entry, 0, &r, &name));
    quint32 probed = 0;
    EXPECT_EQ(p.Make().CheckDirEntry(reinterpret_cast<const unsigned char *>(entry.constData()), 1000, &probed),
              FatDirEntryParser::Reject);
}

// In a live root, a live entry that only its date or its missing archive bit
// makes implausible is doubted (the walk looks at its chain), not dropped;
// elsewhere, and for a deleted entry, it is rejected as before.
TEST(FatDirEntry, NoDateOrNoArchiveBitIsDoubtedInALiveRootOnly)
{
    struct Case
    {
        const char *what;
        QByteArray entry;
        bool liveDirectory;
        int expected;
    };
    const Case cases[] = {
        {"dated 0", ShortEntry("PHOTO   JPG", 0x20, 5, 100, 0, 0), true, FatDirEntryParser::Doubt},
        {"month 0", ShortEntry("PHOTO   JPG", 0x20, 5, 100, 0x520F), true, FatDirEntryParser::Doubt},
        {"no attribute", ShortEntry("PHOTO   JPG", 0x00, 5, 100), true, FatDirEntryParser::Doubt},
        {"read-only", ShortEntry("PHOTO   JPG", 0x01, 5, 100), true, FatDirEntryParser::Doubt},
        {"hidden and system", ShortEntry("PHOTO   JPG", 0x06, 5, 100), true, FatDirEntryParser::Doubt},
        {"read-only and archive", ShortEntry("PHOTO   JPG", 0x21, 5, 100), true, FatDirEntryParser::Accept},
        {"dated 0, not a live root", ShortEntry("PHOTO   JPG", 0x20, 5, 100, 0, 0), false, FatDirEntryParser::Reject},
        {"read-only, not a live root", ShortEntry("PHOTO   JPG", 0x01, 5, 100), false, FatDirEntryParser::Reject},
        {"deleted, dated 0", ShortEntry("\xE5HOTO   JPG", 0x20, 5, 100, 0, 0), true, FatDirEntryParser::Reject},
        {"deleted, read-only", ShortEntry("\xE5HOTO   JPG", 0x01, 5, 100), true, FatDirEntryParser::Reject},
        // An empty file: no cluster for the walk to check, nothing against it.
        {"empty, dated 0", ShortEntry("EMPTY   JPG", 0x20, 0, 0, 0, 0), true, FatDirEntryParser::Doubt},
        {"empty", ShortEntry("EMPTY   JPG", 0x20, 0, 0), true, FatDirEntryParser::Accept},
        {"empty, deleted", ShortEntry("\xE5MPTY   JPG", 0x20, 0, 0), true, FatDirEntryParser::Skip},
        {"empty, not a live root", ShortEntry("EMPTY   JPG", 0x20, 0, 0), false, FatDirEntryParser::Skip},
        {"empty, dated 0, not a live root", ShortEntry("EMPTY   JPG", 0x20, 0, 0, 0, 0), false, FatDirEntryParser::Reject},
    };
    Parser p;
    for (const Case &c : cases) {
        quint32 probed = 0;
        EXPECT_EQ(p.Make().CheckDirEntry(reinterpret_cast<const unsigned char *>(c.entry.constData()), 1000, &probed,
                                         c.liveDirectory),
                  c.expected)
            << c.what;
    }
}

TEST(FatDirEntry, DeletedFileGetsTheClusterWhoseDataFitsItsExtension)
{
    Parser p;
    // Deletion kept the low half 0x1234 only; the folder lies at 0x0003F000.
    p.sectors.insert(0x00031234, QByteArray("PK\x03\x04", 4) + QByteArray(508, '\0'));
    const QByteArray sfn = ShortEntry("\xE5" "EPORT~1DOC", 0x20, 0x1234, 5000);
    const QByteArray data = LongEntries(QStringLiteral("report.docx"), sfn, true) + sfn;
    tagNTDIR r;
    QString name;
    ASSERT_TRUE(p.Parse(data, quint32(data.size() - 32), &r, &name, {}, 0x0003F000));
    EXPECT_EQ(name, QLatin1String("report.docx"));
    EXPECT_EQ(r.Location, 0x00031234u);
    EXPECT_EQ(p.reads.value(1), 0x00031234u);
}

TEST(FatDirEntry, DeletedMpegReadsEveryCandidateAndKeepsItsCluster)
{
    Parser p;
    const QByteArray entry = ShortEntry("\xE5LIP    MPG", 0x20, 0x0777, 5000);
    tagNTDIR r;
    QString name;
    ASSERT_TRUE(p.Parse(entry, 0, &r, &name, {}, 0x00050000));
    EXPECT_EQ(r.Location, 0x0777u);
    EXPECT_EQ(p.reads.size(), 15);
}

TEST(FatDirEntry, DeletedFat32FolderFindsItsClusterByTheDotEntries)
{
    Parser p;
    QByteArray dots(512, '\0');
    dots[0] = '.';
    dots[32] = '.';
    dots[33] = '.';
    p.sectors.insert(0x00020010, dots);
    const QByteArray entry = ShortEntry("\xE5" "LDDIR     ", 0x10, 0x0010, 0);
    quint32 probed = 0;
    EXPECT_EQ(p.Make().CheckDirEntry(reinterpret_cast<const unsigned char *>(entry.constData()), 0x00100000, &probed),
              FatDirEntryParser::Accept);
    EXPECT_EQ(probed, 0x00020010u);
    tagNTDIR r;
    QString name;
    ASSERT_TRUE(p.Parse(entry, 0, &r, &name));
    EXPECT_EQ(r.Location, 0x00020010u);
    EXPECT_EQ(name, QLatin1String("XLDDIR"));
}

// A folder entry whose data does not begin with dot entries: in a live
// directory a live one is doubted (the walk asks the FAT whether it bears the
// folder out), elsewhere, and when deleted, it is rejected as before. One
// whose data holds them is taken.
TEST(FatDirEntry, ALiveFolderWithoutItsDotEntriesIsDoubtedInALiveDirectoryOnly)
{
    Parser p;
    p.kind = FatKind::Fat16;
    QByteArray dots(512, '\0');
    dots[0] = '.';
    dots[32] = '.';
    dots[33] = '.';
    p.sectors.insert(9, dots);
    struct Case
    {
        const char *what;
        QByteArray entry;
        bool liveDirectory;
        int expected;
    };
    const Case cases[] = {
        {"no dot entries, live directory", ShortEntry("DCIM       ", 0x10, 7, 0), true, FatDirEntryParser::Doubt},
        {"no dot entries, not a live directory", ShortEntry("DCIM       ", 0x10, 7, 0), false,
         FatDirEntryParser::Reject},
        {"no dot entries, deleted", ShortEntry("\xE5" "CIM       ", 0x10, 7, 0), true, FatDirEntryParser::Reject},
        {"dot entries", ShortEntry("DCIM       ", 0x10, 9, 0), true, FatDirEntryParser::Accept},
        {"dot entries, not a live directory", ShortEntry("DCIM       ", 0x10, 9, 0), false, FatDirEntryParser::Accept},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(p.Make().CheckDirEntry(reinterpret_cast<const unsigned char *>(c.entry.constData()), 1000, nullptr,
                                         c.liveDirectory),
                  c.expected)
            << c.what;
    }
}
