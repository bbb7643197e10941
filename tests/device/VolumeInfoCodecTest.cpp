/*
 * Pins the stored form of a VOLUMEINFO: a 2678-byte little-endian record with texts, numbers and
 * flags at fixed offsets. SampleRecord feeds most tests; the golden test checks what Encode writes
 * where, and the round trip that Decode undoes it. The rest covers texts that overrun their
 * fields, bytes that reading must ignore, the medium's identity, and records that Decode must
 * refuse. Moving a field would make Decode misread records already stored.
 */
#include "device/VolumeInfoCodec.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Identity stays unset, so that bytes 2552 to 2583 are expected to be zero. Numbers such as
// 0x0102030405060708 have distinct bytes, so that a wrong byte order shows.
VOLUMEINFO SampleRecord()
{
    VOLUMEINFO r;
    r.VolumeName = QStringLiteral("Camera");
    r.SetDisplayName(QStringLiteral("NO NAME"));
    r.SetMountPoint(QStringLiteral("/media/card"));
    r.ImageTime = QStringLiteral("Sat Dec 12 2026 , 03:09:32");
    r.SetDevicePath(QStringLiteral("/dev/sdb"));
    r.CoreStorageDiskPath = QStringLiteral("/dev/sdc");
    r.SerialText = QStringLiteral("SN123");
    r.MediaName = QStringLiteral("Generic Media");
    r.SizeText = QStringLiteral("7.45 GB");
    r.BsdName = QStringLiteral("sdb1");
    r.FsTag = QStringLiteral("FAT32");
    r.SizeBytes = 0x0102030405060708ull;
    r.StartSector = 2048;
    r.SectorCount = 0x1122334455ull;
    r.MapEntryCount = 3;
    r.HfsStartSector = 2;
    r.MediaKind = MediaKindCode::ImageRemovableDisk;
    r.VolumeIndex = 4;
    r.DeviceNumber = 7;
    r.ParentNumber = 5;
    r.VolumeSubKind = 2;
    r.SectorSize = 512;
    r.Removable = true;
    r.FsClass = FsClassCode::Fat;
    r.NoFileSystem = true;
    r.IpodMedia = true;
    r.IsBootVolume = true;
    r.PartitionTypeCode = 0x0C;
    r.Hidden = true;
    r.Mounted = true;
    r.PartitionScheme = PartitionSchemeCode::MbrChain;
    r.CoreStorage = true;
    r.DiskutilVolume = true;
    r.NtfsSectorsPerCluster = 0xA1B2;
    r.NtfsMftSector = 0x0A0B0C0D0E0F1011ull;
    r.CoreStorageUuid = QStringLiteral("UUID-1");
    r.ApfsStoreDisk = QStringLiteral("disk3");
    r.CoreStorageUnlocked = true;
    r.ApfsVolume = true;
    return r;
}

quint32 U32At(const QByteArray &b, int off) { return qFromLittleEndian<quint32>(b.constData() + off); }
quint64 U64At(const QByteArray &b, int off) { return qFromLittleEndian<quint64>(b.constData() + off); }
quint8 U8At(const QByteArray &b, int off) { return quint8(b.at(off)); }

// Adds no terminator; a test that wants the end of a text checked appends the two zero bytes
// itself. Right for ASCII only, as the high byte is always zero.
QByteArray Utf16LE(const char *ascii)
{
    QByteArray out;
    for (const char *p = ascii; *p; ++p) {
        out.append(*p);
        out.append('\0');
    }
    return out;
}

} // namespace

