// libFuzzer target: the raw scan loop with every built-in recogniser over an
// image held in memory. The input, laid 64 times over, fills an image of up to
// 512 sectors (so a crafted sector recurs as it would on a disk, and a small
// input costs a small scan); a scan that takes longer than its time limit
// aborts, so the fuzzer reports slowness as it reports faults.
#include "device/ReadDeviceSectors.h"
#include "device/ScopedSectorSource.h"
#include "platform/SectorSource.h"
#include "scan/HeaderTableSource.h"
#include "scan/RawFileSys.h"
#include "scan/ScanSession.h"

#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include "PhotoPaths.h"

namespace {

constexpr quint64 kMaxSectors = 512;
constexpr quint64 kCopies = 64;

// Sectors of the image an input of `size` bytes fills when laid kCopies times.
quint64 SectorsFor(size_t size)
{
    return qBound<quint64>(1, (quint64(size) * kCopies + 511) / 512, kMaxSectors);
}

class TiledImage : public SectorSource
{
public:
    // The whole image is laid once, by doubling what is there: the scan's
    // reads are then copies, not a division per byte.
    TiledImage(const uint8_t *data, size_t size, quint64 sectors) : m_bytes(qsizetype(sectors * 512), Qt::Uninitialized)
    {
        const qsizetype total = m_bytes.size();
        char *out = m_bytes.data();
        qsizetype laid = qMin<qsizetype>(qsizetype(size), total);
        std::memcpy(out, data, size_t(laid));
        while (laid < total) {
            const qsizetype n = qMin(laid, total - laid);
            std::memcpy(out + laid, out, size_t(n));
            laid += n;
        }
    }

    qint64 ReadAt(const QString &, quint64 offset, void *buffer, size_t count) override
    {
        const quint64 end = quint64(m_bytes.size());
        if (offset >= end)
            return 0;
        const quint64 n = qMin<quint64>(count, end - offset);
        std::memcpy(buffer, m_bytes.constData() + offset, size_t(n));
        return qint64(n);
    }

private:
    QByteArray m_bytes;
};

// The session every scan runs in; its header lists are loaded once.
ScanSession &Session()
{
    static ScanSession session;
    return session;
}

bool LoadBuiltInTypes()
{
    QFile table(QStringLiteral(PHOTO_SOURCE_DIR "/resources/HeaderTable.txt"));
    QList<USERHEADER> rows;
    QString error;
    if (!table.open(QIODevice::ReadOnly) || !HeaderTableSource::Parse(QString::fromUtf8(table.readAll()), &rows, &error))
        return false;
    QMutexLocker lock(&Session().Store().ModelMutex);
    for (const USERHEADER &h : rows) {
        Session().Store().HeaderList.append(std::make_shared<USERHEADER>(h));
        if (h.Enabled)
            Session().Store().CheckedHeaderList.append(std::make_shared<USERHEADER>(h));
    }
    return !Session().Store().CheckedHeaderList.isEmpty();
}

qint64 LimitMs()
{
    const char *text = std::getenv("PHOTO_FUZZ_SCAN_MS");
    const qint64 ms = text ? std::atoll(text) : 0;
    return ms > 0 ? ms : 1000;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool loaded = LoadBuiltInTypes();
    static const qint64 limit = LimitMs();
    if (!loaded) {
        std::fprintf(stderr, "raw_scan_fuzz: the header table could not be read\n");
        std::abort();
    }
    if (size == 0)
        return 0;
    const quint64 sectors = SectorsFor(size);
    ScopedSectorSource source(std::make_shared<TiledImage>(data, size, sectors));
    g_SectorSize = 512;
    g_AbortRequested = false;
    RawFileSys scanner(Session().Parts());
    scanner.SetShowPreview(false);
    QElapsedTimer clock;
    clock.start();
    scanner.StartScan(0, sectors, QStringLiteral("fuzz-image"));
    const qint64 took = clock.elapsed();
    Session().Store().Release();
    if (took > limit) {
        std::fprintf(stderr, "raw_scan_fuzz: one scan of %llu sectors took %lld ms (limit %lld ms)\n",
                     (unsigned long long)sectors, (long long)took, (long long)limit);
        std::abort();
    }
    return 0;
}
