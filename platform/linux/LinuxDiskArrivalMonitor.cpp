#include "platform/linux/LinuxDiskArrivalMonitor.h"

#include "platform/DeviceNaming.h"
#include "platform/linux/LinuxDiskFacts.h"
#include "platform/linux/SysfsBlock.h"
#include "platform/linux/UdevProperties.h"

#include <QFileInfo>
#include <QSet>

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Owns one libudev monitor for the length of a watch.
struct MonitorHandle
{
    struct udev *udev = nullptr;
    struct udev_monitor *monitor = nullptr;

    MonitorHandle()
    {
        udev = udev_new();
        if (!udev)
            return;
        // Without a udev daemon no "udev" events are sent: listen to the
        // kernel's own.
        const char *source = QFileInfo::exists(QStringLiteral("/run/udev/control")) ? "udev" : "kernel";
        monitor = udev_monitor_new_from_netlink(udev, source);
        if (!monitor)
            return;
        if (udev_monitor_filter_add_match_subsystem_devtype(monitor, "block", "disk") < 0
            || udev_monitor_enable_receiving(monitor) < 0) {
            udev_monitor_unref(monitor);
            monitor = nullptr;
        }
    }
    ~MonitorHandle()
    {
        if (monitor)
            udev_monitor_unref(monitor);
        if (udev)
            udev_unref(udev);
    }
    MonitorHandle(const MonitorHandle &) = delete;
    MonitorHandle &operator=(const MonitorHandle &) = delete;
};

bool IsReportedAction(const char *action)
{
    return action
           && (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0
               || std::strcmp(action, "change") == 0);
}

} // namespace

LinuxDiskArrivalMonitor::LinuxDiskArrivalMonitor(const QString &sysfsRoot)
    : m_sysfsRoot(sysfsRoot), m_wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

LinuxDiskArrivalMonitor::~LinuxDiskArrivalMonitor()
{
    if (m_wakeFd >= 0)
        close(m_wakeFd);
}

void LinuxDiskArrivalMonitor::Stop()
{
    m_stop = true;
    if (m_wakeFd >= 0) {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = write(m_wakeFd, &one, sizeof one);
    }
}

bool LinuxDiskArrivalMonitor::Run(const Notice &notice)
{
    const bool watched = Watch(notice);
    m_listening = false;
    return watched;
}

bool LinuxDiskArrivalMonitor::Watch(const Notice &notice)
{
    // Set the monitor up before listing the disks present, so that a disk
    // attached in between is reported rather than lost.
    MonitorHandle handle;
    const SysfsBlock sysfs(m_sysfsRoot);
    const UdevProperties udev;
    const LinuxDiskFacts facts(sysfs, udev);
    // The disks a load lists, as last seen: a change of one of them (or of
    // one becoming such a disk, or ceasing to be one) is reported; a change
    // of a device no load lists (an idle loop device, an empty slot, a
    // device this view of sysfs does not hold) would reload the list for
    // nothing, and a machine whose other loop devices keep changing would
    // keep it reloading.
    QSet<QString> listed;
    for (const QString &name : sysfs.WholeDisks()) {
        if (m_stop)
            return true;
        if (facts.IsListedDisk(name)) {
            listed.insert(name);
            notice(name, Change::Present);
        }
    }
    if (!handle.monitor || m_wakeFd < 0)
        return false;

    pollfd fds[2] = {{udev_monitor_get_fd(handle.monitor), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    m_listening = true;
    while (!m_stop) {
        const int ready = poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (!(fds[0].revents & POLLIN))
            continue;
        struct udev_device *device = udev_monitor_receive_device(handle.monitor);
        if (!device)
            continue;
        const QString name = QString::fromUtf8(udev_device_get_sysname(device));
        bool report = IsReportedAction(udev_device_get_action(device)) && DeviceNaming::IsSafeDeviceName(name)
                      && !name.startsWith(QLatin1String("ram")) && !name.startsWith(QLatin1String("zram"));
        udev_device_unref(device);
        if (report) {
            const bool listedNow = sysfs.Exists(name) && facts.IsListedDisk(name);
            report = listedNow || listed.contains(name);
            if (listedNow)
                listed.insert(name);
            else
                listed.remove(name);
        }
        if (report && !m_stop)
            notice(name, Change::Changed);
    }
    return true;
}
