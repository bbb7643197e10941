#pragma once

// The machine's own disk services for the live tests, and its read gate,
// kept to the disks a test attached: its loads read no other disk, so a slow
// or dying disk elsewhere on the machine (one whose every open or read may
// wait minutes in the kernel) holds it up in nothing, nor its program's end.

#include "device/ScopedSectorSource.h"
#include "platform/DiskServices.h"
#include "platform/SectorSource.h"
#include "platform/linux/LinuxDiskArrivalMonitor.h"
#include "platform/linux/LinuxDiskEnumerator.h"
#include "platform/linux/LinuxDiskToolAnswers.h"
#include "platform/linux/LinuxVolumeNameSource.h"

#include <QFileInfo>
#include <QStringList>

#include <memory>

namespace livedisks {

// The machine's whole media among `devices` (device paths or kernel names).
class OnlyTheseDisks : public DiskEnumerator
{
public:
    explicit OnlyTheseDisks(const QStringList &devices)
    {
        for (const QString &d : devices)
            m_names << QFileInfo(d).fileName();
    }
    QList<WholeMedium> WholeMedia() override
    {
        QList<WholeMedium> media;
        for (const WholeMedium &m : LinuxDiskEnumerator().WholeMedia())
            if (m_names.contains(m.BsdName))
                media << m;
        return media;
    }

private:
    QStringList m_names;
};

inline std::shared_ptr<DiskServices> ServicesOf(const QStringList &devices)
{
    return std::make_shared<DiskServices>(std::make_unique<OnlyTheseDisks>(devices),
                                          std::make_unique<LinuxDiskToolAnswers>(),
                                          std::make_unique<LinuxVolumeNameSource>(),
                                          std::make_unique<LinuxDiskArrivalMonitor>());
}

// The gate of the program for `devices` only: every other path is refused
// (as a disk that cannot be opened) without being opened.
class OwnDevicesOnly : public SectorSource
{
public:
    OwnDevicesOnly(std::shared_ptr<SectorSource> inner, const QStringList &devices)
        : m_inner(std::move(inner)), m_devices(devices)
    {
    }
    qint64 ReadAt(const QString &path, quint64 offset, void *buffer, size_t count) override
    {
        return m_devices.contains(path) ? m_inner->ReadAt(path, offset, buffer, count) : -1;
    }
    qint64 ReadUncached(const QString &path, quint64 offset, void *buffer, size_t count) override
    {
        return m_devices.contains(path) ? m_inner->ReadUncached(path, offset, buffer, count) : -1;
    }
    bool ReadsThroughCache(const QString &path) override
    {
        return m_devices.contains(path) && m_inner->ReadsThroughCache(path);
    }
    bool IdentifyMedium(const QString &path, SourceMedium *medium) override
    {
        if (m_devices.contains(path))
            return m_inner->IdentifyMedium(path, medium);
        *medium = SourceMedium();
        return true; // nothing there for this test
    }
    void Forget(const QString &path) override { m_inner->Forget(path); }

private:
    std::shared_ptr<SectorSource> m_inner;
    QStringList m_devices;
};

// For its life, the program reads only `devices` (a load then lists the
// machine's other disks as disks that cannot be opened, from what the
// system says of them).
class ReadingOnly
{
public:
    explicit ReadingOnly(const QStringList &devices)
        : m_scope(std::make_shared<OwnDevicesOnly>(CurrentSectorSource(), devices))
    {
    }

private:
    ScopedSectorSource m_scope;
};

} // namespace livedisks
