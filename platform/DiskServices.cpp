#include "platform/DiskServices.h"

#include "platform/linux/LinuxDiskArrivalMonitor.h"
#include "platform/linux/LinuxDiskEnumerator.h"
#include "platform/linux/LinuxDiskToolAnswers.h"
#include "platform/linux/LinuxVolumeNameSource.h"

DiskServices::DiskServices(std::unique_ptr<DiskEnumerator> enumerator, std::unique_ptr<DiskToolAnswers> tools,
                           std::unique_ptr<VolumeNameSource> names, std::unique_ptr<DiskArrivalMonitor> monitor)
    : m_enumerator(std::move(enumerator)),
      m_tools(std::move(tools)),
      m_names(std::move(names)),
      m_monitor(std::move(monitor))
{
}

std::shared_ptr<DiskServices> DiskServices::CreateSystemServices()
{
    return std::make_shared<DiskServices>(std::make_unique<LinuxDiskEnumerator>(),
                                          std::make_unique<LinuxDiskToolAnswers>(),
                                          std::make_unique<LinuxVolumeNameSource>(),
                                          std::make_unique<LinuxDiskArrivalMonitor>());
}

std::shared_ptr<DiskServices> DiskServices::Shared()
{
    static const std::shared_ptr<DiskServices> services = CreateSystemServices();
    return services;
}
