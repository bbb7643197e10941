/*
 * Checks the byte-order helpers at two levels: single values read from raw bytes, and whole HFS
 * and HFS+ headers converted in place. The header tests write each field big-endian with PutBE,
 * run the swap once, then read the field back in host order with HostAt. Bytes that must keep
 * their stored order, such as the signature and the Finder info, are copied or spelled out
 * beforehand and compared afterwards. Several expected values hold only on a little-endian host.
 */
#include "device/ByteOrder.h"
#include "device/HfsByteOrder.h"

#include <QByteArray>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// Copies the bytes with memcpy because off need not be aligned for T, where a read through a cast
// pointer would be undefined. The caller must keep off + sizeof(T) inside the array.
template <typename T> T HostAt(const QByteArray &b, int off)
{
    T v;
    std::memcpy(&v, b.constData() + off, sizeof v);
    return v;
}

// Callers name T explicitly because it decides how many bytes are written: a bare literal such as
// 77 would be deduced as int and fill four bytes instead of two.
template <typename T> void PutBE(QByteArray &b, int off, T v) { qToBigEndian(v, b.data() + off); }

} // namespace

TEST(ByteOrder, SwapsReadBigEndianValuesAtAnyAlignment)
{
    // From index 1 the bytes are 00 00 01 02, so the big-endian value is 1 * 256 + 2 = 258. The
    // leading 0xEE would show in a result that started one byte early.
    const unsigned char bytes[] = {0xEE, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    EXPECT_EQ(SwapUInt32(bytes + 1), 258u);
    EXPECT_EQ(SwapUInt16(bytes + 3), 0x0102u);
    EXPECT_EQ(SwapUInt64(bytes + 2), 0x0001020304050607ull);
    EXPECT_EQ(SwapUInt16(nullptr), 0u);
    EXPECT_EQ(SwapUInt32(nullptr), 0u);
    EXPECT_EQ(SwapUInt64(nullptr), 0u);
}

TEST(ByteOrder, EndianReadsFollowTheDataOrder)
{
    // Run first because the assertion below reads the flag this call determines.
    DetectHostByteOrder();
    ASSERT_FALSE(g_HostIsBigEndian.load()) << "test written for a little-endian host";
    const unsigned char b[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(ReadUInt64Endian(b, 0), 0x0807060504030201ull);
    EXPECT_EQ(ReadUInt64Endian(b, 1), 0x0102030405060708ull);
    EXPECT_EQ(ReadUInt64Endian(b, 2), 0x0807060504030201ull) << "only 1 means big-endian";
    const unsigned char neg[] = {0xFF, 0xFE};
    // The same two bytes give 0xFFFE, or -2, in big-endian order and 0xFEFF, or -257, in
    // little-endian order.
    EXPECT_EQ(ReadInt16Endian(neg, 1), -2);
    EXPECT_EQ(ReadInt16Endian(neg, 0), qint16(0xFEFF));
    EXPECT_EQ(ReadUInt64Endian(nullptr, 0), 0u);

    // The start sector of an MBR entry is a little-endian 32-bit value at offset 8, so 00 08 01 00
    // means 0x00010800, sector 67584.
    unsigned char entry[16] = {};
    entry[8] = 0x00;
    entry[9] = 0x08;
    entry[10] = 0x01;
    EXPECT_EQ(GetMbrEntryStartLba(entry), 0x010800u);
}

TEST(ByteOrder, SwapUtf16BytesTurnsBigEndianTextToHostOrder)
{
    unsigned char text[] = {0x00, 0x41, 0x00, 0x42, 0x99};
    SwapUtf16Bytes(text, 4);
    const unsigned char expected[] = {0x41, 0x00, 0x42, 0x00, 0x99};
    EXPECT_EQ(std::memcmp(text, expected, 5), 0);
    // With an odd length only the whole pairs are swapped, so the byte at index 4 has no partner
    // and must not be exchanged with anything beyond it.
    SwapUtf16Bytes(text, 5); // the odd byte stays
    EXPECT_EQ(text[4], 0x99);
}

TEST(HfsByteOrder, MasterDirectoryBlockFieldsBecomeHostOrder)
{
    // The last field starts at 160 and is two bytes wide, so 162 bytes is exactly what the swap
    // needs.
    QByteArray mdb(162, '\0');
    PutBE<quint16>(mdb, 0, 0x4244);        // drSigWord "BD"
    PutBE<quint32>(mdb, 2, 0xA1A2A3A4);    // drCrDate
    PutBE<quint16>(mdb, 18, 0x1234);       // drNmAlBlks
    PutBE<quint32>(mdb, 20, 4096);         // drAlBlkSiz
    PutBE<quint16>(mdb, 28, 0x0010);       // drAlBlSt
    PutBE<quint32>(mdb, 30, 0x00C0FFEE);   // drNxtCNID
    for (int i = 0; i < 32; ++i)
        mdb[92 + i] = char(0x80 + i);      // drFndrInfo stays
    PutBE<quint16>(mdb, 124, 0x482B);      // drEmbedSigWord "H+"
    PutBE<quint16>(mdb, 126, 77);          // drEmbedExtent start
    PutBE<quint16>(mdb, 128, 88);          // drEmbedExtent count
    PutBE<quint32>(mdb, 130, 0x00010203);  // drXTFlSize
    // The extent record runs from 134 to 145 as six 16-bit values; checking the last one shows
    // that the conversion reaches its end.
    PutBE<quint16>(mdb, 144, 0x0A0B);      // last u16 of drXTExtRec
    PutBE<quint32>(mdb, 146, 0x04050607);  // drCTFlSize
    PutBE<quint16>(mdb, 160, 0x0C0D);      // last u16 of drCTExtRec
    const QByteArray finder = mdb.mid(92, 32);

    SwapHfsMasterDirectoryBlock(mdb.data());
    EXPECT_EQ(mdb.left(2), QByteArray("BD")) << "signature stays as stored";
    EXPECT_EQ(HostAt<quint32>(mdb, 2), 0xA1A2A3A4u);
    EXPECT_EQ(HostAt<quint16>(mdb, 18), 0x1234u);
    EXPECT_EQ(HostAt<quint32>(mdb, 20), 4096u);
    EXPECT_EQ(HostAt<quint16>(mdb, 28), 0x10u);
    EXPECT_EQ(HostAt<quint32>(mdb, 30), 0x00C0FFEEu);
    EXPECT_EQ(mdb.mid(92, 32), finder);
    EXPECT_EQ(HostAt<quint16>(mdb, 124), 0x482Bu);
    EXPECT_EQ(HostAt<quint16>(mdb, 126), 77u);
    EXPECT_EQ(HostAt<quint16>(mdb, 128), 88u);
    EXPECT_EQ(HostAt<quint32>(mdb, 130), 0x00010203u);
    EXPECT_EQ(HostAt<quint16>(mdb, 144), 0x0A0Bu);
    EXPECT_EQ(HostAt<quint32>(mdb, 146), 0x04050607u);
    EXPECT_EQ(HostAt<quint16>(mdb, 160), 0x0C0Du);
}

TEST(HfsByteOrder, VolumeHeaderFieldsAndForksBecomeHostOrder)
{
    QByteArray vh(512, '\0');
    vh[0] = 'H';
    vh[1] = '+';
    PutBE<quint16>(vh, 2, 4);              // version stays
    PutBE<quint32>(vh, 4, 0x80000100);     // attributes
    PutBE<quint32>(vh, 40, 4096);          // blockSize
    PutBE<quint32>(vh, 68, 0x11223344);    // writeCount
    PutBE<quint64>(vh, 72, 0x0102030405060708ull); // encodingsBitmap
    for (int i = 80; i < 112; ++i)
        vh[i] = char(i);                   // finderInfo stays
    // A fork record takes 80 bytes: 16 of sizes and counts, then eight extents of 8 bytes. Extent
    // 7 therefore starts at 272 + 16 + 56 = 344.
    const int catalog = 272;
    PutBE<quint64>(vh, catalog, 0x123456789Aull);   // logicalSize
    PutBE<quint32>(vh, catalog + 8, 0x10000);       // clumpSize
    PutBE<quint32>(vh, catalog + 12, 300);          // totalBlocks
    PutBE<quint32>(vh, catalog + 16, 1000);         // extent 0 start
    PutBE<quint32>(vh, catalog + 20, 200);          // extent 0 count
    PutBE<quint32>(vh, catalog + 16 + 7 * 8, 5000); // extent 7 start
    PutBE<quint32>(vh, catalog + 20 + 7 * 8, 100);  // extent 7 count
    // 432 + 76 = 508, so this count fills the last four bytes of the 512-byte header and shows
    // that the final fork is converted to its end.
    PutBE<quint32>(vh, 432 + 76, 0xCAFEBABE);       // startupFile last extent count
    const QByteArray head = vh.left(4);
    const QByteArray finder = vh.mid(80, 32);

    SwapHfsPlusVolumeHeader(vh.data());
    EXPECT_EQ(vh.left(4), head);
    EXPECT_EQ(vh.mid(80, 32), finder);
    EXPECT_EQ(HostAt<quint32>(vh, 4), 0x80000100u);
    EXPECT_EQ(HostAt<quint32>(vh, 40), 4096u);
    EXPECT_EQ(HostAt<quint32>(vh, 68), 0x11223344u);
    EXPECT_EQ(HostAt<quint64>(vh, 72), 0x0102030405060708ull);
    EXPECT_EQ(HostAt<quint64>(vh, catalog), 0x123456789Aull);
    EXPECT_EQ(HostAt<quint32>(vh, catalog + 8), 0x10000u);
    EXPECT_EQ(HostAt<quint32>(vh, catalog + 12), 300u);
    EXPECT_EQ(HostAt<quint32>(vh, catalog + 16), 1000u);
    EXPECT_EQ(HostAt<quint32>(vh, catalog + 20), 200u);
    EXPECT_EQ(HostAt<quint32>(vh, catalog + 16 + 56), 5000u);
    EXPECT_EQ(HostAt<quint32>(vh, catalog + 20 + 56), 100u);
    EXPECT_EQ(HostAt<quint32>(vh, 432 + 76), 0xCAFEBABEu);
}
