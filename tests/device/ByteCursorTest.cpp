/*
 * Checks bounded reads of a byte buffer in both byte orders. The plain reads give zero or empty
 * text outside the buffer and leave a failure that stays set, while the walk reads take signed
 * offsets, keep or substitute a value, and leave Ok() true. Text fields are written through a
 * ByteWriter and read back through a ByteCursor.
 */
#include "device/ByteCursor.h"
#include "device/ByteWriter.h"

#include <gtest/gtest.h>

TEST(ByteCursor, ReadsInsideAndFailsClosedOutside)
{
    const QByteArray b = QByteArray::fromHex("0102030405060708090a");
    ByteCursor c(b);
    EXPECT_EQ(c.U16LE(0), 0x0201u);
    EXPECT_EQ(c.U32BE(1), 0x02030405u);
    EXPECT_EQ(c.U64LE(2), 0x0a09080706050403ull);
    EXPECT_TRUE(c.Ok());
    EXPECT_TRUE(c.Has(10, 0));
    EXPECT_FALSE(c.Has(11, 0));
    EXPECT_FALSE(c.Has(size_t(-1), 2)) << "no wrap-around of offset + count";

    // Four bytes from offset 7 end at 11, one past the 10-byte buffer, so the result is 0 and not
    // the three bytes that exist.
    EXPECT_EQ(c.U32LE(7), 0u);
    EXPECT_FALSE(c.Ok());
    EXPECT_EQ(c.U8(0), 1u) << "later reads inside still work";
    EXPECT_FALSE(c.Ok()) << "the failure sticks";

    ByteCursor empty(nullptr, 100);
    EXPECT_EQ(empty.Size(), 0u);
    EXPECT_EQ(empty.U8(0), 0u);
    EXPECT_FALSE(empty.Ok());
}

TEST(ByteCursor, TextFieldsEndAtTheirZeroOrTheirWidth)
{
    ByteWriter w(16);
    // Eight bytes hold four UTF-16 units, so the text is cut to "abcd" with no room for a zero;
    // the reader must stop at the width.
    w.Utf16LE(0, 8, QStringLiteral("abcdef"));
    w.Text8(8, 8, QStringLiteral("xyz"));
    EXPECT_TRUE(w.Ok());
    ByteCursor c(w.Data());
    EXPECT_EQ(c.Utf16LE(0, 8), QStringLiteral("abcd"));
    EXPECT_EQ(c.Text8(8, 8), QStringLiteral("xyz"));
    EXPECT_EQ(c.Utf16LE(12, 8), QString());
    EXPECT_FALSE(c.Ok());

    w.U32LE(14, 1);
    EXPECT_FALSE(w.Ok()) << "a write past the end is dropped";
    EXPECT_EQ(w.Data().size(), 16);
}

// The walk reads of the recognisers: signed offsets, a read outside leaves
// the caller's value (or gives the fallback) and never fails the cursor.
TEST(ByteCursor, WalkReadsKeepTheLastValueOutsideAndNeverFail)
{
    const QByteArray b = QByteArray::fromHex("fffe0102030405");
    const ByteCursor c(b);
    quint16 v16 = 7;
    EXPECT_TRUE(c.U16(2, true, v16));
    EXPECT_EQ(v16, 0x0102u);
    EXPECT_TRUE(c.U16(2, false, v16));
    EXPECT_EQ(v16, 0x0201u);
    EXPECT_FALSE(c.U16(6, true, v16));
    EXPECT_EQ(v16, 0x0201u) << "kept";
    quint32 v32 = 0;
    EXPECT_TRUE(c.U32(3, true, v32));
    EXPECT_EQ(v32, 0x02030405u);
    EXPECT_EQ(c.U32Or(4, true, 99), 99u);
    EXPECT_EQ(c.U8Or(-1, 5), 5u) << "a place in front of the buffer is outside";
    // The bytes ff fe read big-endian are 0xFFFE, which is -2 as a signed 16-bit value.
    EXPECT_EQ(c.I16Or(0, true), -2);
    EXPECT_EQ(c.I16Or(-2, true, 11), 11);
    EXPECT_TRUE(c.Matches(2, "\x01\x02", 2));
    EXPECT_FALSE(c.Matches(6, "\x05\x00", 2));
    EXPECT_EQ(c.Copy(5, 2), QByteArray::fromHex("0405"));
    EXPECT_TRUE(c.Copy(6, 2).isEmpty());
    EXPECT_EQ(c.At(-1, 1), nullptr);
    EXPECT_FALSE(c.Has(0, -1));
    EXPECT_TRUE(c.Ok());
}
