#pragma once

#include "MemoryDevice.h"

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

// A sample of ../shared/samples/stripped/ beside the project (or beside the
// folder of work trees); empty when the samples are not there.
inline QByteArray SampleBytes(const QString &name)
{
    for (const char *up : {"/../shared/samples/stripped/", "/../../shared/samples/stripped/"}) {
        QFile f(QDir::cleanPath(QStringLiteral(PHOTO_SOURCE_DIR) + QLatin1String(up) + name));
        if (f.open(QIODevice::ReadOnly))
            return f.readAll();
    }
    return QByteArray();
}
