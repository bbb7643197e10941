#include "ImageSamples.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

using namespace TestBytes;

namespace {

const int kIndd = 55;

const QByteArray kMaster = QByteArray::fromHex("0606EDF5D81D46E5BD31EFE7FE74B71D");
const QByteArray kHeader = QByteArray::fromHex("DE39397951884B6C8E63EEF8AEE0DD38");
const QByteArray kTrailer = QByteArray::fromHex("FDCEDB70F7864B4FA4D3C728B3417106");

QByteArray MasterPage(quint32 sequence, quint32 pages)
{
    QByteArray p(4096, '\0');
    p.replace(0, 16, kMaster);
    p.replace(16, 8, "DOCUMENT");
    p[24] = 2; // big-endian objects
    Put32(p, 264, sequence, false);
    Put32(p, 280, pages, false);
    return p;
}

QByteArray Object(const QByteArray &data)
{
    const QByteArray fields = U32(1, false) + U32(0, false) + U32(quint32(data.size()), false) + U32(0, false);
    return kHeader + fields + data + kTrailer + fields;
}

// Two master pages (the second current), `pages` pages in all, then objects.
QByteArray Document(quint32 pages, const QByteArray &objects)
{
    QByteArray d = MasterPage(3, 1) + MasterPage(4, pages);
    d += QByteArray(int(pages) * 4096 - d.size(), '\x09');
    d += objects;
    if (d.size() % 4096)
        d += QByteArray(4096 - d.size() % 4096, '\0');
    return d;
}

} // namespace

TEST(InddRecogniser, EndsWithItsLastObjectOnAWholePage)
{
    const QByteArray xmp = U32(40, true) + "<?xpacket begin='' id='x'?><?xpacket end='w'?>";
    const QByteArray doc = Document(3, Object(xmp) + Object(QByteArray(5000, 't')));
    const Parsed p = ParseData(kIndd, doc);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.record.Size, quint64(doc.size()));
    EXPECT_EQ(doc.size() % 4096, 0);
    EXPECT_EQ(p.skip, 1);

    // Objects whose last trailer lies in the sector 999,936 bytes on end on
    // the page boundary after it.
    const QByteArray late = Document(244, Object(QByteArray(999936 - 244 * 4096 + 100, 'x')));
    const Parsed q = ParseData(kIndd, late);
    ASSERT_TRUE(q.ok);
    EXPECT_EQ(q.record.Size, 1003520u);
}

TEST(InddRecogniser, RefusesDocumentsWithoutCompleteObjects)
{
    QByteArray broken = Document(3, Object(QByteArray(300, 'x')));
    broken.replace(3 * 4096 + 32 + 300, 16, QByteArray(16, '\0')); // trailer gone
    EXPECT_FALSE(ParseData(kIndd, broken).ok);
    EXPECT_FALSE(ParseData(kIndd, Document(3, QByteArray())).ok);
    QByteArray noMagic = Document(3, Object("x"));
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
