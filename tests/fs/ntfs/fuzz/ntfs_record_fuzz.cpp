// libFuzzer target: the input is one MFT record (the first 1,024 bytes; the
// rest is what its non-resident attributes read from a small volume, whose
// cluster size the byte after the record picks), parsed
// as every pass of the reader parses a record: the update sequence, the
// attribute walk, names, times, where its data lies, its run lists, its
// attribute list, and its index root's entries (and their remnants).
#include "fs/ntfs/NtfsAttributeList.h"
#include "fs/ntfs/NtfsIndex.h"
#include "fs/ntfs/NtfsRecord.h"
#include "fs/ntfs/NtfsRecordInfo.h"
#include "fs/ntfs/NtfsRunList.h"
#include "fs/ntfs/NtfsStream.h"
#include "fs/ntfs/NtfsVolume.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t inputSize)
{
    constexpr size_t RecordBytes = 1024;
    if (inputSize == 0)
        return 0;
    // A short input is the start of a record, the rest zeros: the fuzzer
    // begins with tiny inputs and would otherwise never reach the parser.
    std::vector<uint8_t> padded;
    const uint8_t *data = input;
    size_t size = inputSize;
    if (size < RecordBytes) {
        padded.assign(input, input + size);
        padded.resize(RecordBytes, 0);
        data = padded.data();
        size = RecordBytes;
    }
    auto device = std::make_shared<QByteArray>(reinterpret_cast<const char *>(data), qsizetype(size));
    NtfsVolume volume(
        [device](quint64 sector, void *buffer, quint32 count) -> int {
            const quint64 offset = sector * 512;
            if (offset >= quint64(device->size()))
                return 0;
            const quint64 n = qMin<quint64>(count, quint64(device->size()) - offset);
            std::memcpy(buffer, device->constData() + offset, size_t(n));
            return int(n);
        },
        512, 0, (size + 511) / 512);
    // Clusters of 512 bytes up to 2 MiB, picked by the byte after the record
    // (large clusters turn a long hole into positions past 2^64).
    const quint32 shift = size > RecordBytes ? data[RecordBytes] % 13 : 0;
    NtfsGeometry g;
    g.SectorsPerCluster = 1u << shift;
    g.ClusterBytes = 512u << shift;
    volume.SetGeometry(g);

    const NtfsRecord record(data, RecordBytes);
    NtfsRecordInfo::LongName(record);
    NtfsRecordInfo::ShortName(record);
    NtfsRecordInfo::StandardTimes(record);
    NtfsRecordInfo::ParentRecord(record);
    const NtfsDataLocation where = NtfsRecordInfo::Locate(record);
    NtfsAttributeList::Read(record, volume);
    for (const NtfsAttribute &a : record.Attributes()) {
        if (a.NonResident) {
            const NtfsRunList::Decoded d = NtfsRunList::Decode(record.Data() + a.RunListOffset,
                                                               a.RunListEnd - a.RunListOffset, a.LowestVcn,
                                                               volume.ClusterCount());
            char sample[600];
            const NtfsStream stream(volume, d.Runs);
            stream.Read(NtfsRunList::BytesOf(a.LowestVcn, g.ClusterBytes), sample, sizeof sample, true);
            // Across the last run's end, where a hole's end may not fit in 64 bits.
            const quint64 mapped = NtfsRunList::MappedBytes(d.Runs, g.ClusterBytes);
            stream.Read(mapped > 300 ? mapped - 300 : 0, sample, sizeof sample, true);
        }
    }
    if (where.IndexRoot) {
        const QByteArray value = record.Value(*where.IndexRoot);
        NtfsIndex::Node node;
        if (NtfsIndex::RootNode(value, &node)) {
            const auto *bytes = reinterpret_cast<const unsigned char *>(value.constData());
            size_t end = 0;
            NtfsIndex::ForEachEntry(bytes, size_t(value.size()), node, [](const NtfsIndexEntry &) { return true; },
                                    &end);
            NtfsIndex::ForEachRemnant(bytes, size_t(value.size()), node, end, 5, [](const NtfsIndexEntry &) {});
        }
    }
    if (size >= RecordBytes + 4096) {
        std::vector<unsigned char> block(data + RecordBytes, data + RecordBytes + 4096);
        NtfsIndex::Node node;
        if (NtfsIndex::BlockNode(block.data(), block.size(), &node))
            NtfsIndex::ForEachEntry(block.data(), block.size(), node, [](const NtfsIndexEntry &) { return true; });
    }
    return 0;
}
