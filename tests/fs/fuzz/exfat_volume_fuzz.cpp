// libFuzzer target: a whole exFAT volume (FuzzVolumeImage form, up to
// 64 MiB, clusters of 512 bytes to 32 MiB as its boot sector says) scanned by
// the reader as the program scans one: the boot regions and their backups,
// the FAT, the directory walk with its lost-folder pass, the cluster map.
// Then every file it lists is read back as the saver reads it, and the scan's
// state is saved and restored as a scan-information file keeps it. Every
// scan ends and no file reads back more bytes than its entry says or than
// the volume holds.
#include "formats/tagNTDIR.h"
#include "tests/fs/fuzz/FuzzVolumeImage.h"
#include "tests/fs/fuzz/FuzzVolumeScan.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Files read back per input at most (each read is bounded by the volume).
constexpr int MaxReadBacks = 64;

void Fail(const char *what)
{
    std::fprintf(stderr, "exfat_volume_fuzz: %s\n", what);
    std::abort();
}

class Sink : public FsEntrySink
{
public:
    void CreateRootEntry(int) override {}
    void AddEntryToTree(tagNTDIR *record, QString &name, int, int) override
    {
        if (!record || name.size() > 255 || name.contains(QLatin1Char('/')))
            Fail("an entry without a record, or with a name that escapes its folder");
        if (!record->IsFolder())
            files.push_back(*record);
    }

    std::vector<tagNTDIR> files;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzVolumeImage image(data, size);
    if (image.Sectors() == 0)
        return 0;
    // A volume of 4 KiB sectors says so in its boot sector.
    unsigned char boot[112] = {};
    image.Read(0, boot, sizeof boot);
    const quint32 sectorSize = boot[108] == 12 ? 4096 : 512;
    const quint64 sectors = image.Bytes() / sectorSize;
    if (sectors == 0)
        return 0;
    const auto read = [&image](quint64 offset, void *buffer, size_t count) -> qint64 {
        return image.Read(offset, buffer, count);
    };

    Sink sink;
    CexFAT reader;
    fuzzvolume::ScanExFat(reader, sink, sectors, sectorSize, QStringLiteral("/fuzz/exfat"), read);

    const quint64 volumeBytes = sectors * sectorSize;
    int reads = 0;
    for (const tagNTDIR &entry : sink.files) {
        if (++reads > MaxReadBacks)
            break;
        quint64 bytes = 0;
        reader.CopyFile(entry, [&](const char *, qint64 n) {
            bytes += quint64(n);
            if (bytes > entry.Size || bytes > volumeBytes)
                Fail("a file read back past its size or the volume");
            return true;
        });
        quint64 first = 0;
        if (reader.FirstDeviceSector(entry, &first) && first >= sectors)
            Fail("a file's first sector lies past the volume");
    }

    ExFatReaderState state;
    reader.SaveState(&state, sectorSize);
    CexFAT restored;
    ReaderScanSetup again;
    again.Read = read;
    again.ScanList = fuzzvolume::WantedPhotos();
    restored.SetScanSetup(again);
    restored.SetVolume(0, sectors, QStringLiteral("/fuzz/exfat"), sectorSize);
    restored.RestoreSavedState(state);
    return 0;
}
