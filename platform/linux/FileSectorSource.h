#pragma once

#include "platform/SectorSource.h"

#include <QHash>
#include <QMutex>

#include <memory>

// Reads files and device nodes with pread through one cached read-only
// descriptor per path (O_RDONLY | O_CLOEXEC). A cached descriptor is checked
// against the path (device and inode) on every read, so a file replaced at
// the same path, or a device node made again, is opened afresh. A descriptor
// whose read failed is dropped.
class FileSectorSource : public SectorSource
{
public:
    static constexpr int MaxOpenPaths = 64;

    FileSectorSource() = default;
    ~FileSectorSource() override = default;

    qint64 ReadAt(const QString &path, quint64 offset, void *buffer, size_t count) override;
    void Forget(const QString &path) override;

    // Number of descriptors kept open now (for tests).
    int OpenCount() const;

private:
    struct Handle;
    std::shared_ptr<Handle> Acquire(const QString &path);
    void Drop(const QString &path, const std::shared_ptr<Handle> &handle);

    mutable QMutex m_mutex;
    QHash<QString, std::shared_ptr<Handle>> m_handles;
};
