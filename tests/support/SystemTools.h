#pragma once

// The machine's own tools for the tests that attach loop devices or make
// volumes: found in the system folders, run with an argument list.

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace systemtools {

// The full path of a system tool, empty when it is not installed.
inline QString Tool(const char *name)
{
    return QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
}

// Runs program with args, input on its standard input; true when it ended
// with exit code 0. output receives its trimmed standard output.
inline bool RunTool(const QString &program, const QStringList &args, QByteArray *output = nullptr,
                    const QByteArray &input = {})
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(10000))
        return false;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return false;
    if (output)
        *output = process.readAllStandardOutput().trimmed();
    return process.exitCode() == 0;
}

} // namespace systemtools

namespace systemtools {

// A loop device attached to an image file for the life of the object
// (losetup --find --show with the given options, "-r" for read-only); Device()
// is empty when none could be attached.
class AttachedLoop
{
public:
    AttachedLoop(const QString &image, const QStringList &options)
    {
        QByteArray device;
        if (!Tool("losetup").isEmpty()
            && RunTool(Tool("losetup"), options + QStringList{"--find", "--show", image}, &device)
            && device.startsWith("/dev/loop"))
            m_device = QString::fromLatin1(device);
    }
    ~AttachedLoop() { Detach(); }
    AttachedLoop(const AttachedLoop &) = delete;
    AttachedLoop &operator=(const AttachedLoop &) = delete;

    void Detach()
    {
        if (!m_device.isEmpty())
            RunTool(Tool("losetup"), {"-d", m_device});
        m_device.clear();
    }
    const QString &Device() const { return m_device; }

private:
    QString m_device;
};

} // namespace systemtools
