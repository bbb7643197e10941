#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <functional>

class QuickPreviewPlayer;

// The quick preview of found sounds and movies: a capped copy of the find is
// played by our player program in a window of its own, titled with the
// find's name. The player runs as a process of its own, watched by the
// platform's player object, so no thread waits for it here: a new preview
// stops the running player and starts the next one at once. Lives on the GUI
// thread.
class ThreadQuickLookPreview
{
public:
    // A copy made for the player: its path in the preview folder (empty:
    // none made) and the name the user knows the find by.
    struct MediaCopy
    {
        QString Path;
        QString DisplayName;
    };
    using CopyMaker = std::function<MediaCopy(qint64 id, const QString &name)>;

    // program: the player program; noticeEnabled: the user has not turned
    // the notice off (set again for every new scan); noticeShown: the notice
    // came for the present request.
    ThreadQuickLookPreview(QuickPreviewPlayer &player, const QString &program, std::atomic<bool> &noticeEnabled,
                           std::atomic<bool> &noticeShown);

    // How a find is copied for the player, and the notice shown before the
    // first previews (a modal dialog; may be empty).
    void SetCopyMaker(CopyMaker maker) { m_copy = std::move(maker); }
    void SetNotice(std::function<void()> show) { m_notice = std::move(show); }

    // Starts the player on the copy PreviewFind made with ("", copy,
    // displayName). Nothing starts (false) when the copy is no regular file.
    bool Start(const QString &displayName);
    // Stops the running player (every pane, mode, filter or folder change,
    // Back, close and save).
    void Stop();

    // The whole request of the results window: the running player stops,
    // the find is copied, the notice comes when due, the copy plays. False
    // when nothing plays.
    bool PreviewFind(qint64 id, const QString &name);

    // True when the notice must come before playing a copy at copyPath;
    // marks it shown.
    bool TakeNotice(const QString &copyPath);

    static QStringList PlayerArguments(const QString &file, const QString &displayName);

private:
    QuickPreviewPlayer &m_player;
    std::atomic<bool> &m_noticeEnabled;
    std::atomic<bool> &m_noticeShown;
    CopyMaker m_copy;
    std::function<void()> m_notice;
    QString m_program;
    QString m_file;
};
