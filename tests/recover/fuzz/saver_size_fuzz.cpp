// libFuzzer target: the saver's sizes. A whole volume (NTFS or exFAT, in
// FuzzVolumeImage form) is scanned by its reader, every file it lists gets a
// size the input chooses (as stored, 2^32, 2^63 - 1, 2^64 - 1, one past the
// volume, or any 64-bit value), and each is saved as the saving thread saves
// a find: ReaderFileSaver, the file's bytes through the reader that scanned
// it, its previews through the device's read gate, into an in-memory
// destination. No file may grow past what the volume holds, whatever its
// entry says, and every save ends.
//
// Input: byte 0 picks the volume kind in bit 0 (exFAT when set, else NTFS)
// and the size in bits 1-3; bytes 1-8 are the size for "any value"
// (little-endian); the rest is the volume.
#include "device/ScopedSectorSource.h"
#include "fs/common/FsEntrySink.h"
#include "fs/common/PlannedFileSource.h"
#include "fs/ntfs/NtfsFoundFiles.h"
#include "formats/tagNTDIR.h"
#include "platform/SectorSource.h"
#include "platform/fake/FakeDestinationFs.h"
#include "recover/ReaderFileSaver.h"
#include "recover/QuietSaveProgress.h"
#include "recover/SourceReader.h"
#include "scan/FoundFileSource.h"
#include "tests/fs/fuzz/FuzzVolumeImage.h"
#include "tests/fs/fuzz/FuzzVolumeScan.h"

#include <QHash>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

namespace {

const QString kDevice = QStringLiteral("/fuzz/volume");
constexpr int MaxSaves = 32;

void Fail(const char *what)
{
    std::fprintf(stderr, "saver_size_fuzz: %s\n", what);
    std::abort();
}

// The device: the volume's bytes, for the previews' reads.
class ImageSource : public SectorSource
{
public:
    explicit ImageSource(const FuzzVolumeImage &image) : m_image(image) {}
    qint64 ReadAt(const QString &path, quint64 offset, void *buffer, size_t count) override
    {
        if (path != kDevice)
            return -1;
        return m_image.Read(offset, buffer, count);
    }

private:
    const FuzzVolumeImage &m_image;
};

// Counts what is written to each file and fails when one grows past the
// volume; the bytes themselves are not kept.
class BoundedDestination : public FakeDestinationFs
{
public:
    explicit BoundedDestination(quint64 limit) : m_limit(limit) { SetKeepData(false); }
    Result Write(int file, const char *data, qint64 length) override
    {
        quint64 &written = m_written[file];
        written += quint64(length);
        if (written > m_limit)
            Fail("a saved file grew past what the volume holds");
        return FakeDestinationFs::Write(file, data, length);
    }
    Result Close(int handle) override
    {
        m_written.remove(handle);
        return FakeDestinationFs::Close(handle);
    }

private:
    quint64 m_limit;
    QHash<int, quint64> m_written;
};

class NtfsSink : public NtfsEntrySink
{
public:
    void CreateRoot() override {}
    void AddEntry(tagNTDIR &record, const QString &, int) override
    {
        if (!record.IsFolder())
            files.push_back(record);
    }
    std::vector<tagNTDIR> files;
};

class ExFatSink : public FsEntrySink
{
public:
    void CreateRootEntry(int) override {}
    void AddEntryToTree(tagNTDIR *record, QString &, int, int) override
    {
        if (record && !record->IsFolder())
            files.push_back(*record);
    }
    std::vector<tagNTDIR> files;
};

quint64 HostileSize(quint8 pick, quint64 any, quint64 stored, quint64 volumeBytes)
{
    switch (pick) {
    case 1: return quint64(1) << 32;
    case 2: return quint64(std::numeric_limits<qint64>::max());
    case 3: return std::numeric_limits<quint64>::max();
    case 4: return volumeBytes + 1;
    case 5: return any;
    case 6: return stored * 2 + 1;
    default: return stored;
    }
}

void SaveAll(std::vector<tagNTDIR> &files, const std::function<std::shared_ptr<const FoundFileSource>(const tagNTDIR &)> &source,
             quint8 pick, quint64 any, quint64 volumeBytes, quint32 sectorSize)
{
    BoundedDestination dest(volumeBytes);
    DestinationFs::Result result;
    const int folder = dest.OpenFolder(FakeDestinationFs::RootPath(), &result);
    if (folder < 0)
        return;
    QuietSaveProgress progress;
    const SourceReader device(kDevice, sectorSize);
    int saves = 0;
    for (tagNTDIR &entry : files) {
        if (++saves > MaxSaves)
            break;
        entry.Size = HostileSize(pick, any, entry.Size, volumeBytes);
        const std::shared_ptr<const FoundFileSource> files = source(entry);
        if (!files)
            continue;
        ReaderFileSaver saver(progress, dest, folder, *files, device, {});
        saver.Save(entry);
    }
    dest.Close(folder);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 9)
        return 0;
    const bool exfat = data[0] & 1;
    const quint8 pick = (data[0] >> 1) & 7;
    quint64 any = 0;
    for (int i = 8; i >= 1; --i)
        any = (any << 8) | data[i];
    const FuzzVolumeImage image(data + 9, size - 9);
    if (image.Sectors() == 0)
        return 0;
    ScopedSectorSource gate(std::make_shared<ImageSource>(image));
    const quint32 sectorSize = 512;
    const quint64 sectors = image.Sectors();
    const quint64 volumeBytes = image.Bytes();

    if (exfat) {
        ExFatSink sink;
        CexFAT reader;
        fuzzvolume::ScanExFat(reader, sink, sectors, sectorSize, kDevice);
        SaveAll(sink.files,
                [&reader](const tagNTDIR &entry) -> std::shared_ptr<const FoundFileSource> {
                    quint64 first = 0;
                    const bool hasFirst = reader.FirstDeviceSector(entry, &first);
                    return std::make_shared<PlannedFileSource>(entry.Id, reader.Io(), reader.FilePlan(entry),
                                                               hasFirst ? std::optional<quint64>(first)
                                                                        : std::nullopt);
                },
                pick, any, volumeBytes, sectorSize);
        return 0;
    }

    NtfsSink sink;
    NTFileSys reader;
    fuzzvolume::ScanNtfs(reader, sink, sectors, sectorSize, kDevice);
    const std::shared_ptr<const NtfsReadContext> context = reader.ReadContext();
    if (!context)
        return 0;
    const auto files = std::make_shared<NtfsFoundFiles>(context);
    SaveAll(sink.files, [&files](const tagNTDIR &) { return files; }, pick, any, volumeBytes, sectorSize);
    return 0;
}
