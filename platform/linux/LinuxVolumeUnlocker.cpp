#include "platform/linux/LinuxVolumeUnlocker.h"

#include <QFileInfo>
#include <QProcess>

namespace {
constexpr int kToolTimeoutMs = 120000;
// cryptsetup's exit code for a passphrase that opens no key slot.
constexpr int kExitWrongPassphrase = 2;
}

LinuxVolumeUnlocker::LinuxVolumeUnlocker(QString tool, QString devRoot)
    : m_tool(std::move(tool)), m_devRoot(std::move(devRoot))
{
}

VolumeUnlocker::Result LinuxVolumeUnlocker::Unlock(const QString &volumeUuid,
                                                   const QByteArray &passphrase)
{
    if (!IsWellFormedUuid(volumeUuid))
        return Result::Failed;
    const QString mapName = QStringLiteral("luks-") + volumeUuid;
    if (QFileInfo::exists(m_devRoot + QStringLiteral("/mapper/") + mapName))
        return Result::AlreadyUnlocked;

    const QString device = m_devRoot + QStringLiteral("/disk/by-uuid/") + volumeUuid;
    if (!QFileInfo::exists(device))
        return Result::NotEncrypted;
    const int luks = RunTool({QStringLiteral("isLuks"), device}, QByteArray());
    if (luks < 0)
        return Result::Failed;
    if (luks != 0)
        return Result::NotEncrypted;

    const int rc = RunTool({QStringLiteral("open"), QStringLiteral("--type"), QStringLiteral("luks"),
                            QStringLiteral("--key-file"), QStringLiteral("-"), device, mapName},
                           passphrase);
    if (rc == 0)
        return Result::Unlocked;
    if (rc == kExitWrongPassphrase)
        return Result::WrongPassword;
    return Result::Failed;
}

// Runs the tool with an argument list (no shell), writes input to its standard
// input and closes it. Returns the exit code, or -1 when it did not run to an end.
int LinuxVolumeUnlocker::RunTool(const QStringList &arguments, const QByteArray &input) const
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(m_tool, arguments, QIODevice::ReadWrite);
    if (!process.waitForStarted())
        return -1;
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(kToolTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}
