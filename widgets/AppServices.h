#pragma once

class DeviceLoadService;
class SystemInfo;
class UrlOpener;

// The platform services the shell's windows and dialogs use. main installs
// nothing and gets the Linux backends; tests install fakes. The setters do
// not take ownership; passing nullptr goes back to the default.
class AppServices
{
public:
    static UrlOpener &Urls();
    static SystemInfo &System();
    static DeviceLoadService &Devices();

    static void SetUrls(UrlOpener *opener);
    static void SetSystem(SystemInfo *info);
    static void SetDevices(DeviceLoadService *service);
};
