#pragma once

#include "device/ReadDeviceSectors.h"
#include "platform/SectorSource.h"

#include <memory>

// Puts a sector source in place of the current one for its lifetime (tests).
class ScopedSectorSource
{
public:
    explicit ScopedSectorSource(std::shared_ptr<SectorSource> source)
        : m_previous(CurrentSectorSource())
    {
        SetSectorSource(std::move(source));
    }
    ~ScopedSectorSource() { SetSectorSource(m_previous); }
    ScopedSectorSource(const ScopedSectorSource &) = delete;
    ScopedSectorSource &operator=(const ScopedSectorSource &) = delete;

private:
    std::shared_ptr<SectorSource> m_previous;
};
