// libFuzzer target: the first byte picks a recogniser (one of the type ids
// with a recogniser in this build) and the sector size, the rest is the device
// the hit lies at the start of.
#include "formats/ParserContext.h"
#include "formats/ParserTable.h"
#include "results/model/tagNTDIR.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

std::vector<int> TypesWithRecognisers()
{
    std::vector<int> ids;
    for (int id = 0; id < ParserTable::BuiltInTypeCount; ++id)
        if (ParserTable::HasParser(id))
            ids.push_back(id);
    return ids;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const std::vector<int> types = TypesWithRecognisers();
    const int typeId = types[size_t(data[0] & 0x7F) % types.size()];
    const quint32 sectorSize = (data[0] & 0x80) ? 2048 : 512;
    const uint8_t *device = data + 1;
    const quint64 length = size - 1;

    ParserContext ctx;
    ctx.sectorSize = sectorSize;
    ctx.readSectors = [device, length, sectorSize](quint64 sector, void *buffer, quint32 count) -> int {
        if (sector > length / sectorSize)
            return 0;
        const quint64 offset = sector * sectorSize;
        if (offset >= length)
            return 0;
        const quint64 n = length - offset < count ? length - offset : count;
        std::memcpy(buffer, device + offset, size_t(n));
        return int(n);
    };
    QString info;
    ctx.infoText = &info;
    tagNTDIR record;
    char skip = 0;
    ParserTable::Run(typeId, ctx, &record, &skip, 0);
    return 0;
}
