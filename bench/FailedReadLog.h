#pragma once

// The benchmarks' own failed reads, for the damage runner: with the
// environment variable PHOTO_FAILED_READ_LOG naming a file, every read of at
// least one byte that fails through the read gate is written to it as it
// ends, one line a read:
//   START END OFFSET LENGTH
// START and END the moments the read was asked and answered (seconds of
// CLOCK_MONOTONIC, the clock of Python's time.monotonic()), OFFSET and
// LENGTH its bytes of the source. The failing medium logs the reads it
// failed the same way (bench/failing_medium.py --failed-log): those that
// came while one of the program's own failed reads waited, over its bytes,
// are the program's, whatever other programs read of the same disk
// meanwhile. Install() wraps the gate of services when the variable is set.

#include "platform/PlatformServices.h"
#include "platform/SectorSource.h"

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>
#include <QString>

#include <cstdio>
#include <ctime>
#include <memory>

class FailedReadLog : public SectorSource
{
public:
    // services with their gate wrapped where PHOTO_FAILED_READ_LOG names a
    // file that opens; else services as they are.
    static PlatformServices Install(PlatformServices services)
    {
        const QByteArray path = qgetenv("PHOTO_FAILED_READ_LOG");
        if (path.isEmpty() || !services.Sectors)
            return services;
        std::FILE *file = std::fopen(path.constData(), "a");
        if (!file)
            return services;
        services.Sectors = std::make_shared<FailedReadLog>(services.Sectors, file);
        return services;
    }

    FailedReadLog(std::shared_ptr<SectorSource> inner, std::FILE *file) : m_inner(std::move(inner)), m_file(file) {}
    ~FailedReadLog() override { std::fclose(m_file); }
    FailedReadLog(const FailedReadLog &) = delete;
    FailedReadLog &operator=(const FailedReadLog &) = delete;

    qint64 ReadAt(const QString &path, quint64 offset, void *buffer, size_t count) override
    {
        const double start = Now();
        return Noted(m_inner->ReadAt(path, offset, buffer, count), start, offset, count);
    }
    qint64 ReadUpToFailure(const QString &path, quint64 offset, void *buffer, size_t count,
                           quint64 *readWell) override
    {
        const double start = Now();
        return Noted(m_inner->ReadUpToFailure(path, offset, buffer, count, readWell), start, offset, count);
    }
    qint64 ReadUncached(const QString &path, quint64 offset, void *buffer, size_t count) override
    {
        const double start = Now();
        return Noted(m_inner->ReadUncached(path, offset, buffer, count), start, offset, count);
    }
    bool FindData(const QString &path, quint64 offset, quint64 *dataStart, quint64 *dataEnd) override
    {
        return m_inner->FindData(path, offset, dataStart, dataEnd);
    }
    quint32 UncachedUnit(const QString &path) override { return m_inner->UncachedUnit(path); }
    bool ReadsThroughCache(const QString &path) override { return m_inner->ReadsThroughCache(path); }
    bool ReadsStraightFromMedium(const QString &path) override { return m_inner->ReadsStraightFromMedium(path); }
    bool IdentifyMedium(const QString &path, SourceMedium *medium) override
    {
        return m_inner->IdentifyMedium(path, medium);
    }
    void Forget(const QString &path) override { m_inner->Forget(path); }

private:
    static double Now()
    {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    }

    qint64 Noted(qint64 result, double start, quint64 offset, size_t count)
    {
        if (result >= 0 || count == 0)
            return result;
        const double end = Now();
        QMutexLocker lock(&m_mutex);
        std::fprintf(m_file, "%.6f %.6f %llu %llu\n", start, end, static_cast<unsigned long long>(offset),
                     static_cast<unsigned long long>(count));
        std::fflush(m_file);
        return result;
    }

    std::shared_ptr<SectorSource> m_inner;
    std::FILE *m_file;
    QMutex m_mutex;
};
