#include "scan/DeletedPhotoReparser.h"

#include "device/ChunkReader.h"
#include "device/ReadDeviceSectors.h"
#include "formats/tagNTDIR.h"
#include "scan/RawFileSys.h"

#include <QMutexLocker>

#include <vector>

namespace {
constexpr quint32 ReparseBlockBytes = 8 * 1024;
// Blocks the read-ahead keeps (512 KiB): a walk files its deleted photos in
// the order of their folders, so a file's blocks are mostly those the files
// just before it read; a large cache would only hold the whole walk's past.
constexpr size_t ReparseMaxBlocks = 64;
} // namespace

DeletedPhotoReparser::DeletedPhotoReparser(const ScanSessionParts &session) : m_session(session)
{
}

DeletedPhotoReparser::~DeletedPhotoReparser() = default;

// Whether a re-parse may run at all; its first unit's size when so (a
// sector, at least 512 bytes).
quint32 DeletedPhotoReparser::UnitBytes(const ScanSessionParts &session, const tagNTDIR *previews)
{
    if (!previews || (session.ScanInfoInUse && !session.ScanInfoSaved))
        return 0;
    return qMax<quint32>(512, g_SectorSize.load());
}

// The file's first unit, when a re-parse may run at all.
bool DeletedPhotoReparser::ReadFirstUnit(const ScanSessionParts &session, const QString &devicePath, quint64 sector,
                                         const tagNTDIR *previews, std::vector<unsigned char> *unit)
{
    const quint32 unitBytes = UnitBytes(session, previews);
    if (unitBytes == 0)
        return false;
    unit->assign(unitBytes, 0);
    // Judged with every other read of the source (a dying card is not asked
    // again and again for each deleted photo).
    return ChunkReader(devicePath, g_SectorSize.load()).ReadBytes(sector, unit->data(), unitBytes) > 0;
}

bool DeletedPhotoReparser::Reparse(const QString &devicePath, quint64 sector, quint64 scan, tagNTDIR *previews)
{
    const quint32 unitBytes = UnitBytes(m_session, previews);
    if (unitBytes == 0)
        return false;
    QMutexLocker lock(&m_mutex);
    if (!m_scanner || scan != m_scan || devicePath != m_path || unitBytes != m_unitBytes) {
        m_scanner = std::make_unique<RawFileSys>(m_session);
        // The read-ahead spans the whole device: a file's reads end where the
        // device ends, as they do for a file read on its own. Its blocks are
        // small: the deleted photos of a walk lie apart, and most of them
        // are read no further than their own few KiB.
        m_scanner->OpenRange(devicePath, 0, ~quint64(0) / m_scanner->SectorSize, ReparseBlockBytes,
                             ReparseMaxBlocks);
        m_path = devicePath;
        m_unitBytes = unitBytes;
        m_scan = scan;
    }
    // The first unit comes from the read-ahead, which the recognisers then
    // read on from: the file's first bytes are read from the device once.
    // Its zeros past what the device holds are those a direct read leaves.
    m_unit.assign(unitBytes, 0);
    const int n = m_scanner->SectorSize == g_SectorSize.load()
                      ? m_scanner->ReadThroughRange(sector, m_unit.data(), unitBytes)
                      : ChunkReader(devicePath, g_SectorSize.load()).ReadBytes(sector, m_unit.data(), unitBytes);
    if (n <= 0)
        return false;
    // Each file is walked from its own start, apart from the others: a walk
    // memo would only grow by every file of the walk (tens of bytes each)
    // and hand a file the end an earlier one reached.
    m_scanner->ForgetWalkMemos();
    char skip = 0;
    return m_scanner->CheckFileHeader(m_unit.data(), previews, devicePath, sector, &skip, 1);
}

void DeletedPhotoReparser::Release()
{
    QMutexLocker lock(&m_mutex);
    m_scanner.reset();
    m_path.clear();
}

bool DeletedPhotoReparser::ReparseOnce(const ScanSessionParts &session, const QString &devicePath, quint64 sector,
                                       tagNTDIR *previews)
{
    std::vector<unsigned char> unit;
    if (!ReadFirstUnit(session, devicePath, sector, previews, &unit))
        return false;
    RawFileSys scanner(session);
    char skip = 0;
    return scanner.CheckFileHeader(unit.data(), previews, devicePath, sector, &skip, 1);
}
