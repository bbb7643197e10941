// A sweep by content reads a volume only when an enabled type can be found
// by content. A FAT, exFAT or NTFS volume that cannot be read as a file
// system is swept sector by sector; when none of the enabled types has a
// signature the sweep could match (every type switched off here), reading
// the whole disk for it finds nothing and would cost as long as a full
// sweep, so the reader reads no more than what it needs to look at the
// volume. With the built-in types switched on, every sector is read.
#include "fs/common/FsEntrySink.h"
#include "fs/exfat/CexFAT.h"
#include "fs/fat/CDosPartition.h"
#include "fs/ntfs/NTFileSys.h"
#include "fs/ntfs/NtfsEntrySink.h"
#include "formats/tagNTDIR.h"
#include "scan/HeaderTableSource.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include "PhotoTestPaths.h"

namespace {

constexpr quint64 kSectors = 8192; // 4 MiB of zeros: no boot sector
constexpr quint64 kVolumeBytes = kSectors * 512;

QList<USERHEADER> BuiltInTypes(bool enabled)
{
    QFile f(QStringLiteral(PHOTO_SOURCE_DIR "/resources/HeaderTable.txt"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QList<USERHEADER> rows;
    QString error;
    EXPECT_TRUE(HeaderTableSource::Parse(QString::fromUtf8(f.readAll()), &rows, &error)) << error.toStdString();
    for (USERHEADER &h : rows)
        h.Enabled = enabled ? 1 : 0;
    return rows;
}

class CountingSink : public FsEntrySink
{
public:
    void CreateRootEntry(int) override {}
    void AddEntryToTree(tagNTDIR *, QString &, int, int) override { ++entries; }
    int entries = 0;
};

class CountingNtfsSink : public NtfsEntrySink
{
public:
    void CreateRoot() override {}
    void AddEntry(tagNTDIR &, const QString &, int) override { ++entries; }
    int entries = 0;
};

// A read of the volume of zeros: the bytes given, added to *read.
quint64 ReadZeros(quint64 offset, void *buffer, quint64 count, quint64 *read)
{
    if (offset >= kVolumeBytes)
        return 0;
    const quint64 n = qMin<quint64>(count, kVolumeBytes - offset);
    std::memset(buffer, 0, size_t(n));
    *read += n;
    return n;
}

// Bytes of a volume of zeros read by a scan of each reader.
template <typename Reader> quint64 FatFamilyBytesRead(const QList<USERHEADER> &types)
{
    quint64 read = 0;
    CountingSink sink;
    ReaderScanSetup setup;
    setup.Sink = &sink;
    setup.ScanList = types;
    setup.Read = [&read](quint64 offset, void *buffer, size_t count) -> qint64 {
        return qint64(ReadZeros(offset, buffer, count, &read));
    };
    Reader reader;
    reader.SetScanSetup(setup);
    reader.SetVolume(0, kSectors, QStringLiteral("/memory/zeros"), 512);
    reader.StartScan();
    EXPECT_EQ(reader.LastSetupResult(), VolumeSetupResult::Refused);
    EXPECT_EQ(sink.entries, 0);
    return read;
}

quint64 NtfsBytesRead(const QList<USERHEADER> &types)
{
    quint64 read = 0;
    CountingNtfsSink sink;
    NtfsScanEnvironment env;
    env.Sink = &sink;
    env.Headers = types;
    NTFileSys reader;
    reader.SetEnvironment(env);
    VOLUMEINFO volume;
    volume.SectorSize = 512;
    volume.SectorCount = kSectors;
    reader.SetVolume(0, kSectors, &volume, QStringLiteral("/memory/zeros"));
    reader.SetSectorReader([&read](quint64 sector, void *buffer, quint32 count) -> int {
        return int(ReadZeros(sector * 512, buffer, count, &read));
    });
    reader.StartScan();
    EXPECT_TRUE(reader.RawMode());
    EXPECT_EQ(sink.entries, 0);
    return read;
}

} // namespace

TEST(SweepWithoutSignatures, AVolumeIsSweptOnlyWhenATypeCanBeFoundByContent)
{
    struct Case
    {
        const char *reader;
        quint64 (*bytesRead)(const QList<USERHEADER> &);
    };
    const Case cases[] = {
        {"FAT", &FatFamilyBytesRead<CDosPartition>},
        {"exFAT", &FatFamilyBytesRead<CexFAT>},
        {"NTFS", &NtfsBytesRead},
    };
    const QList<USERHEADER> on = BuiltInTypes(true);
    const QList<USERHEADER> off = BuiltInTypes(false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reader);
        EXPECT_GE(c.bytesRead(on), kVolumeBytes);
        // The boot sectors and their backups, nothing like a sweep.
        EXPECT_LT(c.bytesRead(off), kVolumeBytes / 8);
    }
}
