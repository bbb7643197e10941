#pragma once

// A synthetic device for the scan-loop tests: any size (even far beyond
// memory), zeros except the units a test plants, chosen sectors unreadable,
// and a log of the reads. Plus a stand-in recogniser table whose one format
// is described by the unit itself:
//
//   bytes 0-3   "FAKE" (any of the signatures of FakeScanList)
//   bytes 4-11  size of the find, little-endian
//   byte 12     1: the recogniser sets the skip flag
//   byte 13     1: accept, 0: refuse
//   byte 14     the record's SpecialSave (a camera movie rebuilt from its media data)
//   bytes 16-   metadata text up to a zero byte

#include "TestSession.h"
#include "formats/ParserTable.h"
#include "platform/SectorSource.h"
#include "scan/RawFileSys.h"
#include "scan/WorkerThread.h"

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QSet>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace scantest {

class FakeScanDevice : public SectorSource
{
public:
    explicit FakeScanDevice(quint64 bytes) : m_size(bytes) {}

    void Plant(quint64 sector, const QByteArray &unit) { m_units.insert(sector, unit.leftJustified(512, '\0', true)); }
    void MakeUnreadable(quint64 sector) { m_bad.insert(sector); }

    qint64 ReadAt(const QString &, quint64 offset, void *buffer, size_t count) override
    {
        QMutexLocker lock(&m_mutex);
        m_reads.push_back({offset, quint64(count)});
        if (m_hook)
            m_hook(offset);
        if (count == 0 || offset >= m_size)
            return 0;
        const quint64 n = qMin<quint64>(count, m_size - offset);
        for (quint64 s = offset / 512; s * 512 < offset + n; ++s)
            if (m_bad.contains(s))
                return -1;
        std::memset(buffer, 0, size_t(n));
        auto *out = static_cast<char *>(buffer);
        for (auto it = m_units.lowerBound(offset / 512); it != m_units.end() && it.key() * 512 < offset + n; ++it) {
            const quint64 at = it.key() * 512;
            for (quint64 b = 0; b < 512; ++b)
                if (at + b >= offset && at + b < offset + n)
                    out[at + b - offset] = it.value()[qsizetype(b)];
        }
        return qint64(n);
    }

    struct Read
    {
        quint64 offset;
        quint64 count;
    };
    std::vector<Read> Reads()
    {
        QMutexLocker lock(&m_mutex);
        return m_reads;
    }
    // Runs at the start of every read (with the source's lock held).
    void SetHook(std::function<void(quint64 offset)> hook) { m_hook = std::move(hook); }

private:
    QMutex m_mutex;
    quint64 m_size;
    QMap<quint64, QByteArray> m_units;
    QSet<quint64> m_bad;
    std::vector<Read> m_reads;
    std::function<void(quint64)> m_hook;
};

// The unit of a fake find.
inline QByteArray FakeUnit(quint64 size, bool skip = false, bool accept = true, const QByteArray &text = {},
                           const QByteArray &magic = "FAKE")
{
    QByteArray u(512, '\0');
    u.replace(0, magic.size(), magic);
    for (int i = 0; i < 8; ++i)
        u[4 + i] = char((size >> (8 * i)) & 0xFF);
    u[12] = skip ? 1 : 0;
    u[13] = accept ? 1 : 0;
    u.replace(16, text.size(), text);
    return u;
}

// What the stand-in recogniser saw, in call order.
struct FakeCall
{
    int typeId;
    quint64 sector;
};
inline std::vector<FakeCall> &FakeCalls()
{
    static std::vector<FakeCall> calls;
    return calls;
}
inline std::function<void(const FakeCall &)> &FakeCallHook()
{
    static std::function<void(const FakeCall &)> hook;
    return hook;
}

// Type ids whose stand-in recogniser refuses every unit.
inline QSet<int> &FakeRefusingIds()
{
    static QSet<int> ids;
    return ids;
}

inline ParseOutcome FakeRun(int typeId, const ParserContext &ctx, tagNTDIR *record, char *skipFlag, quint8)
{
    unsigned char unit[512] = {};
    if (ctx.ReadSectors(0, unit, 512) <= 0)
        return ParseOutcome::Rejected;
    const FakeCall call{typeId, ctx.startSector};
    FakeCalls().push_back(call);
    if (FakeCallHook())
        FakeCallHook()(call);
    *record = tagNTDIR();
    quint64 size = 0;
    for (int i = 0; i < 8; ++i)
        size |= quint64(unit[4 + i]) << (8 * i);
    record->Size = size;
    record->SpecialSave = unit[14];
    if (unit[12] && skipFlag)
        *skipFlag = 1;
    if (ctx.infoText)
        *ctx.infoText += QString::fromLatin1(reinterpret_cast<const char *>(unit + 16));
    return unit[13] && !FakeRefusingIds().contains(typeId) ? ParseOutcome::Accepted : ParseOutcome::Rejected;
}

inline bool FakeHas(int)
{
    return true;
}

inline RecogniserSet FakeRecognisers()
{
    return {&FakeRun, &FakeHas};
}

inline USERHEADER FakeRow(quint8 typeId, const char *typeName, const QByteArray &signature,
                          HeaderGroup group = HeaderGroup::Photo, quint32 maxKb = 0)
{
    USERHEADER h;
    h.Name = QString::fromLatin1(typeName);
    h.TypeName = QString::fromLatin1(typeName);
    h.TypeId = typeId;
    h.SetSignature(signature);
    h.Enabled = 1;
    h.Group = group;
    h.MaxSizeKb = maxKb;
    h.ExactSize = typeId < 110 ? 1 : 0;
    return h;
}

// Puts rows in place of the scan list (and the master list).
inline void SetScanList(const QList<USERHEADER> &rows)
{
    testsession::ResetRunState();
    QMutexLocker lock(&testsession::Store().ModelMutex);
    testsession::Store().HeaderList.clear();
    testsession::Store().CheckedHeaderList.clear();
    for (const USERHEADER &h : rows) {
        testsession::Store().HeaderList.append(std::make_shared<USERHEADER>(h));
        testsession::Store().CheckedHeaderList.append(std::make_shared<USERHEADER>(h));
    }
    FakeCalls().clear();
    FakeCallHook() = nullptr;
    FakeRefusingIds().clear();
}

inline QList<quint64> CalledSectors()
{
    QList<quint64> sectors;
    for (const FakeCall &c : FakeCalls())
        sectors.append(c.sector);
    return sectors;
}

} // namespace scantest
