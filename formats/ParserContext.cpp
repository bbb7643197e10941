#include "formats/ParserContext.h"

#include "device/ReadDeviceSectors.h"

ParserContext ParserContext::ForDevice(const QString &devicePath, quint64 startSector, quint32 sectorSize,
                                       QString *infoText)
{
    ParserContext ctx;
    ctx.devicePath = devicePath;
    ctx.startSector = startSector;
    ctx.sectorSize = sectorSize;
    ctx.readSectors = [devicePath](quint64 sector, void *buffer, quint32 byteCount) {
        return ReadDeviceSectors(devicePath, sector, buffer, byteCount);
    };
    ctx.abortRequested = [] { return g_AbortRequested.load(); };
    ctx.infoText = infoText;
    return ctx;
}

int ParserContext::ReadSectors(quint64 sectorOffset, void *buffer, quint32 byteCount) const
{
    if (!readSectors || !buffer)
        return -1;
    if (sectorOffset > ~quint64(0) - startSector)
        return 0;
    return readSectors(startSector + sectorOffset, buffer, byteCount);
}

bool ParserContext::Aborted() const
{
    return abortRequested && abortRequested();
}
