#include "app/ProgramStart.h"
#include "results/window/ScanResultsLink.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The drive and resume windows start their scans in the results window.
    ScanResultsLink::InstallDefault();
    return ProgramStart::Run(app);
}
