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
