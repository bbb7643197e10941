#include "scan/HeaderFile.h"
#include "scan/SignatureIndex.h"

#include <QDir>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cstring>
#include "PhotoTestPaths.h"

namespace {

QList<USERHEADER> ShippedScanList()
{
    return HeaderFile::Read(QDir::cleanPath(QStringLiteral(PHOTO_FIXTURE_DIR "/../share/" PHOTO_APP_NAME
                                                           "/HeaderFile.cfg")))
        .Records;
}

USERHEADER Row(quint8 id, const QByteArray &sig, quint32 offset = 0, quint8 enabled = 1)
{
    USERHEADER h;
    h.TypeId = id;
    h.TypeName = QStringLiteral("T%1").arg(id);
    h.SignatureOffset = offset;
    h.SetSignature(sig);
    h.Enabled = enabled;
    return h;
}

// What walking the list in order gives: the type ids of the enabled records
// whose signature equals the unit's bytes at their offset.
QList<int> WalkList(const QList<USERHEADER> &list, const unsigned char *unit)
{
    QList<int> ids;
    for (const USERHEADER &h : list) {
        if (!h.Enabled)
            continue;
        const quint32 offset = h.TypeId == 2 ? 6 : h.SignatureOffset;
        if (std::memcmp(unit + offset, h.Signature.data(), h.SignatureLength) == 0)
            ids.append(h.TypeId);
    }
    return ids;
}

QList<int> IndexIds(const SignatureIndex &index, const unsigned char *unit)
{
    std::vector<int> hits;
    index.Match(unit, &hits);
    QList<int> ids;
    for (int i : hits)
        ids.append(index.Record(i).TypeId);
    return ids;
}

} // namespace

TEST(SignatureIndex, AgreesWithTheWalkOverTheShippedList)
{
    QList<USERHEADER> list = ShippedScanList();
    ASSERT_GT(list.size(), 110);
    // Switch some rows off, as the group choice of the drive window does.
    for (int i = 0; i < list.size(); i += 7)
        list[i].Enabled = 0;
    const SignatureIndex index(list);

    // Units made to carry each signature at its offset, over random, zero
    // and 0xFF backgrounds, plus plain random units.
    QRandomGenerator rng(1234);
    unsigned char unit[512];
    int compared = 0;
    for (int round = 0; round < 3; ++round) {
        for (const USERHEADER &h : ShippedScanList()) {
            for (int b = 0; b < 512; ++b)
                unit[b] = round == 0 ? quint8(rng.generate()) : round == 1 ? 0 : 0xFF;
            const quint32 offset = h.TypeId == 2 ? 6 : h.SignatureOffset;
            std::memcpy(unit + offset, h.Signature.data(), h.SignatureLength);
            EXPECT_EQ(IndexIds(index, unit), WalkList(list, unit)) << "type id " << int(h.TypeId);
            ++compared;
        }
    }
    for (int n = 0; n < 20000; ++n) {
        for (int b = 0; b < 512; b += 4) {
            const quint32 v = rng.generate();
            std::memcpy(unit + b, &v, 4);
        }
        ASSERT_EQ(IndexIds(index, unit), WalkList(list, unit));
    }
    EXPECT_GT(compared, 300);
}

TEST(SignatureIndex, KeepsListOrderAcrossOffsets)
{
    // A later record at offset 0 and an earlier one at offset 8 both match:
    // the earlier one comes first.
    const QList<USERHEADER> list = {Row(22, "WAVE", 8), Row(40, "RI"), Row(41, "RIFF"), Row(42, "RIFF", 0, 0)};
    const SignatureIndex index(list);
    unsigned char unit[512] = {};
    std::memcpy(unit, "RIFF\0\0\0\0WAVE", 12);
    EXPECT_EQ(IndexIds(index, unit), QList<int>({22, 40, 41}));
}

TEST(SignatureIndex, CanonCrwIsComparedAtOffsetSix)
{
    const SignatureIndex index(QList<USERHEADER>{Row(2, "HEAPCCDR", 0)});
    unsigned char unit[512] = {};
    std::memcpy(unit, "HEAPCCDR", 8);
    EXPECT_TRUE(IndexIds(index, unit).isEmpty());
    std::memset(unit, 0, 16);
    std::memcpy(unit + 6, "HEAPCCDR", 8);
    EXPECT_EQ(IndexIds(index, unit), QList<int>({2}));
}

TEST(SignatureIndex, LeavesOutRecordsThatCannotSizeAHit)
{
    const QList<USERHEADER> list = {Row(16, "\xFF\xD8\xFF"), Row(58, "\xFF\xD8"), Row(120, "\xFF\xD8\xFF\xE0")};
    const SignatureIndex index(list, [](int id) { return id == 16; });
    ASSERT_EQ(index.RecordCount(), 2);
    unsigned char unit[512] = {0xFF, 0xD8, 0xFF, 0xE0};
    EXPECT_EQ(IndexIds(index, unit), QList<int>({16, 120}));
    EXPECT_TRUE(SignatureIndex(QList<USERHEADER>{Row(16, "A", 0, 0)}).IsEmpty());
}