// The stored layout, byte by byte at the fixed offsets.
TEST(VolumeInfoCodec, GoldenBytes)
{
    const QByteArray b = VolumeInfoCodec::Encode(SampleRecord());
    ASSERT_EQ(b.size(), 2678);

    EXPECT_EQ(b.mid(0, 14), Utf16LE("Camera") + QByteArray(2, '\0'));
    EXPECT_EQ(b.mid(256, 14), Utf16LE("NO NAME"));
    EXPECT_EQ(b.mid(512, 22), Utf16LE("/media/card"));
    EXPECT_EQ(b.mid(1536, 8), Utf16LE("Sat "));
    EXPECT_EQ(b.mid(1664, 16), Utf16LE("/dev/sdb"));
    EXPECT_EQ(b.mid(1920, 16), Utf16LE("/dev/sdc"));
    // The explicit length takes the closing zero into the comparison, here and for the other 8-bit
    // texts.
    EXPECT_EQ(b.mid(2176, 6), QByteArray("SN123\0", 6));
    EXPECT_EQ(b.mid(2304, 14), QByteArray("Generic Media\0", 14));
    EXPECT_EQ(b.mid(2368, 8), QByteArray("7.45 GB\0", 8));
    EXPECT_EQ(b.mid(2400, 5), QByteArray("sdb1\0", 5));
    EXPECT_EQ(b.mid(2424, 6), QByteArray("FAT32\0", 6));
    EXPECT_EQ(b.mid(2440, 8), QByteArray::fromHex("0807060504030201"));
    EXPECT_EQ(U64At(b, 2448), 2048u);
    EXPECT_EQ(U64At(b, 2464), 0x1122334455ull);
    EXPECT_EQ(U32At(b, 2480), 3u);
    EXPECT_EQ(U32At(b, 2484), 2u);
    EXPECT_EQ(U32At(b, 2488), 8u);
    EXPECT_EQ(U32At(b, 2492), 4u);
    EXPECT_EQ(U32At(b, 2496), 7u);
    EXPECT_EQ(U32At(b, 2500), 5u);
    EXPECT_EQ(U32At(b, 2504), 2u);
    EXPECT_EQ(U32At(b, 2508), 512u);
    // Text lengths are stored in bytes, not characters: NO NAME has 7 UTF-16 units, so 14;
    // /dev/sdb has 8, so 16; /media/card has 11, so 22.
    EXPECT_EQ(U32At(b, 2512), 14u);
    EXPECT_EQ(U32At(b, 2516), 16u);
    EXPECT_EQ(U32At(b, 2524), 22u);
    // Twelve one-byte values. The sixth, at 2533, is reserved and stays zero; 0x0c at 2534 is the
    // partition type code.
    EXPECT_EQ(b.mid(2528, 12), QByteArray::fromHex("010201010100" "0c0101030101"));
    EXPECT_EQ(b.mid(2542, 2), QByteArray::fromHex("b2a1"));
    EXPECT_EQ(b.mid(2544, 8), QByteArray::fromHex("11100f0e0d0c0b0a"));
    EXPECT_EQ(b.mid(2584, 7), QByteArray("UUID-1\0", 7));
    EXPECT_EQ(b.mid(2648, 6), QByteArray("disk3\0", 6));
    EXPECT_EQ(U8At(b, 2672), 1);
    EXPECT_EQ(U8At(b, 2673), 1);
    EXPECT_EQ(b.mid(2674, 4), QByteArray(4, '\0')) << "the link word is never stored";

    // Reserved ranges stay zero.
    for (auto [off, len] : {std::pair{1600, 64}, {2048, 128}, {2456, 8}, {2472, 8}, {2520, 4},
                            {2533, 1}, {2540, 2}, {2552, 32}})
        EXPECT_EQ(b.mid(off, len), QByteArray(len, '\0')) << "reserved at " << off;
}

