#pragma once

#include "MemoryDevice.h"
#include "Samples.h"

#include <QDir>
#include <QFile>
#include <QString>

// Helpers of the still-image and document recogniser tests: a hit over bytes
// held in memory, and the stripped real files of the shared samples.

// Runs the recogniser of `typeId` over `bytes` followed by filler, so a size
// that runs past the file shows.
inline Parsed ParseData(int typeId, const QByteArray &bytes, int filler = 4096)
{
    MemoryDevice d;
    d.bytes = bytes + Filler(filler, 3);
    return ParseWith(typeId, d);
}

// Runs a recogniser itself over `bytes` and filler: its size as it gives it,
// before the scan's range cuts it.
using RecogniserFn = bool (*)(const ParserContext &, tagNTDIR *, char *);
inline Parsed ParseUncut(RecogniserFn recognise, const QByteArray &bytes)
{
    MemoryDevice d;
    d.bytes = bytes + Filler(4096, 3);
    Parsed p;
    const ParserContext ctx = d.Context(0, &p.info);
    p.ok = recognise(ctx, &p.record, &p.skip);
    return p;
}

// A stripped real sample (Samples.h); empty when the samples are not there.
inline QByteArray SampleBytes(const QString &name)
{
    return sampleBytes(name);
}
