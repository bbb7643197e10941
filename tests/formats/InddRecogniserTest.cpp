/*
 * Builds documents in memory from pages and objects and checks where the recogniser of type 55
 * ends them: at the last complete object, rounded up to a 4096-byte page. ParseData puts filler
 * behind each document, so a size that runs too far shows.
 */
#include "ImageBuilders.h"
#include "ImageSamples.h"

#include <gtest/gtest.h>

using namespace ImageBuilders;

namespace {

const int kIndd = 55;

} // namespace

TEST(InddRecogniser, EndsWithItsLastObjectOnAWholePage)
{
    const QByteArray xmp = U32(40, true) + "<?xpacket begin='' id='x'?><?xpacket end='w'?>";
    const QByteArray doc = InddDocument(3, InddObject(xmp) + InddObject(QByteArray(5000, 't')));
    const Parsed p = ParseData(kIndd, doc);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(doc.size()));
    EXPECT_EQ(doc.size() % 4096, 0);
    EXPECT_EQ(p.skip, 1);

    // Objects whose last trailer lies in the sector 999,936 bytes on end on
    // the page boundary after it.
    const QByteArray late = InddDocument(244, InddObject(QByteArray(999936 - 244 * 4096 + 100, 'x')));
    // 244 pages are 999,424 bytes, so the payload holds 512 + 100 = 612. Behind a 32-byte object
    // header the trailer starts at 1,000,068, inside the sector at 999,936, and the next page
    // boundary is 245 * 4096 = 1,003,520.
    const Parsed q = ParseData(kIndd, late);
    ASSERT_TRUE(q.ok);
    EXPECT_EQ(q.record.Size, 1003520u);
}

TEST(InddRecogniser, RefusesDocumentsWithoutCompleteObjects)
{
    QByteArray broken = InddDocument(3, InddObject(QByteArray(300, 'x')));
    broken.replace(3 * 4096 + 32 + 300, 16, QByteArray(16, '\0')); // trailer gone
    EXPECT_FALSE(ParseData(kIndd, broken).ok);
    EXPECT_FALSE(ParseData(kIndd, InddDocument(3, QByteArray())).ok);
    QByteArray noMagic = InddDocument(3, InddObject("x"));
    noMagic.replace(16, 8, "DOCUMENX");
    EXPECT_FALSE(ParseData(kIndd, noMagic).ok);
}

TEST(InddRecogniser, StrippedSampleAtItsSize)
{
    const QByteArray sample = SampleBytes(QStringLiteral("InDesign.indd"));
    if (sample.isEmpty())
        GTEST_SKIP() << "no shared samples";
    const Parsed p = ParseData(kIndd, sample);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(sample.size()));
}