TEST(VolumeInfoCodec, RoundTripKeepsEveryField)
{
    const QByteArray first = VolumeInfoCodec::Encode(SampleRecord());
    VOLUMEINFO back;
    QString error;
    ASSERT_TRUE(VolumeInfoCodec::Decode(first, back, &error)) << error.toStdString();
    // Equal bytes cover the stored fields at once, but a field that Encode left out would pass.
    // The direct comparisons below catch that for the fields they name.
    EXPECT_EQ(VolumeInfoCodec::Encode(back), first);

    const VOLUMEINFO s = SampleRecord();
    EXPECT_EQ(back.VolumeName, s.VolumeName);
    EXPECT_EQ(back.DisplayName, s.DisplayName);
    EXPECT_EQ(back.MountPoint, s.MountPoint);
    EXPECT_EQ(back.ImageTime, s.ImageTime);
    EXPECT_EQ(back.DevicePath, s.DevicePath);
    EXPECT_EQ(back.FsTag, s.FsTag);
    EXPECT_EQ(back.SizeBytes, s.SizeBytes);
    EXPECT_EQ(back.MediaKind, MediaKindCode::ImageRemovableDisk);
    EXPECT_EQ(back.FsClass, FsClassCode::Fat);
    EXPECT_EQ(back.PartitionScheme, PartitionSchemeCode::MbrChain);
    EXPECT_EQ(back.NtfsMftSector, s.NtfsMftSector);
    EXPECT_EQ(back.ApfsStoreDisk, s.ApfsStoreDisk);
    EXPECT_TRUE(back.ApfsVolume);
    EXPECT_EQ(back.NameLength, 14u);
}

TEST(VolumeInfoCodec, DevicePathOf128UnitsHasNoTerminator)
{
    VOLUMEINFO r;
    // 1 + 127 units make 256 bytes, which fill 1664 to 1919 exactly; the next field starts at
    // 1920. SetDevicePath itself drops the excess, before any encoding. No zero marks the end, so
    // reading must stop at the stored length or the field's end.
    const QString path = QStringLiteral("/") + QString(127, QLatin1Char('p'));
    r.SetDevicePath(path + QStringLiteral("cut-off"));
    EXPECT_EQ(r.DevicePath, path);
    EXPECT_EQ(r.DevicePathLength, 256u);
    const QByteArray b = VolumeInfoCodec::Encode(r);
    EXPECT_EQ(b.mid(1920 - 2, 2), QByteArray("p\0", 2)) << "last unit of the field is the path's";
    VOLUMEINFO back;
    ASSERT_TRUE(VolumeInfoCodec::Decode(b, back));
    EXPECT_EQ(back.DevicePath, path);
}

TEST(VolumeInfoCodec, LongTextsAreCutToTheirFields)
{
    VOLUMEINFO r;
    // The field runs from 2400 to 2423: 23 characters and the zero.
    r.BsdName = QString(40, QLatin1Char('x'));
    // The field has 32 bytes, 31 of them for text. After 30 digits one byte is left, but the
    // accented letter needs two in UTF-8, so it is dropped whole.
    r.SizeText = QString::fromUtf8("123456789012345678901234567890\u00e9\u00e9"); // 2-byte chars at the edge
    const QByteArray b = VolumeInfoCodec::Encode(r);
    VOLUMEINFO back;
    ASSERT_TRUE(VolumeInfoCodec::Decode(b, back));
    EXPECT_EQ(back.BsdName, QString(23, QLatin1Char('x')));
    EXPECT_EQ(back.SizeText, QStringLiteral("123456789012345678901234567890")) << "no half character";
    EXPECT_EQ(b.at(2424 - 1), '\0') << "8-bit texts keep their terminating zero";
}

TEST(VolumeInfoCodec, ReservedBytesAndLinkWordAreIgnoredOnReading)
{
    QByteArray b = VolumeInfoCodec::Encode(SampleRecord());
    // Offset 2560 lies in the identity range, which counts only behind its mark. The sample has no
    // mark, so a stray byte there must not become an identity.
    for (int off : {1600, 2050, 2460, 2520, 2533, 2541, 2560, 2674, 2677})
        b[off] = char(0xAB);
    VOLUMEINFO back;
    ASSERT_TRUE(VolumeInfoCodec::Decode(b, back));
    EXPECT_EQ(VolumeInfoCodec::Encode(back), VolumeInfoCodec::Encode(SampleRecord()));
}

