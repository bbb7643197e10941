/*
 * Ties each preview to a ticket, so that only the copy asked for last is played. PreviewFind stops
 * what runs and asks for a copy; CopyReady takes the answer, removes it when its ticket is no
 * longer the awaited one, and otherwise starts the player on it. While m_file is set, that copy is
 * this object's to remove.
 */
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
    // A player the user closes takes its copy with it, and hands the
    // keyboard back.
    m_player.SetEndedHandler([this] {
        RemoveCopy();
        if (m_closed)
            m_closed();
    });
}

ThreadQuickLookPreview::~ThreadQuickLookPreview()
{
    // The handler captures this object, and the player is only referenced here, so it must not
    // keep the handler.
    m_player.SetEndedHandler({});
}

void ThreadQuickLookPreview::SetCopyRequest(CopyRequest request, std::function<void()> cancel)
{
    m_request = std::move(request);
    m_cancel = std::move(cancel);
}

bool ThreadQuickLookPreview::Start(const QString &displayName)
{
    // A link, a folder or a missing copy plays nothing.
    const QFileInfo copy(m_file);
    // The link test stands by itself because isFile follows a link and would accept its target.
    if (m_file.isEmpty() || copy.isSymLink() || !copy.isFile() || m_program.isEmpty())
        return false;
    return m_player.Start(m_program,
                          PlayerArguments(m_file, displayName, m_place ? m_place() : QuickPlayerPlacement()));
}

void ThreadQuickLookPreview::RemoveCopy()
{
    if (!m_file.isEmpty() && m_remove)
        m_remove(m_file);
    m_file.clear();
}

void ThreadQuickLookPreview::Stop()
{
    m_player.Stop();
    RemoveCopy();
    if (m_ticket != 0 && m_cancel)
        m_cancel();
    m_ticket = 0;
}

bool ThreadQuickLookPreview::TakeNotice(const QString &copyPath)
{
    if (copyPath.isEmpty() || !m_noticeEnabled || m_noticeShown)
        return false;
    m_noticeShown = true;
    return true;
}

quint64 ThreadQuickLookPreview::PreviewFind(qint64 id, const QString &name)
{
    Stop();
    // Tickets count up from 1, so 0 stays free to mean that no copy is awaited. The local below
    // keeps the number to return, as CopyReady sets m_ticket back to 0 when it is called before
    // this method ends.
    m_ticket = ++m_issued;
    const quint64 ticket = m_ticket;
    if (m_request)
        m_request(id, name, ticket);
    else
        CopyReady(ticket, MediaCopy());
    return ticket;
}

bool ThreadQuickLookPreview::CopyReady(quint64 ticket, const MediaCopy &copy)
{
    if (ticket == 0 || ticket != m_ticket) {
        // Overtaken or called off: nobody plays it.
        if (!copy.Path.isEmpty() && m_remove)
            m_remove(copy.Path);
        return false;
    }
    // Cleared before the notice runs, so that a ticket other than 0 afterwards shows that a new
    // request came in meanwhile.
    m_ticket = 0;
    if (copy.Path.isEmpty() && (copy.SourceLost || copy.Unreadable)) {
        if (m_unreadable)
            m_unreadable(copy.SourceLost);
        return false;
    }
    m_file = copy.Path;
    if (TakeNotice(copy.Path) && m_notice)
        m_notice();
    // The notice runs a loop of its own: a pane change there stopped this
    // preview and took its copy.
    if (m_file != copy.Path || m_ticket != 0)
        return false;
    if (Start(copy.DisplayName))
        return true;
    RemoveCopy();
    return false;
}

QStringList ThreadQuickLookPreview::PlayerArguments(const QString &file, const QString &displayName,
                                                    const QuickPlayerPlacement &place)
{
    return QStringList{QString(), file, displayName} + place.Arguments();
}
