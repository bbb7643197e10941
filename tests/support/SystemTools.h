#pragma once

// The machine's own tools for the tests that attach loop devices or make
// volumes: found in the system folders, run with an argument list.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// Loop devices attached by the tests are noted in a folder shared by every
// test program (one note per device: the attaching process, when it started,
// the image), so that one a killed program left attached is detached by the
// next program that attaches one. A note names a process that still runs:
// its device is left alone.
inline QString LoopNotesFolder()
{
    return QDir::tempPath() + QStringLiteral("/photo-test-loops");
}

// When the process pid started (clock ticks since boot), empty when it does not run.
inline QString ProcessStart(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return QString();
    const QString text = QString::fromLatin1(stat.readAll());
    // The fields after the command's closing parenthesis; the start time is the 20th of them.
    const QStringList fields = text.mid(text.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
    return fields.size() > 19 ? fields.at(19) : QString();
}

// What a loop device is attached to now ("" when nothing), from sysfs.
inline QString LoopBacking(const QString &device)
{
    QFile file(QStringLiteral("/sys/block/%1/loop/backing_file").arg(QFileInfo(device).fileName()));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll().trimmed()) : QString();
}

// Detaches the loop devices noted by test programs that no longer run,
// where the device is still attached to the image noted.
inline void DetachLeftoverLoops()
{
    QDir notes(LoopNotesFolder());
    for (const QString &name : notes.entryList(QDir::Files)) {
        QFile note(notes.filePath(name));
        if (!note.open(QIODevice::ReadOnly))
            continue;
        const QStringList fields = QString::fromLocal8Bit(note.readAll()).split(QLatin1Char('\n'));
        note.close();
        if (fields.size() < 3)
            continue;
        if (!ProcessStart(fields.at(0).toLongLong()).isEmpty() && ProcessStart(fields.at(0).toLongLong()) == fields.at(1))
            continue; // its program still runs
        const QString device = QStringLiteral("/dev/") + name;
        if (!fields.at(2).isEmpty() && LoopBacking(device).startsWith(fields.at(2)))
            RunTool(Tool("losetup"), {QStringLiteral("-d"), device});
        QFile::remove(notes.filePath(name));
    }
}

// A loop device attached to an image file for the life of the object
// (losetup --find --show with the given options, "-r" for read-only); Device()
// is empty when none could be attached. Noted for DetachLeftoverLoops, which
// runs first.
class AttachedLoop
{
public:
    AttachedLoop(const QString &image, const QStringList &options)
    {
        if (Tool("losetup").isEmpty())
            return;
        DetachLeftoverLoops();
        QByteArray device;
        if (!RunTool(Tool("losetup"), options + QStringList{"--find", "--show", image}, &device)
            || !device.startsWith("/dev/loop"))
            return;
        m_device = QString::fromLatin1(device);
        QDir().mkpath(LoopNotesFolder());
        m_note = LoopNotesFolder() + QLatin1Char('/') + QFileInfo(m_device).fileName();
        QFile note(m_note);
        if (note.open(QIODevice::WriteOnly | QIODevice::Truncate))
            note.write(QStringLiteral("%1\n%2\n%3\n")
                           .arg(QCoreApplication::applicationPid())
                           .arg(ProcessStart(QCoreApplication::applicationPid()))
                           .arg(LoopBacking(m_device))
                           .toLocal8Bit());
    }
    ~AttachedLoop() { Detach(); }
    AttachedLoop(const AttachedLoop &) = delete;
    AttachedLoop &operator=(const AttachedLoop &) = delete;

    void Detach()
    {
        if (!m_device.isEmpty())
            RunTool(Tool("losetup"), {"-d", m_device});
        if (!m_note.isEmpty())
            QFile::remove(m_note);
        m_device.clear();
        m_note.clear();
    }
    const QString &Device() const { return m_device; }

private:
    QString m_device;
    QString m_note;
};

} // namespace systemtools
