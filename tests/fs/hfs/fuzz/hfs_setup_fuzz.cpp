// libFuzzer target: the set-up of an HFS-family block scan (headers, tree
// checks, the extents-overflow lookups, the catalog node-size estimate) over
// damaged volumes. The input patches a small well-formed volume laid out by
// the test builder (its catalog spilling into a two-leaf overflow tree), so
// mutations land in the structures: the first byte picks the path (HFS Plus
// volume header, or an HFS wrapper read through its master directory block),
// then records of a 3-byte offset, a length byte and that many bytes follow.
#include "HfsVolumeBuilder.h"
#include "fs/hfs/HfsBTreeSearch.h"
#include "fs/hfs/HfsSectorReader.h"
#include "fs/hfs/HfsVolumeGeometry.h"
#include "platform/fake/FakeSectorSource.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

QByteArray Template(bool wrapped)
{
    HfsVolumeBuilder::Options o;
    o.blockSize = 512;
    o.totalBlocks = 512;
    o.catalogNodeSize = 1024;
    o.catalogNodes = 20;
    o.catalogPieces = 20;
    o.extentsNodeSize = 512;
    o.extentsNodes = 8;
    o.extentsPieces = 2;
    o.extentsRecordsPerLeaf = 1;
    HfsVolumeBuilder builder(o);
    builder.AddFile(QStringLiteral("a"), QByteArray(3000, 'a'));
    if (!wrapped)
        return builder.Build();
    quint64 offset = 0;
    return HfsVolumeBuilder::WrapInHfs(builder.Build(), 4096, 4, 1, &offset);
}

// One volume's template and a working copy of it that each input patches in
// place; the patched bytes are put back from the template after the run, so
// no input pays for a copy of the whole volume.
struct Volume
{
    QByteArray pristine;
    QByteArray work;
};

Volume MakeVolume(bool wrapped)
{
    Volume v{Template(wrapped), QByteArray()};
    v.work = QByteArray(v.pristine.constData(), v.pristine.size());
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static Volume plain = MakeVolume(false);
    static Volume wrapped = MakeVolume(true);
    static const auto source = std::make_shared<FakeSectorSource>();
    const bool hfs = data[0] & 1;
    Volume &volume = hfs ? wrapped : plain;
    const quint32 imageSize = quint32(volume.work.size());
    char *const bytes = volume.work.data(); // never shared: no copy is made
    struct Patch
    {
        quint32 offset;
        quint32 length;
    };
    std::vector<Patch> patches;
    for (size_t at = 1; at + 4 <= size;) {
        const quint32 offset = (quint32(data[at]) << 16 | quint32(data[at + 1]) << 8 | data[at + 2]) % imageSize;
        const size_t n = qMin<size_t>(data[at + 3], size - at - 4);
        const quint32 length = quint32(qMin<size_t>(n, imageSize - offset));
        std::memcpy(bytes + offset, data + at + 4, length);
        patches.push_back({offset, length});
        at += 4 + n;
    }
    const QString path = QStringLiteral("/fuzz/hfs");
    source->SetImage(path, QByteArray::fromRawData(bytes, qsizetype(imageSize)));
    const HfsSectorReader reader(path, source);
    static const std::atomic<bool> never{false};
    HfsVolumePlace place;
    place.DevicePath = path;
    place.MasterDirectoryBlock = hfs;
    place.SectorCount = imageSize / 512;
    HfsVolumeGeometry geometry(place, reader, never);
    const HfsSetupResult result = geometry.ReadVolumeGeometry();
    if (result == HfsSetupResult::Ready
        && (!HfsVolumeGeometry::IsBlockSizeValid(geometry.BlockSize(), !geometry.IsHfsPlus())
            || !geometry.IsCatalogNodeSizeValid()))
        __builtin_trap();
    const size_t cap = HfsBTreeSearch::MaxExtents + 8;
    if (geometry.ExtentsFileExtents().size() > cap || geometry.CatalogFileExtents().size() > cap)
        __builtin_trap();
    HfsVolumeGeometry(place, reader, never).GetSectorsPerBlock();
    for (const Patch &p : patches)
        std::memcpy(bytes + p.offset, volume.pristine.constData() + p.offset, p.length);
    return 0;
}
