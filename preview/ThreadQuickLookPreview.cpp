#include "preview/ThreadQuickLookPreview.h"

#include "platform/QuickPreviewPlayer.h"

#include <QFileInfo>

ThreadQuickLookPreview::ThreadQuickLookPreview(QuickPreviewPlayer &player, const QString &program,
                                               std::atomic<bool> &noticeEnabled, std::atomic<bool> &noticeShown)
    : m_player(player)
    , m_noticeEnabled(noticeEnabled)
    , m_noticeShown(noticeShown)
    , m_program(program)
{
}

bool ThreadQuickLookPreview::Start(const QString &displayName)
{
    // A link, a folder or a missing copy plays nothing.
    const QFileInfo copy(m_file);
    if (m_file.isEmpty() || copy.isSymLink() || !copy.isFile() || m_program.isEmpty())
        return false;
    return m_player.Start(m_program, PlayerArguments(m_file, displayName));
}

void ThreadQuickLookPreview::Stop()
{
    m_player.Stop();
}

bool ThreadQuickLookPreview::TakeNotice(const QString &copyPath)
{
    if (copyPath.isEmpty() || !m_noticeEnabled || m_noticeShown)
        return false;
    m_noticeShown = true;
    return true;
}

bool ThreadQuickLookPreview::PreviewFind(qint64 id, const QString &name)
{
    Stop();
    const MediaCopy copy = m_copy ? m_copy(id, name) : MediaCopy();
    if (TakeNotice(copy.Path) && m_notice)
        m_notice();
    m_file = copy.Path;
    return Start(copy.DisplayName);
}

QStringList ThreadQuickLookPreview::PlayerArguments(const QString &file, const QString &displayName)
{
    return {QString(), file, displayName};
}
