// The readers as a scan session runs them: registered for their file-system
// classes, scanning the session's volume and range into its model and
// counters, and reading their finds back afterwards until the model is
// emptied.

#include "../FsTestSupport.h"

#include "fs/exfat/QExFatThread.h"
#include "fs/fat/QFileSysThread.h"
#include "fs/ntfs/QNTFSThread.h"
#include "results/model/TREEITEM.h"
#include "scan/FoundFileSource.h"
#include "scan/ScanSession.h"
#include "scan/VolumeScanner.h"
#include "scan/VolumeScannerRegistry.h"

#include <QFileInfo>

using namespace fstest;

namespace {

// One scan to run. sectorBytes is used twice: it divides the image's size into the sector count to
// scan, and it turns a device sector back into a byte offset, so it has to match the image.
struct SessionCase
{
    const char *image;
    FsClassCode fileSystem;
    quint32 sectorBytes;
    int partition; // its number in mbr_disk.tsv; 0: the volume is the whole image
    const char *manifest;
};

// googletest prints a parameter through this operator, so a failing case shows as "mbr_disk.img#2"
// instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const SessionCase &c)
{
    return os << c.image << "#" << c.partition;
}

class VolumeScanners : public ::testing::TestWithParam<SessionCase>
{
};

// Gathers the pieces Read hands over. Its result is not looked at, so a read that gives nothing
// shows as an empty array, which the check after the reset relies on.
QByteArray ReadBack(const FoundFileSource &files, const tagNTDIR &entry)
{
    QByteArray out;
    files.Read(entry, [&](const char *data, qint64 n) { out.append(data, n); return true; }, {});
    return out;
}

} // namespace

TEST(VolumeScannerRegistry, TheFatExFatAndNtfsReadersAreRegisteredWithTheirWorkers)
{
    for (FsClassCode fs : {FsClassCode::Fat, FsClassCode::ExFat, FsClassCode::Ntfs})
        EXPECT_TRUE(VolumeScannerRegistry::Has(fs)) << int(fs);
    // The session runs each reader in the worker of its own name.
    ScanSession session;
    // qobject_cast gives null for a missing scanner as well as for one of another class, so one
    // check covers both.
    EXPECT_NE(qobject_cast<QFileSysThread *>(session.VolumeScannerFor(FsClassCode::Fat)), nullptr);
    EXPECT_NE(qobject_cast<QExFatThread *>(session.VolumeScannerFor(FsClassCode::ExFat)), nullptr);
    EXPECT_NE(qobject_cast<QNTFSThread *>(session.VolumeScannerFor(FsClassCode::Ntfs)), nullptr);
}

