#include "platform/PlatformServices.h"
#include "platform/linux/LinuxPlatform.h"
#include "widgets/AppServices.h"
#include "ShardProgress.h"
#include "SettingsFolder.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Every test program gets a QApplication on the offscreen platform, so that
// widget tests and plain tests share one main(). Reads of the fixture images
// and writes of recovered files go through the machine's own backends, as
// in the program; the disk services, links and system facts stay uninstalled
// (tests that need them install fakes, the live tests the Linux ones).
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                      : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Every test program keeps its settings in a folder of its own: ctest runs
    // programs side by side, and one program's list of saved scans or images
    // must not appear in, or vanish from, another's. A test may still point
    // the settings elsewhere for itself.
    QTemporaryDir settingsDir;
    SettingsFolder::ProgramFolder() = settingsDir.path();
    SettingsFolder::UseProgramFolder();
    const PlatformServices machine = LinuxPlatform::Make();
    PlatformServices services;
    services.Sectors = machine.Sectors;
    services.Destination = machine.Destination;
    services.RawPictures = machine.RawPictures;
    AppServices::Install(services);
    ::testing::InitGoogleTest(&argc, argv);
    ShardProgress::RecordRegisteredCases();
    ::testing::UnitTest::GetInstance()->listeners().Append(new ShardProgress);
    return RUN_ALL_TESTS();
}
