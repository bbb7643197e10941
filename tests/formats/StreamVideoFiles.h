#pragma once

// Helpers of the stream video recogniser tests: the files tests/fixtures made
// with ffmpeg, and a run of one recogniser over bytes held in memory.

#include "MemoryDevice.h"

#include <gtest/gtest.h>

#include <QMap>

#include <cstring>

inline QByteArray StreamFixture(const char *name)
{
    return ReadFixture(QStringLiteral("streams/") + QLatin1String(name));
}

// Runs the recogniser of `typeId` over `bytes` at sector 0; with `filler`,
// seeded noise follows so the file does not end with the device.
inline Parsed ParseStream(int typeId, const QByteArray &bytes, bool filler = true)
{
    MemoryDevice d;
    d.bytes = filler ? bytes + Filler(4096, 7) : bytes;
    return ParseWith(typeId, d);
}

// A fixture through the recogniser of `typeId`: taken whole, at its size.
inline Parsed ParseWholeStream(int typeId, const char *name)
{
    const QByteArray file = StreamFixture(name);
    EXPECT_FALSE(file.isEmpty()) << name;
    const Parsed p = ParseStream(typeId, file);
    EXPECT_TRUE(p.ok) << name;
    EXPECT_EQ(p.record.Size, quint64(file.size())) << name;
    return p;
}

// Runs the recogniser of `typeId` over a sparse device of `deviceBytes`:
// zeros, with `pieces` (device byte -> bytes) laid over them. For files past
// 4 GiB, whose sizes matter and whose bytes do not.
inline Parsed ParseSparse(int typeId, const QMap<quint64, QByteArray> &pieces, quint64 deviceBytes)
{
    Parsed p;
    ParserContext ctx;
    ctx.devicePath = QStringLiteral("sparse");
    ctx.sectorSize = 512;
    ctx.readSectors = [&pieces, deviceBytes](quint64 sector, void *buffer, quint32 count) -> int {
        const quint64 from = sector * 512;
        if (from >= deviceBytes)
            return 0;
        const quint64 n = qMin<quint64>(count, deviceBytes - from);
        auto *out = static_cast<char *>(buffer);
        memset(out, 0, size_t(n));
        for (auto it = pieces.begin(); it != pieces.end(); ++it) {
            const quint64 start = qMax(from, it.key());
            const quint64 end = qMin(from + n, it.key() + quint64(it.value().size()));
            if (start < end)
                memcpy(out + (start - from), it.value().constData() + (start - it.key()), size_t(end - start));
        }
        return int(n);
    };
    ctx.infoText = &p.info;
    p.ok = ParserTable::Run(typeId, ctx, &p.record, &p.skip, 0) == ParseOutcome::Accepted;
    return p;
}
