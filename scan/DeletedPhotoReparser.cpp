#include "scan/DeletedPhotoReparser.h"

#include "scan/GlobalApp.h"
#include "device/ReadDeviceSectors.h"
#include "formats/tagNTDIR.h"
#include "scan/RawFileSys.h"

#include <vector>

bool DeletedPhotoReparser::Reparse(const QString &devicePath, quint64 sector, tagNTDIR *previews)
{
    const GlobalApp &app = GlobalApp::Instance();
    if (!previews || (app.ScanInfoInUse && !app.ScanInfoSaved))
        return false;
    const quint32 sectorSize = qMax<quint32>(512, g_SectorSize.load());
    std::vector<unsigned char> unit(sectorSize, 0);
    if (ReadDeviceSectors(devicePath, sector, unit.data(), sectorSize) <= 0)
        return false;
    RawFileSys scanner;
    char skip = 0;
    return scanner.CheckFileHeader(unit.data(), previews, devicePath, sector, &skip, 1);
}