TEST_P(VolumeScanners, ScanTheSessionsVolumeAndReadTheFindsBack)
{
    const SessionCase c = GetParam();
    const QString path = fixturePath(QString::fromLatin1(c.image));
    if (!QFileInfo::exists(path))
        GTEST_SKIP() << "no " << c.image << " here: " << ExFatFilesSkipReason().toStdString();
    ScanSession session;
    for (const USERHEADER &h : ScanList())
        session.Store().CheckedHeaderList << std::make_shared<USERHEADER>(h);
    auto volume = std::make_shared<VOLUMEINFO>();
    volume->FsClass = c.fileSystem;
    volume->SetDevicePath(path);
    volume->SectorSize = c.sectorBytes;
    session.SetVolume(volume);
    session.Model().ResetForScan();
    const QVector<FixtureVolumeEntry> manifest = fixtureVolumeEntries(QString::fromLatin1(c.manifest));
    // An empty manifest would leave the comparison loop nothing to fail on.
    ASSERT_FALSE(manifest.isEmpty());
    // A partition is scanned in its range of the device's sectors.
    quint64 first = 0, sectors = quint64(QFileInfo(path).size()) / c.sectorBytes;
    for (const FixturePartition &p : fixturePartitions(QStringLiteral("mbr_disk.tsv")))
        if (p.index == c.partition) {
            first = quint64(p.start);
            sectors = quint64(p.sectors);
        }
    // The end is one past the last sector: a partition at 2048 with 1000 sectors gives 2048 to
    // 3048.
    session.SetRange(first, first + sectors);
    VolumeScanner *scanner = session.VolumeScannerFor(c.fileSystem);
    ASSERT_NE(scanner, nullptr);
    scanner->StartScan();
    // The model and counters are read only once the worker has ended; a scan still running after
    // two minutes fails the test here.
    ASSERT_TRUE(scanner->wait(120000));

    const std::shared_ptr<const FoundFileSource> files = session.FilesOf(c.fileSystem);
    ASSERT_NE(files, nullptr);
    // Keyed by bare name, so files of the same name in different folders share one entry. The
    // values point into the model's records and are good only until it is emptied.
    QHash<QString, const tagNTDIR *> byName;
    QList<TREEITEM *> items;
    {
        QMutexLocker lock(&session.Store().ModelMutex);
        items = session.Store().ItemHash.values();
    }
    for (TREEITEM *item : items)
        if (!item->Record->IsFolder())
            byName.insert(item->Record->Name, item->Record.get());
    ASSERT_FALSE(byName.isEmpty());
    // At least, not equal: names that coincide make the hash smaller than the count of files
    // found.
    EXPECT_GE(session.Counters().FoundFileCount.load(), quint32(byName.size()));
    int checked = 0;
    for (const FixtureVolumeEntry &want : manifest) {
        // Text files are no wanted type.
        if (want.isFolder || want.deleted || want.note == QLatin1String("overwritten")
            || want.path.endsWith(QLatin1String(".txt")))
            continue;
        SCOPED_TRACE(want.path.toStdString());
        // Section -1 is what follows the last slash: "A/B/C.JPG" is looked up as "C.JPG".
        const tagNTDIR *entry = byName.value(want.path.section(QLatin1Char('/'), -1), nullptr);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(ReadBack(*files, *entry), MediaBytes(want.source));
        quint64 sector = 0;
        // NTFS can keep a small file's data inside its MFT record, where no cluster run begins.
        if (entry->Size > 4096 && want.note.isEmpty()) {
            // Where the file's first byte lies on the device.
            ASSERT_TRUE(files->FirstDeviceSector(*entry, &sector));
            QFile device(path);
            ASSERT_TRUE(device.open(QIODevice::ReadOnly));
            // The sector counts from the start of the device, not of the partition, so the whole
            // image is opened; sector 10 of 4096 bytes lies at byte 40960.
            ASSERT_TRUE(device.seek(qint64(sector * c.sectorBytes)));
            EXPECT_EQ(device.read(16), MediaBytes(want.source).left(16));
        }
        ++checked;
    }
    EXPECT_GT(checked, 0);

    // The model is emptied: the reader forgets the scan and reads nothing more.
    const tagNTDIR kept = *byName.begin().value();
    session.Model().ClearResultModel();
    session.ResetReaders();
    EXPECT_TRUE(ReadBack(*files, kept).isEmpty() || kept.Size == 0);
}

// The last two rows scan different partitions of one image, so a reader that ignored the session's
// range would fail there.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, VolumeScanners,
    ::testing::Values(SessionCase{"fat16.img", FsClassCode::Fat, 512, 0, "fat16.tsv"},
                      SessionCase{"ntfs.img", FsClassCode::Ntfs, 512, 0, "ntfs.tsv"},
                      SessionCase{"exfat_4k.img", FsClassCode::ExFat, 4096, 0, "exfat_4k.tsv"},
                      SessionCase{"mbr_disk.img", FsClassCode::Fat, 512, 1, "mbr_disk_p1.tsv"},
                      SessionCase{"mbr_disk.img", FsClassCode::Ntfs, 512, 2, "mbr_disk_p2.tsv"}));
