#include "widgets/AppServices.h"

#include "device/DeviceLoadService.h"
#include "widgets/SizeMissingNotice.h"
#include "platform/linux/LinuxSystemInfo.h"
#include "platform/linux/LinuxUrlOpener.h"

#include <QApplication>

namespace {

UrlOpener *g_urls = nullptr;
SystemInfo *g_system = nullptr;
DeviceLoadService *g_devices = nullptr;
QMetaObject::Connection g_sizeMissingLink;

} // namespace

UrlOpener &AppServices::Urls()
{
    static LinuxUrlOpener fallback;
    return g_urls != nullptr ? *g_urls : fallback;
}

SystemInfo &AppServices::System()
{
    static LinuxSystemInfo fallback;
    return g_system != nullptr ? *g_system : fallback;
}

DeviceLoadService &AppServices::Devices()
{
    static DeviceLoadService *fallback = new DeviceLoadService;
    return g_devices != nullptr ? *g_devices : *fallback;
}

void AppServices::SetUrls(UrlOpener *opener)
{
    g_urls = opener;
}

void AppServices::SetSystem(SystemInfo *info)
{
    g_system = info;
}

void AppServices::SetDevices(DeviceLoadService *service)
{
    QObject::disconnect(g_sizeMissingLink);
    g_devices = service;
    if (service)
        g_sizeMissingLink = QObject::connect(service, &DeviceLoadService::SizeMissing, service,
                                             [](const QStringList &media) {
                                                 SizeMissingNotice::Show(media, QApplication::activeWindow());
                                             });
}
