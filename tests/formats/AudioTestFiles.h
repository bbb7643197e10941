#pragma once

// The audio files the recogniser tests read: the ones tests/fixtures made
// with ffmpeg and sox, and the real samples beside the project.

#include "MemoryDevice.h"
#include "Samples.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>

inline QByteArray AudioFixture(const char *name)
{
    return ReadFixture(QStringLiteral("audio/") + QLatin1String(name));
}

// A real sample file with its media data cut out (Samples.h); empty when the
// samples are not there.
inline QByteArray SampleFile(const char *name)
{
    return sampleBytes(QLatin1String(name));
}

// Runs the recogniser of `typeId` over `bytes` at sector 0, with filler
// behind them so the file does not end with the device.
inline Parsed ParseBytes(int typeId, const QByteArray &bytes, bool filler = true)
{
    MemoryDevice d;
    d.bytes = filler ? bytes + Filler(4096, 7) : bytes;
    return ParseWith(typeId, d);
}

// A file the fixtures made, through the recogniser of `typeId`: it must be
// taken whole, with its exact size.
inline Parsed ParseWholeFixture(int typeId, const char *name)
{
    const QByteArray file = AudioFixture(name);
    EXPECT_FALSE(file.isEmpty()) << name;
    const Parsed p = ParseBytes(typeId, file);
    EXPECT_TRUE(p.ok) << name;
    EXPECT_EQ(p.record.Size, quint64(file.size())) << name;
    return p;
}
