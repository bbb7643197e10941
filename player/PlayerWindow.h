#pragma once

#include "preview/QuickPlayerPlacement.h"

#include <QWidget>

class QAudioOutput;
class QFile;
class QKeyEvent;
class QLabel;
class QMediaPlayer;
class QPushButton;
class QSlider;
class VideoFrameView;

// The quick-preview player: plays one copy of a found sound or movie in a
// window titled with the find's name. Play/pause, a position slider and the
// time; a movie shows its picture above them. Escape, Ctrl+W and Ctrl+Q
// close it. It tells its state on
// standard output, one line each ("loaded", "playing", "error: ...").
//
// The window shows itself once the file is loaded (or could not be), at the
// size of what it plays: a window that grew once shown would draw its old
// row of controls over the new one for a moment.
class PlayerWindow : public QWidget
{
    Q_OBJECT

public:
    PlayerWindow(const QString &file, const QString &title, QWidget *parent = nullptr);

    // Starts playing; the window shows itself when it knows its size, or
    // after mostWaitMs whether the file loaded or not.
    void Play(int mostWaitMs = MostWaitBeforeShownMs);

    // Where the window shows: beside the results window that started the
    // player (see QuickPlayerPlacement), on the screen that window is on;
    // smaller than what it plays would like where it must cover part of
    // that window and the room there is smaller.
    void SetPlacement(const QuickPlayerPlacement &place) { m_place = place; }

    // The wait for the file to load before the window shows anyway.
    static constexpr int MostWaitBeforeShownMs = 3000;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void OnMediaStatus();
    void OnError();
    void OnPosition(qint64 position);
    void OnDuration(qint64 duration);
    void OnPlayPause();
    // Shows the window, with the picture area when the file has a picture
    // (once; later calls do nothing).
    void ShowOnce();
    // Resizes the window to wanted, or to less where its placement leaves
    // less room, and moves it to its place.
    void PlaceAtSize(const QSize &wanted);
    static void Tell(const QString &line);
    static QString TimeText(qint64 ms);

    QMediaPlayer *m_player = nullptr;
    QFile *m_file = nullptr; // what the player reads
    QAudioOutput *m_audio = nullptr;
    VideoFrameView *m_video = nullptr;
    QPushButton *m_playButton = nullptr;
    QSlider *m_position = nullptr;
    QLabel *m_time = nullptr;
    QLabel *m_status = nullptr;
    qint64 m_duration = 0;
    bool m_shown = false;
    QuickPlayerPlacement m_place;
};
