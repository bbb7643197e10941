// libFuzzer target: a whole NTFS volume (FuzzVolumeImage form, up to 64 MiB,
// clusters of 512 bytes to 2 MiB as its boot sector says) scanned by the
// reader as the program scans one: the geometry, the MFT, the directory walk,
// the pass over the records the walk did not reach, the free-cluster map.
// Then every file it lists is read back as the saver reads it, and the scan's
// state is saved and restored as a scan-information file keeps it. Every
// scan ends, nothing is filed twice, and no file reads back more bytes than
// its entry says or than the volume holds.
#include "fs/ntfs/NtfsFileReader.h"
#include "fs/ntfs/NtfsSectorLocator.h"
#include "formats/tagNTDIR.h"
#include "tests/fs/fuzz/FuzzVolumeImage.h"
#include "tests/fs/fuzz/FuzzVolumeScan.h"

#include <QSet>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Files read back per input at most (each read is bounded by the volume).
constexpr int MaxReadBacks = 64;

class Sink : public NtfsEntrySink
{
public:
    void CreateRoot() override {}
    void AddEntry(tagNTDIR &record, const QString &name, int) override
    {
        if (name.size() > 255 || ids.contains(record.Id))
            Fail("an entry filed twice or with an over-long name");
        ids.insert(record.Id);
        if (!record.IsFolder())
            files.push_back(record);
    }

    static void Fail(const char *what)
    {
        std::fprintf(stderr, "ntfs_volume_fuzz: %s\n", what);
        std::abort();
    }

    QSet<qint64> ids;
    std::vector<tagNTDIR> files;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzVolumeImage image(data, size);
    if (image.Sectors() == 0)
        return 0;
    // A volume of 4 KiB sectors says so in its boot sector.
    unsigned char boot[16] = {};
    image.Read(0, boot, sizeof boot);
    const quint32 sectorSize = (boot[11] | (boot[12] << 8)) == 4096 ? 4096 : 512;
    const quint64 sectors = image.Bytes() / sectorSize;
    if (sectors == 0)
        return 0;

    const auto read = [&image, sectorSize](quint64 sector, void *buffer, quint32 count) -> int {
        return int(image.Read(sector * sectorSize, buffer, count));
    };
    Sink sink;
    NTFileSys reader;
    fuzzvolume::ScanNtfs(reader, sink, sectors, sectorSize, QStringLiteral("/fuzz/ntfs"), read);

    const std::shared_ptr<const NtfsReadContext> context = reader.ReadContext();
    const quint64 volumeBytes = sectors * sectorSize;
    int reads = 0;
    for (const tagNTDIR &entry : sink.files) {
        if (++reads > MaxReadBacks)
            break;
        quint64 bytes = 0;
        NtfsFileReader(context).Read(entry, [&](const char *, qint64 n) {
            bytes += quint64(n);
            if (bytes > entry.Size || bytes > volumeBytes)
                Sink::Fail("a file read back past its size or the volume");
            return true;
        });
        quint64 first = 0;
        if (NtfsSectorLocator::Locate(context, entry, &first) && first >= sectors)
            Sink::Fail("a file's first sector lies past the volume");
    }

    NtfsReaderState state;
    reader.SaveState(&state);
    NTFileSys restored;
    const VOLUMEINFO volume = fuzzvolume::VolumeRecord(sectors, sectorSize);
    restored.SetVolume(0, sectors, &volume, QStringLiteral("/fuzz/ntfs"));
    restored.SetSectorReader(read);
    restored.RestoreSavedState(state);
    return 0;
}
