/*
 * Checks what the file-system probe reads from boot sectors and volume headers built by hand. The
 * NTFS test walks a whole image file through WalkDisk, the HFS test probes a prepared record
 * through a sector reader, and the FAT test passes sectors straight from memory. Expected sector
 * numbers follow from the offsets put into the bytes.
 */
#include "device/FileSystemProbe.h"

#include "DiskImageBuilder.h"
#include "WalkTestSupport.h"

#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using B = DiskImageBuilder;

// An unpartitioned NTFS medium whose MFT starts at sector 32 and whose
// volume-information record (record 3 of 1024 bytes) holds the given
// attributes from offset 56.
QByteArray NtfsMedium(const QByteArray &attributes)
{
    QByteArray bytes(40 * 512, '\0');
    bytes.replace(3, 8, "NTFS    ");
    qToLittleEndian<quint16>(512, bytes.data() + 11);
    bytes[13] = 8;
    bytes[21] = char(0xF8);
    qToLittleEndian<quint64>(39, bytes.data() + 40);
    qToLittleEndian<quint64>(4, bytes.data() + 48);
    bytes[64] = char(0xF6); // records of 2^10 bytes
    bytes[510] = char(0x55);
    bytes[511] = char(0xAA);
    // Cluster 4 of 8 sectors is sector 32, and three records of two sectors each bring record 3 to
    // sector 38. It fills the last two of the medium's 40 sectors.
    char *record = bytes.data() + 38 * 512;
    qToLittleEndian<quint16>(56, record + 20);
    std::copy(attributes.begin(), attributes.end(), record + 56);
    return bytes;
}

// The length is written as given, whatever the text's real size, so a case can make the two
// disagree. The text starts at byte 24 as UTF-16, low byte first: CAMERA adds 12 bytes.
QByteArray Attribute(quint32 type, quint32 length, const QString &text = {})
{
    QByteArray a(24, '\0');
    qToLittleEndian<quint32>(type, a.data());
    qToLittleEndian<quint32>(length, a.data() + 4);
    for (QChar c : text) {
        a.append(char(c.unicode() & 0xFF));
        a.append(char(c.unicode() >> 8));
    }
    return a;
}

TEST(FileSystemProbe, NtfsVolumeLabelsStayInsideTheirRecord)
{
    struct Case { const char *what; QByteArray attributes; const char *name; };
    const QByteArray standard = Attribute(0x10, 24);
    const Case cases[] = {
        {"label after another attribute", standard + Attribute(0x60, 24 + 12, "CAMERA"), "CAMERA"},
        {"empty label", Attribute(0x60, 24), "Untitled-NT"},
        {"no label attribute", standard + Attribute(0xFFFFFFFF, 0), "Untitled-NT"},
        {"length running past the record", Attribute(0x60, 0xFFFFFF00, "HUGE"), "HUGE"},
        {"attribute of length zero", Attribute(0x30, 0), "Untitled-NT"},
        {"attribute running past the record", Attribute(0x30, 5000), "Untitled-NT"},
        {"label longer than a name holds", Attribute(0x60, 24 + 200, QString(100, 'L')), ""},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString image = dir.filePath("ntfs.img");
        ASSERT_TRUE(B::MakeFile(image, 0));
        ASSERT_TRUE(B::WriteAt(image, 0, NtfsMedium(c.attributes)));
        const QList<VOLUMEINFO> records = WalkDisk(TestDisk(image, 40 * 512));
        ASSERT_EQ(records.size(), 1);
        // An empty name in the table stands for the cut label: 100 letters go in and 64 come out.
        const QString expected = *c.name ? QString::fromLatin1(c.name) : QString(64, 'L');
        EXPECT_EQ(records[0].VolumeName, expected);
        EXPECT_EQ(records[0].FsTag.toStdString(), "NTFS");
        EXPECT_EQ(records[0].SectorCount, 40u);
        EXPECT_EQ(records[0].NtfsMftSector, 32u);
    }
}

TEST(FileSystemProbe, FatKindText)
{
    QByteArray sector(512, '\0');
    sector[1] = 0x3C;
    sector.replace(54, 8, "FAT16   ");
    EXPECT_EQ(FileSystemProbe::ProbeFatKindText(sector), 4);
    sector.replace(54, 8, "FAT12   ");
    EXPECT_EQ(FileSystemProbe::ProbeFatKindText(sector), 0);
    // The FAT12 text is still at 54, so with 0x58 in byte 1 the text at 82 has to decide; with 5
    // neither text counts.
    sector[1] = 0x58;
    sector.replace(82, 8, "FAT32   ");
    EXPECT_EQ(FileSystemProbe::ProbeFatKindText(sector), 11);
    sector[1] = 5;
    EXPECT_EQ(FileSystemProbe::ProbeFatKindText(sector), 0);
    EXPECT_EQ(FileSystemProbe::ProbeFatKindText(QByteArray()), 0);
}

TEST(FileSystemProbe, HfsWrapperFindsItsEmbeddedVolume)
{
    // The partition at 409640 with 4096-byte allocation blocks from sector 6
    // and the embedded volume from allocation block 2.
    QTemporaryDir dir;
    const QString image = dir.filePath("wrapper.img");
    ASSERT_TRUE(B::MakeFile(image, 420000ull * 512));
    // The directory block lies two sectors into the partition. Allocation block 2 of 8 sectors,
    // counted from sector 6, puts the embedded volume at 409640 + 6 + 16 = 409662, and its header
    // again two sectors on, at 409664.
    ASSERT_TRUE(B::WriteAt(image, 409642ull * 512, B::HfsMasterDirectoryBlock("Old Mac", 4096, 6, 2)));
    ASSERT_TRUE(B::WriteAt(image, 409664ull * 512, B::HfsPlusHeader("H+", 4096, 1200)));
    const DiskSectorReader reader(image, 512);
    VOLUMEINFO record;
    record.StartSector = 409640;
    record.SectorCount = 10000;
    record.HfsStartSector = 409640;
    record.VolumeName = QStringLiteral("partition name");
    FileSystemProbe(reader).ProbeHfsVolume(record);
    EXPECT_EQ(record.StartSector, 409662u);
    // 1200 blocks of 8 sectors replace the partition's 10000, while HfsStartSector keeps pointing
    // at the wrapper.
    EXPECT_EQ(record.SectorCount, 9600u);
    EXPECT_EQ(record.HfsStartSector, 409640u);
    EXPECT_EQ(record.VolumeName.toStdString(), "Old Mac");
    EXPECT_EQ(record.DisplayName.toStdString(), "Old Mac");
    EXPECT_EQ(record.FsTag.toStdString(), "HFS+");
    EXPECT_EQ(record.FsClass, FsClassCode::HfsPlusOrNone);
}

} // namespace
