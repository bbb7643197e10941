#include "app/ProgramStart.h"
#include "platform/linux/LinuxPlatform.h"
#include "results/window/ScanResultsLink.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The drive and resume windows start their scans in the results window.
    ScanResultsLink::InstallDefault();
    // The one place that chooses the platform's backends.
    return ProgramStart::Run(app, LinuxPlatform::Make());
}
