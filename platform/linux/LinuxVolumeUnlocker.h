#pragma once

#include "platform/VolumeUnlocker.h"

// LUKS volumes through cryptsetup. The volume is found by its file-system
// UUID under /dev/disk/by-uuid and opened as /dev/mapper/luks-<uuid>; the
// passphrase goes to cryptsetup on standard input ("--key-file -").
class LinuxVolumeUnlocker : public VolumeUnlocker
{
public:
    // tool: the cryptsetup program; devRoot: the folder that holds
    // disk/by-uuid and mapper (both replaceable so tests can use a fake tree).
    explicit LinuxVolumeUnlocker(QString tool = QStringLiteral("cryptsetup"),
                                 QString devRoot = QStringLiteral("/dev"));

    Result Unlock(const QString &volumeUuid, const QByteArray &passphrase) override;

private:
    int RunTool(const QStringList &arguments, const QByteArray &input) const;

    QString m_tool;
    QString m_devRoot;
};
