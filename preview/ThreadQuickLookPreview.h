#pragma once

#include "preview/QuickPlayerPlacement.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <functional>

class QuickPreviewPlayer;

// The quick preview of found sounds and movies: a capped copy of the find is
// played by our player program in a window of its own, titled with the
// find's name. The copy is made by a worker (the window hands the request
// on) and comes back with CopyReady; nothing here waits for it. The player
// runs as a process of its own, watched by the platform's player object: a
// new preview stops the running player and starts the next one at once.
// Each copy is removed when its player stops or ends, or when the next
// preview starts. Lives on the GUI thread.
class ThreadQuickLookPreview
{
public:
    // A copy made for the player: its path in the preview folder (empty:
    // none made) and the name the user knows the find by. Where none was
    // made, why: the source stopped answering, or most of the find could
    // not be read.
    struct MediaCopy
    {
        QString Path;
        QString DisplayName;
        bool SourceLost = false;
        bool Unreadable = false;
    };
    // Asks a worker for the copy of a find; the answer goes to CopyReady
    // with the same ticket.
    using CopyRequest = std::function<void(qint64 id, const QString &name, quint64 ticket)>;

    // program: the player program; noticeEnabled: the user has not turned
    // the notice off (set again for every new scan); noticeShown: the notice
    // came for the present request.
    ThreadQuickLookPreview(QuickPreviewPlayer &player, const QString &program, std::atomic<bool> &noticeEnabled,
                           std::atomic<bool> &noticeShown);
    ~ThreadQuickLookPreview();
    ThreadQuickLookPreview(const ThreadQuickLookPreview &) = delete;
    ThreadQuickLookPreview &operator=(const ThreadQuickLookPreview &) = delete;

    // How a copy is asked for and called off, and how a copy is removed.
    void SetCopyRequest(CopyRequest request, std::function<void()> cancel);
    void SetCopyRemover(std::function<void(const QString &path)> remove) { m_remove = std::move(remove); }
    // The notice shown before the first previews (a modal dialog; may be empty).
    void SetNotice(std::function<void()> show) { m_notice = std::move(show); }
    // How the user is told that the find of a request could not be read
    // (sourceLost: the source stopped answering); nothing plays then.
    void SetUnreadableNotice(std::function<void(bool sourceLost)> tell) { m_unreadable = std::move(tell); }
    // Told when the user has closed the player (its window, Escape, Ctrl+W
    // or Ctrl+Q), after its copy went: the window that shows the finds takes
    // the keyboard back. Never told for a player this object stopped.
    void SetClosedNotice(std::function<void()> closed) { m_closed = std::move(closed); }
    // Where the player is to stand, asked for at each start (beside the
    // window that shows the finds); none given, the player places itself.
    void SetPlacement(std::function<QuickPlayerPlacement()> place) { m_place = std::move(place); }

    // Starts the player on the copy PreviewFind made with ("", copy,
    // displayName). Nothing starts (false) when the copy is no regular file.
    bool Start(const QString &displayName);
    // Stops the running player and removes its copy, and calls off a copy
    // still being made (every pane, mode, filter or folder change, Back,
    // close and save).
    void Stop();

    // The request of the results window: the running player stops, its
    // copy goes, and the copy of the find is asked for. Returns the ticket
    // of the request.
    quint64 PreviewFind(qint64 id, const QString &name);
    // The copy of request ticket is in: the notice comes when due and the
    // copy plays; a find that could not be read is said so. A copy of a
    // request that was called off or overtaken is removed. False when
    // nothing plays.
    bool CopyReady(quint64 ticket, const MediaCopy &copy);

    // True when the notice must come before playing a copy at copyPath;
    // marks it shown.
    bool TakeNotice(const QString &copyPath);

    // ("", file, displayName), then the placement's arguments when it is valid.
    static QStringList PlayerArguments(const QString &file, const QString &displayName,
                                       const QuickPlayerPlacement &place = {});

private:
    void RemoveCopy();

    QuickPreviewPlayer &m_player;
    std::atomic<bool> &m_noticeEnabled;
    std::atomic<bool> &m_noticeShown;
    CopyRequest m_request;
    std::function<void()> m_cancel;
    std::function<void(const QString &)> m_remove;
    std::function<void()> m_notice;
    std::function<void(bool)> m_unreadable;
    std::function<void()> m_closed;
    std::function<QuickPlayerPlacement()> m_place;
    QString m_program;
    QString m_file;
    quint64 m_ticket = 0;  // the request whose copy is awaited; 0: none
    quint64 m_issued = 0;  // tickets handed out
};
