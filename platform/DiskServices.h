#pragma once

#include "platform/DiskArrivalMonitor.h"
#include "platform/DiskEnumerator.h"
#include "platform/DiskToolAnswers.h"
#include "platform/VolumeNameSource.h"

#include <memory>

// The disk services the discovery works with, handed in by the caller: the
// system's own backends in the program, fakes in the tests.
class DiskServices
{
public:
    DiskServices(std::unique_ptr<DiskEnumerator> enumerator, std::unique_ptr<DiskToolAnswers> tools,
                 std::unique_ptr<VolumeNameSource> names, std::unique_ptr<DiskArrivalMonitor> monitor);

    DiskEnumerator &Enumerator() { return *m_enumerator; }
    DiskToolAnswers &Tools() { return *m_tools; }
    VolumeNameSource &Names() { return *m_names; }
    // Which disks the tool answers and the volume names may read
    // (DiskToolAnswers::SetReadCheck).
    void SetReadCheck(const DiskReadCheck::Check &check);
    DiskArrivalMonitor &Monitor() { return *m_monitor; }

private:
    std::unique_ptr<DiskEnumerator> m_enumerator;
    std::unique_ptr<DiskToolAnswers> m_tools;
    std::unique_ptr<VolumeNameSource> m_names;
    std::unique_ptr<DiskArrivalMonitor> m_monitor;
};
