// libFuzzer target: the first byte picks the mode and the sector size, the
// second a recogniser (among the type ids that have one in this build; a byte
// reaches up to 256 of them), the rest is the device the hit lies at the
// start of.
#include "formats/ParserContext.h"
#include "formats/ParserTable.h"
#include "formats/tagNTDIR.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {
const std::vector<int> &TypeIds()
{
    static const std::vector<int> ids = [] {
        std::vector<int> out;
        for (int id = 0; id < ParserTable::BuiltInTypeCount; ++id) {
            if (ParserTable::HasParser(id))
                out.push_back(id);
        }
        return out;
    }();
    return ids;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const std::vector<int> &ids = TypeIds();
    const int typeId = ids[data[1] % ids.size()];
    const quint8 previewOnly = (data[0] >> 6) & 1;
    const quint32 sectorSize = (data[0] & 0x80) ? 2048 : 512;
    const uint8_t *device = data + 2;
    const quint64 length = size - 2;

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
    ParserTable::Run(typeId, ctx, &record, &skip, previewOnly);
    return 0;
}
