/*
 * Owns the four disk backends and passes one read check to the two that read disks.
 */
#include "platform/DiskServices.h"

DiskServices::DiskServices(std::unique_ptr<DiskEnumerator> enumerator, std::unique_ptr<DiskToolAnswers> tools,
                           std::unique_ptr<VolumeNameSource> names, std::unique_ptr<DiskArrivalMonitor> monitor)
    : m_enumerator(std::move(enumerator)),
      m_tools(std::move(tools)),
      m_names(std::move(names)),
      m_monitor(std::move(monitor))
{
}

// Both backends must be non-null; each gets its own copy of the check.
void DiskServices::SetReadCheck(const DiskReadCheck::Check &check)
{
    m_tools->SetReadCheck(check);
    m_names->SetReadCheck(check);
}
