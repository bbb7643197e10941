// The sector sweep of a FAT or exFAT volume that cannot be read as a file
// system ends at the volume's end: a photo whose first bytes lie in the
// volume's last sectors is filed cut where the volume ends, and marked so,
// never with the bytes of what follows it on the disk (the next partition).
#include "../FsTestSupport.h"

#include "device/ScopedSectorSource.h"
#include "fs/exfat/CexFAT.h"
#include "fs/fat/CDosPartition.h"
#include "platform/fake/FakeSectorSource.h"

using namespace fstest;

namespace {

const QString kPath = QStringLiteral("/memory/disk.img");
constexpr quint64 kFirst = 16;   // the volume's device sectors [kFirst, kEnd)
constexpr quint64 kEnd = 256;
constexpr quint64 kWhole = 100;  // a photo inside the volume
constexpr quint64 kCut = 240;    // a photo that runs past the volume's end

// A disk of zeros with the photo at kWhole and at kCut, and sectors behind
// the volume that hold the cut photo's rest.
QByteArray Disk(const QByteArray &photo)
{
    QByteArray disk(int(kEnd + 64) * 512, '\0');
    disk.replace(int(kWhole * 512), photo.size(), photo);
    disk.replace(int(kCut * 512), photo.size(), photo);
    return disk;
}

template <typename Reader> std::vector<tagNTDIR> SweepFinds(const QByteArray &disk)
{
    auto source = std::make_shared<FakeSectorSource>();
    ScopedSectorSource scope{source};
    source->SetImage(kPath, disk);
    ScanRun<Reader> run;
    run.Run(kPath, 512, kFirst, kEnd);
    EXPECT_EQ(run.reader.LastSetupResult(), VolumeSetupResult::Refused);
    std::vector<tagNTDIR> finds;
    for (const RecordingSink::Entry *e : run.sink.Files())
        finds.push_back(e->Record);
    return finds;
}

void ExpectCutAtTheVolumeEnd(const std::vector<tagNTDIR> &finds, quint64 photoBytes, const char *reader)
{
    SCOPED_TRACE(reader);
    ASSERT_EQ(finds.size(), 2u);
    EXPECT_EQ(finds[0].Location, kWhole);
    EXPECT_EQ(finds[0].Size, photoBytes);
    EXPECT_EQ(finds[0].Damaged, DamageMarks::None);
    EXPECT_EQ(finds[1].Location, kCut);
    EXPECT_EQ(finds[1].Size, (kEnd - kCut) * 512);
    EXPECT_EQ(finds[1].Damaged, DamageMarks::Doubted) << "cut, and not said";
}

} // namespace

TEST(SweepVolumeEnd, FatAndExFatFindsAreCutWhereTheVolumeEnds)
{
    const QByteArray photo = MediaBytes(QStringLiteral("photo_exif.jpg"));
    ASSERT_GT(quint64(photo.size()), (kEnd - kCut) * 512);
    const QByteArray disk = Disk(photo);
    ExpectCutAtTheVolumeEnd(SweepFinds<CDosPartition>(disk), quint64(photo.size()), "FAT");
    ExpectCutAtTheVolumeEnd(SweepFinds<CexFAT>(disk), quint64(photo.size()), "exFAT");
}
