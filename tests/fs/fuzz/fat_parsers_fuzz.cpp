// libFuzzer target: the FAT and exFAT parsers and whole scans over an
// in-memory volume. The first byte picks what runs (boot sectors, FAT
// directory entries, exFAT entry sets, a FAT scan or an exFAT scan) and, for
// the scans, the sector size; the rest is the data. Every run must end, and
// nothing may be read outside the data.
#include "fs/common/FsEntrySink.h"
#include "fs/exfat/CexFAT.h"
#include "fs/exfat/ExFatBootSector.h"
#include "fs/exfat/ExFatEntrySet.h"
#include "fs/fat/CDosPartition.h"
#include "fs/fat/FatBootSector.h"
#include "fs/fat/FatDirEntryParser.h"
#include "formats/tagNTDIR.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Gives arbitrary bytes straight to the parsers, or serves them as a volume to a whole scan whose
// entries end in this sink. The entry point takes the target and sector size from the first byte
// and hands on the rest. Broken rules end in a trap, which the fuzzer reports as a crash; other
// results are dropped, as running the code is the test.
class CountingSink : public FsEntrySink
{
public:
    void CreateRootEntry(int) override {}
    void AddEntryToTree(tagNTDIR *record, QString &name, int, int) override
    {
        if (name.size() > 255 || name.contains(QLatin1Char('/')) || !record)
            __builtin_trap();
    }
};

void BootSectors(const QByteArray &data)
{
    FATBOOTINFO fat;
    // FAT numbers its data clusters from 2, so the last is the count plus 1: 100 clusters are 2 to
    // 101. The sector is worked out only for a boot sector that was both parsed and accepted.
    if (FatBootSector::Parse(data, 512, quint64(data.size()) * 64, &fat) && FatBootSector::Accept(fat))
        (void)fat.ClusterToSector(fat.DataClusters() + 1);
    EXFATBOOTINFO exfat;
    if (ExFatBootSector::Parse(data, 4096, &exfat) && ExFatBootSector::Accept(exfat))
        (void)exfat.ClusterToSector(exfat.ClusterEnd());
}

void FatEntries(const QByteArray &data, FatKind kind)
{
    FatEntryContext ctx;
    ctx.Kind = kind;
    ctx.BytesPerSector = 512;
    ctx.ClusterCount = 0x0FFFFFF0;
    ctx.DataSectors = 1u << 20;
    // Maps any cluster number onto the first 2 KiB of the data, in steps of 32 bytes: cluster 66
    // reads from byte 64. The buffer is zeroed first because the data may end inside the sector or
    // before it.
    ctx.ReadFirstSector = [&data](quint32 cluster, unsigned char *out) {
        std::memset(out, 0, 512);
        const qsizetype at = qsizetype(cluster % 64) * 32;
        if (at < data.size())
            std::memcpy(out, data.constData() + at, size_t(qMin<qsizetype>(512, data.size() - at)));
        return true;
    };
    const FatDirEntryParser parser(ctx);
    const QByteArray previous = data.left(data.size() / 2);
    qint64 id = 2;
    for (qsizetype off = 0; off + 32 <= data.size(); off += 32) {
        quint32 probed = 0;
        // Gets a bare pointer without a length, so the loop's bound is what keeps 32 bytes behind
        // it.
        parser.CheckDirEntry(reinterpret_cast<const unsigned char *>(data.constData() + off), 1u << 20, &probed);
        tagNTDIR record;
        QString name;
        parser.ParseDirEntry(data, quint32(off), &record, &name, previous, 0x12345, &id);
    }
}

void ExFatSets(const QByteArray &data)
{
    // Steps by half an entry, so sets are also tried from the middle of one.
    for (qsizetype off = 0; off + 32 <= data.size(); off += 16) {
        ExFatEntrySet set;
        if (ExFatEntrySet::Parse(data, quint32(off), &set) && (set.End < quint32(off) || set.Name.size() > 255))
            __builtin_trap();
    }
}

template <typename Reader> void Scan(const QByteArray &data, quint32 sectorSize)
{
    CountingSink sink;
    Reader reader;
    ReaderScanSetup setup;
    setup.Sink = &sink;
    USERHEADER user;
    user.TypeName = QStringLiteral("JPG");
    user.TypeId = 110;
    user.SetSignature(QByteArray("\xFF\xD8\xFF", 3));
    user.Enabled = 1;
    user.MaxSizeKb = 4;
    setup.ScanList = {user};
    setup.Read = [&data](quint64 offset, void *buffer, size_t count) -> qint64 {
        if (offset >= quint64(data.size()))
            return 0;
        const size_t n = qMin<size_t>(count, size_t(quint64(data.size()) - offset));
        std::memcpy(buffer, data.constData() + offset, n);
        return qint64(n);
    };
    reader.SetScanSetup(setup);
    // Rounds up so a partial last sector counts: 513 bytes make two sectors of 512, and Read comes
    // back short there.
    reader.SetVolume(0, (quint64(data.size()) + sectorSize - 1) / sectorSize, QStringLiteral("/fuzz/volume"),
                     sectorSize);
    reader.StartScan();
    // A made-up entry, so that CopyFile runs even when the scan lists nothing.
    tagNTDIR entry;
    entry.Location = 2;
    entry.Size = 100000;
    reader.CopyFile(entry, [](const char *, qint64) { return true; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    // Bits 4 and 5 give 512, 1024, 2048 or 4096: a first byte of 0x24 means a FAT scan with
    // 2048-byte sectors.
    const quint32 sectorSize = 512u << ((data[0] >> 4) & 3);
    switch (data[0] & 7) {
    case 0: BootSectors(bytes); break;
    case 1: FatEntries(bytes, FatKind::Fat16); break;
    case 2: FatEntries(bytes, FatKind::Fat32); break;
    case 3: ExFatSets(bytes); break;
    case 4: Scan<CDosPartition>(bytes, sectorSize); break;
    case 5: Scan<CexFAT>(bytes, sectorSize); break;
    default: break;
    }
    return 0;
}
