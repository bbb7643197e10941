/*
 * Runs the preview player as a child process and reports when it ends by itself. m_current names
 * the player in use, while m_owner also holds those still shutting down. Clearing m_current before
 * a stop is what tells a wanted end from one to report. Process objects delete themselves through
 * the event loop once finished.
 */
#include "platform/linux/ProcessQuickPreviewPlayer.h"

#include <QProcess>
#include <QTimer>

namespace {
bool Alive(const QProcess *process)
{
    return process != nullptr && process->state() != QProcess::NotRunning;
}
} // namespace

ProcessQuickPreviewPlayer::ProcessQuickPreviewPlayer(int graceMs)
    : m_graceMs(graceMs)
{
}

ProcessQuickPreviewPlayer::~ProcessQuickPreviewPlayer()
{
    m_current = nullptr; // ended by us: nobody is told
    // waitForFinished can emit finished during this loop, but deleteLater only queues the
    // deletion, so the listed pointers stay valid.
    for (QProcess *process : m_owner.findChildren<QProcess *>()) {
        if (!Alive(process))
            continue;
        process->terminate();
        if (!process->waitForFinished(m_graceMs)) {
            process->kill();
            process->waitForFinished(m_graceMs);
        }
    }
}

bool ProcessQuickPreviewPlayer::Start(const QString &program, const QStringList &arguments)
{
    Stop();
    auto *process = new QProcess(&m_owner);
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // A player the user closes goes away by itself, and says so.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    // With m_owner as context, the connection ends with that member, so the captured this is not
    // used afterwards.
    QObject::connect(process, &QProcess::finished, &m_owner, [this, process] {
        if (m_current != process)
            return; // stopped or replaced by us
        m_current = nullptr;
        NotifyEnded();
    });
    process->start();
    // m_current is still null here after Stop, so a failed start is reported by the return value
    // and not also through NotifyEnded.
    if (!process->waitForStarted(5000)) {
        delete process;
        return false;
    }
    m_current = process;
    return true;
}

void ProcessQuickPreviewPlayer::Stop()
{
    QProcess *process = m_current;
    m_current = nullptr;
    if (!Alive(process))
        return;
    process->terminate();
    // The process is the timer's context object: if it is deleted before the grace period is over,
    // the callback does not run and the raw pointer is not touched.
    QTimer::singleShot(m_graceMs, process, [process] {
        if (Alive(process))
            process->kill();
    });
}

bool ProcessQuickPreviewPlayer::IsRunning() const
{
    return Alive(m_current);
}

int ProcessQuickPreviewPlayer::LivingPlayers() const
{
    int n = 0;
    // Finished processes can still be children until their queued deletion runs, so each one's
    // state is checked.
    for (const QProcess *process : m_owner.findChildren<QProcess *>())
        n += Alive(process) ? 1 : 0;
    return n;
}

qint64 ProcessQuickPreviewPlayer::RunningProcessId() const
{
    return Alive(m_current) ? m_current->processId() : 0;
}
