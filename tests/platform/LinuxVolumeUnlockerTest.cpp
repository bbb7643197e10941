#include "platform/linux/LinuxVolumeUnlocker.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A stand-in for cryptsetup: records its arguments and its standard input,
// answers "isLuks" with 0 and "open" with the exit code in the file "rc".
class FakeToolTree
{
public:
    FakeToolTree()
    {
        root = dir.path();
        QDir().mkpath(root + "/dev/disk/by-uuid");
        QDir().mkpath(root + "/dev/mapper");
        tool = root + "/cryptsetup";
        QFile script(tool);
        script.open(QIODevice::WriteOnly);
        // Arguments are appended one per line, so "args" collects all calls of a test. Standard
        // input is saved only for calls other than isLuks. A file "luks" overrides the default
        // isLuks answer of 0.
        script.write("#!/usr/bin/env bash\n"
                     "d=$(dirname \"$0\")\n"
                     "printf '%s\\n' \"$@\" >> \"$d/args\"\n"
                     "if [ \"$1\" = isLuks ]; then exit $(cat \"$d/luks\" 2>/dev/null || echo 0); fi\n"
                     "cat > \"$d/stdin\"\n"
                     "exit $(cat \"$d/rc\")\n");
        script.close();
        // The script is started as a program, so it needs the execute bit, and it is closed first
        // so that its whole text is on disk.
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        SetFile("rc", "0");
    }
    void SetFile(const QString &name, const QByteArray &data) const
    {
        QFile f(root + "/" + name);
        f.open(QIODevice::WriteOnly);
        f.write(data);
    }
    QByteArray ReadFile(const QString &name) const
    {
        QFile f(root + "/" + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // An empty file is enough here to make the volume count as present.
    void AddDevice(const QString &uuid) const { SetFile("dev/disk/by-uuid/" + uuid, ""); }

    QTemporaryDir dir;
    QString root, tool;
};

const QString kUuid = QStringLiteral("0b7e5f0e-2d8c-4c55-9d55-3a0e3c2f9a11");

} // namespace

TEST(LinuxVolumeUnlockerTest, PassphraseGoesToStandardInputNeverToArguments)
{
    FakeToolTree t;
    t.AddDevice(kUuid);
    LinuxVolumeUnlocker unlocker(t.tool, t.root + "/dev");
    // Quotes, spaces and a semicolon would be altered or split if the passphrase went through a
    // shell. The saved input must equal it exactly, since an added newline would become part of
    // the key.
    const QByteArray secret("it's a \"secret\"; rm -rf /");
    EXPECT_EQ(unlocker.Unlock(kUuid, secret), VolumeUnlocker::Result::Unlocked);
    EXPECT_EQ(t.ReadFile("stdin"), secret);
    const QByteArray args = t.ReadFile("args");
    EXPECT_FALSE(args.contains("secret"));
    // With one argument per line, this single string checks the order of the options too. The lone
    // "-" makes cryptsetup read the key from standard input.
    EXPECT_TRUE(args.contains("open\n--type\nluks\n--key-file\n-\n"));
    EXPECT_TRUE(args.contains("luks-" + kUuid.toUtf8()));
}

TEST(LinuxVolumeUnlockerTest, ResultsFollowExitCodesAndDeviceState)
{
    // Each row departs from a successful unlock in one respect. For "not LUKS" the open call would
    // succeed with 0, so only the isLuks answer can lead to NotEncrypted.
    struct Case {
        const char *name;
        QByteArray rc, luks;
        bool device, mapped;
        VolumeUnlocker::Result want;
    } cases[] = {
        {"wrong passphrase", "2", "0", true, false, VolumeUnlocker::Result::WrongPassword},
        {"other failure", "5", "0", true, false, VolumeUnlocker::Result::Failed},
        {"not LUKS", "0", "1", true, false, VolumeUnlocker::Result::NotEncrypted},
        {"no such volume", "0", "0", false, false, VolumeUnlocker::Result::NotEncrypted},
        {"already open", "0", "0", true, true, VolumeUnlocker::Result::AlreadyUnlocked},
    };
    for (const Case &c : cases) {
        // A new tree for each case keeps the device and mapper entries of one row from affecting
        // the next.
        FakeToolTree t;
        t.SetFile("rc", c.rc);
        t.SetFile("luks", c.luks);
        if (c.device)
            t.AddDevice(kUuid);
        if (c.mapped)
            t.SetFile("dev/mapper/luks-" + kUuid, "");
        LinuxVolumeUnlocker unlocker(t.tool, t.root + "/dev");
        EXPECT_EQ(unlocker.Unlock(kUuid, "pw"), c.want) << c.name;
    }
}

TEST(LinuxVolumeUnlockerTest, MalformedIdsAndMissingToolFail)
{
    FakeToolTree t;
    LinuxVolumeUnlocker unlocker(t.tool, t.root + "/dev");
    // The 65 letters are all valid hexadecimal digits, so that id is refused for its length or
    // shape, not its characters. "--help" could otherwise be taken for an option, and "../../etc"
    // would lead out of the device folder.
    for (const QString &bad : {QString(), QStringLiteral("../../etc"), QStringLiteral("--help"),
                               QStringLiteral("a b"), QString(65, QLatin1Char('a'))})
        EXPECT_EQ(unlocker.Unlock(bad, "pw"), VolumeUnlocker::Result::Failed) << bad.toStdString();
    // No recorded arguments means the tool was not started for any of these ids.
    EXPECT_TRUE(t.ReadFile("args").isEmpty());

    // The device is added so that the missing tool is the only cause left: without a device the
    // result would be NotEncrypted, as in the table above.
    t.AddDevice(kUuid);
    LinuxVolumeUnlocker missing(t.root + "/no-such-tool", t.root + "/dev");
    EXPECT_EQ(missing.Unlock(kUuid, "pw"), VolumeUnlocker::Result::Failed);
}
