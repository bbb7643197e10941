#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>

// Work the views hand to other parts of the window: the preview code, the
// result model's type names, the busy mask of the filter run. A hook that is
// not set does nothing (or answers as its comment says).
struct ResultsViewHooks
{
    // Ends every running quick-preview helper process.
    std::function<void()> KillFileUtilProcesses;
    // Shows the picture of the first of the candidate entries whose picture
    // loads, made off the GUI thread: shown(id) comes later with the entry
    // whose picture was placed, or shown(0) when none loaded. False (and no
    // call of shown) when no candidate can have a picture (default).
    std::function<bool(const QList<qint64> &candidates, std::function<void(qint64 id)> shown)> ShowPreviewImage;
    // Previews the first details row whose preview succeeds.
    std::function<void()> PreviewFirstItem;
    // Starts the background making of thumbnails of the list's file items.
    std::function<void()> StartThumbnailWork;
    // Pauses and forgets the movie view of the preview area, for a window
    // that embeds one. The results window does not: sounds and clips play in
    // the player program, which KillFileUtilProcesses stops on the same
    // switches, so the window leaves this unset.
    std::function<void()> PauseMovieView;
    // Display name of a file-type id of the file list (default: the type
    // names of the result model's table are unknown here, "OTHER FILES").
    std::function<QString(qint64 typeId)> GetExtensionName;
    // True when a type name is that of a photo type (default: a short list of
    // common picture types).
    std::function<bool(const QString &typeName)> IsPhotoFileType;
    // Starts the filter run; it must reach FilterPipeline::OnFilterStart on
    // the GUI thread, queued, after the busy mask is shown (default: a
    // queued call). The run enables the window's buttons when it ends.
    std::function<void()> StartFilter;
    // The busy mask of the filter run.
    std::function<void(bool visible)> ShowBusyMask;
    std::function<void(const QString &text)> SetBusyMaskText;
    std::function<void(int value, int maximum, bool visible)> SetBusyMaskProgress;

    void CallKillFileUtilProcesses() const
    {
        if (KillFileUtilProcesses)
            KillFileUtilProcesses();
    }
    bool CallShowPreviewImage(const QList<qint64> &candidates, std::function<void(qint64 id)> shown) const
    {
        return ShowPreviewImage ? ShowPreviewImage(candidates, std::move(shown)) : false;
    }
    void CallPreviewFirstItem() const
    {
        if (PreviewFirstItem)
            PreviewFirstItem();
    }
    void CallPauseMovieView() const
    {
        if (PauseMovieView)
            PauseMovieView();
    }
    void CallShowBusyMask(bool visible) const
    {
        if (ShowBusyMask)
            ShowBusyMask(visible);
    }
    void CallSetBusyMaskText(const QString &text) const
    {
        if (SetBusyMaskText)
            SetBusyMaskText(text);
    }
    void CallSetBusyMaskProgress(int value, int maximum, bool visible) const
    {
        if (SetBusyMaskProgress)
            SetBusyMaskProgress(value, maximum, visible);
    }
    QString CallGetExtensionName(qint64 typeId) const;
    bool CallIsPhotoFileType(const QString &typeName) const;
};
