// Unlocks a real LUKS volume with cryptsetup: the passphrase goes to the tool
// on its standard input. Needs root, losetup, cryptsetup and the kernel's
// device mapper; skips itself where one is missing.

#include "tests/support/SystemTools.h"
#include "platform/linux/LinuxVolumeUnlocker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace systemtools;

TEST(LinuxVolumeUnlockerLive, ALuksVolumeOpensWithThePassphraseOnStandardInput)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to attach a loop device and open a LUKS volume";
    ASSERT_FALSE(Tool("cryptsetup").isEmpty()) << "cryptsetup is not installed";
    ASSERT_FALSE(Tool("losetup").isEmpty()) << "losetup is not installed";
    QTemporaryDir dir;
    const QString file = dir.filePath("luks.img");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(20 * 1024 * 1024));
    }
    // A shell would alter the quotes, the semicolon and $(true), so the volume opens only if these
    // exact bytes reach cryptsetup.
    const QByteArray secret("it's a \"secret\"; $(true)");
    // The key file "-" takes the passphrase from standard input byte for byte; the low iteration
    // count keeps key derivation quick.
    if (!RunTool(Tool("cryptsetup"), {"luksFormat", "--batch-mode", "--type", "luks2", "--pbkdf", "pbkdf2",
                                  "--pbkdf-force-iterations", "1000", "--key-file", "-", file},
             nullptr, secret))
        GTEST_SKIP() << "cryptsetup cannot format a volume here";
    QByteArray uuid, loop;
    ASSERT_TRUE(RunTool(Tool("cryptsetup"), {"luksUUID", file}, &uuid));
    if (!RunTool(Tool("losetup"), {"--find", "--show", file}, &loop) || !loop.startsWith("/dev/loop"))
        GTEST_SKIP() << "no loop device could be attached";
    // The unlocker finds the volume by its UUID under a folder of our own.
    const QString devRoot = dir.filePath("dev");
    QDir().mkpath(devRoot + "/disk/by-uuid");
    QDir().mkpath(devRoot + "/mapper");
    ASSERT_TRUE(QFile::link(QString::fromLatin1(loop), devRoot + "/disk/by-uuid/" + QString::fromLatin1(uuid)));

    LinuxVolumeUnlocker unlocker(Tool("cryptsetup"), devRoot);
    // The node appears under the real /dev/mapper, not under devRoot, and its name must match the
    // one the unlocker gives: the checks and the closing go by it.
    const QString mapped = QStringLiteral("/dev/mapper/luks-") + QString::fromLatin1(uuid);
    // Up to the detach, results are only stored: a fatal assertion here would return and leave the
    // mapping and the loop device behind.
    const VolumeUnlocker::Result result = unlocker.Unlock(QString::fromLatin1(uuid), secret);
    const bool opened = QFileInfo::exists(mapped);
    VolumeUnlocker::Result wrong = VolumeUnlocker::Result::Failed;
    if (opened) {
        // Closed first, so that a node found after the second try can only come from the wrong
        // passphrase.
        RunTool(Tool("cryptsetup"), {"close", "luks-" + QString::fromLatin1(uuid)});
        wrong = unlocker.Unlock(QString::fromLatin1(uuid), "wrong");
        if (QFileInfo::exists(mapped))
            RunTool(Tool("cryptsetup"), {"close", "luks-" + QString::fromLatin1(uuid)});
    }
    // An open mapping holds the loop device, so the detach comes after the closing.
    RunTool(Tool("losetup"), {"-d", QString::fromLatin1(loop)});
    // Skips only if no node appeared either: WrongPassword for the right secret still reaches the
    // checks and fails.
    if (result == VolumeUnlocker::Result::Failed && !opened)
        GTEST_SKIP() << "needs dm-crypt: the device mapper refused the volume";
    EXPECT_EQ(result, VolumeUnlocker::Result::Unlocked);
    EXPECT_TRUE(opened);
    EXPECT_EQ(wrong, VolumeUnlocker::Result::WrongPassword);
}