// The medium's identity goes in bytes the older form left zero: "ID", its
// kind, the serial, the digest. A record of the older form, or one whose
// bytes there carry no mark or a kind unknown here, has none.
TEST(VolumeInfoCodec, TheMediumsIdentityIsKeptWhereTheOlderFormLeftZero)
{
    VOLUMEINFO serial = SampleRecord();
    serial.Identity = MediumIdentity::OfSerial(MediumIdentity::Kind::NtfsSerial, 0x4E544653F1C7A001ull);
    QByteArray b = VolumeInfoCodec::Encode(serial);
    // The mark takes 2 bytes, the kind 1, then comes a zero; the serial follows at 2556 in
    // little-endian order, and the 20 bytes from 2564 stay zero.
    EXPECT_EQ(b.mid(2552, 32).toHex(), QByteArray("49440300" "01a0c7f15346544e") + QByteArray(40, '0'));
    VOLUMEINFO back;
    ASSERT_TRUE(VolumeInfoCodec::Decode(b, back));
    EXPECT_EQ(back.Identity, serial.Identity);

    VOLUMEINFO digest = SampleRecord();
    digest.Identity = MediumIdentity::OfDigest(QByteArray::fromHex("00112233445566778899aabbccddeeff"));
    b = VolumeInfoCodec::Encode(digest);
    // A digest leaves the serial's 8 bytes zero and takes the 16 from 2564 in their given order,
    // with no byte swapping.
    EXPECT_EQ(b.mid(2552, 32).toHex(),
              QByteArray("49440500" "0000000000000000" "00112233445566778899aabbccddeeff" "00000000"));
    ASSERT_TRUE(VolumeInfoCodec::Decode(b, back));
    EXPECT_EQ(back.Identity, digest.Identity);

    const QByteArray older = VolumeInfoCodec::Encode(SampleRecord());
    // The output still holds the digest's identity from above, so this also shows that Decode
    // clears an old one.
    ASSERT_TRUE(VolumeInfoCodec::Decode(older, back));
    EXPECT_FALSE(back.Identity.IsKnown());
    // Each case spoils one byte: the mark's first letter, or the kind, set to 9 and to 0. Decode
    // still accepts the record and drops only the identity.
    for (auto [off, value] : {std::pair{2552, 'X'}, {2554, '\x09'}, {2554, '\0'}}) {
        QByteArray odd = VolumeInfoCodec::Encode(serial);
        odd[off] = value;
        ASSERT_TRUE(VolumeInfoCodec::Decode(odd, back));
        EXPECT_FALSE(back.Identity.IsKnown()) << "byte " << off;
    }
}

TEST(VolumeInfoCodec, RefusesShortOrInconsistentRecords)
{
    const QByteArray good = VolumeInfoCodec::Encode(SampleRecord());
    VOLUMEINFO out;
    // The refused calls below share this object, so finding 99 at the end shows that none
    // overwrote the field.
    out.DeviceNumber = 99;
    QString error;

    EXPECT_FALSE(VolumeInfoCodec::Decode(good.left(2677), out, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("2677 bytes"))) << error.toStdString();
    EXPECT_FALSE(VolumeInfoCodec::Decode(QByteArray(), out, &error));

    struct Case { int offset; quint32 value; const char *field; };
    // NameLength 258 exceeds its 256-byte field, 15 is no whole number of UTF-16 units, and 16
    // fits but is not the 14 bytes of the stored NO NAME. The last two exceed fields of 256 and
    // 1024 bytes.
    for (const Case &c : {Case{2512, 258, "NameLength"}, Case{2512, 15, "NameLength"},
                          Case{2512, 16, "NameLength"}, Case{2516, 1000, "DevicePathLength"},
                          Case{2524, 1026, "MountPointLength"}}) {
        QByteArray bad = good;
        qToLittleEndian(c.value, bad.data() + c.offset);
        // Emptied so that the previous case's message cannot satisfy the check for the field's
        // name.
        error.clear();
        EXPECT_FALSE(VolumeInfoCodec::Decode(bad, out, &error)) << c.field << " " << c.value;
        EXPECT_TRUE(error.contains(QLatin1String(c.field))) << error.toStdString();
    }
    EXPECT_EQ(out.DeviceNumber, 99u) << "a refused record leaves the output alone";

    // A longer buffer (a record inside a file) is read from its start.
    VOLUMEINFO back;
    EXPECT_TRUE(VolumeInfoCodec::Decode(good + QByteArray(100, 'z'), back));
}
