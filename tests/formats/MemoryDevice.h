#pragma once

#include "formats/ParserContext.h"
#include "formats/ParserTable.h"
#include "formats/tagNTDIR.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>
#include <random>
#include "PhotoTestPaths.h"

// A device held in memory for the recogniser tests: reads behave as
// ReadDeviceSectors does (bytes read, short at the end, 0 past it), and
// chosen sectors can be made unreadable.
struct MemoryDevice
{
    QByteArray bytes;
    quint32 sectorSize = 512;
    qint64 unreadableFrom = -1; // a read touching a byte at or after this fails
    int reads = 0;

    int Read(quint64 sector, void *buffer, quint32 count)
    {
        ++reads;
        const quint64 offset = sector * sectorSize;
        if (unreadableFrom >= 0 && offset + count > quint64(unreadableFrom))
            return -1;
        if (offset >= quint64(bytes.size()))
            return 0;
        const quint64 n = qMin<quint64>(count, quint64(bytes.size()) - offset);
        memcpy(buffer, bytes.constData() + offset, size_t(n));
        return int(n);
    }

    // A context for a hit at `startSector`, naming into `info`.
    ParserContext Context(quint64 startSector, QString *info, bool *abort = nullptr)
    {
        ParserContext ctx;
        ctx.devicePath = QStringLiteral("memory");
        ctx.startSector = startSector;
        ctx.sectorSize = sectorSize;
        ctx.readSectors = [this](quint64 s, void *b, quint32 n) { return Read(s, b, n); };
        if (abort)
            ctx.abortRequested = [abort] { return *abort; };
        ctx.infoText = info;
        return ctx;
    }
};

// What a recogniser made of a hit.
struct Parsed
{
    bool ok = false;
    tagNTDIR record;
    QString info;
    char skip = 0;
};

// Runs the recogniser of `typeId` on `device` at `startSector`, as the
// dispatcher does: metadata text emptied first, skip flag 0, mode 0.
inline Parsed ParseWith(int typeId, MemoryDevice &device, quint64 startSector = 0, bool *abort = nullptr)
{
    Parsed p;
    const ParserContext ctx = device.Context(startSector, &p.info, abort);
    p.ok = ParserTable::Run(typeId, ctx, &p.record, &p.skip, 0) == ParseOutcome::Accepted;
    return p;
}

inline QByteArray ReadFixture(const QString &relative)
{
    QFile f(QStringLiteral(PHOTO_FIXTURE_DIR "/") + relative);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Bytes that no recogniser takes for a structure: seeded noise without 0xFF
// or zero bytes, so it holds no marker and no terminator by chance.
inline QByteArray Filler(int size, unsigned seed = 1)
{
    std::mt19937 gen(seed);
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i)
        out[i] = char(1 + gen() % 0xFE);
    return out;
}

// Runs the recogniser of `typeId` alone over `bytes` at sector 0, with filler
// behind them: a size longer than the device is kept as the recogniser gave
// it, not cut where the device ends.
inline Parsed ParseUncut(int typeId, const QByteArray &bytes)
{
    MemoryDevice d;
    d.bytes = bytes + Filler(4096, 7);
    Parsed p;
    const ParserContext ctx = d.Context(0, &p.info);
    const ParserEntry *e = ParserTable::Find(typeId);
    p.ok = e && e->parse && e->parse(ctx, &p.record, ParserTable::ArgsFor(typeId, &p.skip, 0));
    return p;
}

inline QByteArray PadToSector(QByteArray bytes, int sector = 512)
{
    const int rem = bytes.size() % sector;
    if (rem)
        bytes.append(QByteArray(sector - rem, '\0'));
    return bytes;
}
