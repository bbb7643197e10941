#include "widgets/AppServices.h"

#include "device/DeviceLoadService.h"
#include "device/ReadDeviceSectors.h"
#include "platform/DestinationFs.h"
#include "platform/QuickPreviewPlayer.h"
#include "platform/SystemInfo.h"
#include "platform/UrlOpener.h"
#include "widgets/SizeMissingNotice.h"

#include <QApplication>

namespace {

class NoUrlOpener : public UrlOpener
{
public:
    bool Open(const QUrl &) override { return false; }
};

class NoSystemInfo : public SystemInfo
{
public:
    QString ConsoleUser() override { return QString(); }
    QString LocalHostName() override { return QString(); }
    QString OsName() override { return QString(); }
    QString OsVersion() override { return QString(); }
    QStringList BrowserHandlerLines() override { return {}; }
    QStringList SystemVersionLines() override { return {}; }
};

class NoPlayer : public QuickPreviewPlayer
{
public:
    bool Start(const QString &, const QStringList &) override { return false; }
    void Stop() override {}
    bool IsRunning() const override { return false; }
};

PlatformServices g_installed;
// These four are borrowed pointers: whoever sets one must keep the object alive until it is
// replaced or set to null.
QuickPreviewPlayer *g_player = nullptr;
UrlOpener *g_urls = nullptr;
SystemInfo *g_system = nullptr;
DeviceLoadService *g_devices = nullptr;
QMetaObject::Connection g_sizeMissingLink;

} // namespace

void AppServices::Install(const PlatformServices &services)
{
    // Installing leaves the pointers from the setters untouched, so a service set earlier still
    // takes precedence afterwards.
    g_installed = services;
    SetSectorSource(services.Sectors);
    SetDestinationFs(services.Destination);
}

const PlatformServices &AppServices::Installed()
{
    return g_installed;
}

UrlOpener &AppServices::Urls()
{
    static NoUrlOpener none;
    if (g_urls)
        return *g_urls;
    return g_installed.Urls ? *g_installed.Urls : none;
}

SystemInfo &AppServices::System()
{
    static NoSystemInfo none;
    if (g_system)
        return *g_system;
    return g_installed.System ? *g_installed.System : none;
}

DeviceLoadService &AppServices::Devices()
{
    // Made on the first call even when a service is set, and never deleted, so its destructor does
    // not run during program exit.
    static DeviceLoadService *none = new DeviceLoadService;
    return g_devices != nullptr ? *g_devices : *none;
}

VolumeUnlocker *AppServices::Unlocker()
{
    return g_installed.Unlocker.get();
}

QuickPreviewPlayer &AppServices::Player()
{
    static NoPlayer none;
    if (g_player)
        return *g_player;
    return g_installed.Player ? *g_installed.Player : none;
}

void AppServices::SetPlayer(QuickPreviewPlayer *player)
{
    g_player = player;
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
    // Cuts the link to the previous service first. Otherwise the old one could still raise the
    // notice, and setting the same service twice would show it twice. On the first call the link
    // is empty and this does nothing.
    QObject::disconnect(g_sizeMissingLink);
    g_devices = service;
    if (service)
        g_sizeMissingLink = QObject::connect(service, &DeviceLoadService::SizeMissing, service,
                                             [](const QStringList &media) {
                                                 SizeMissingNotice::Show(media, QApplication::activeWindow());
                                             });
}
