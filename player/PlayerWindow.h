#pragma once

#include <QWidget>

class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QPushButton;
class QSlider;
class QVideoWidget;

// The quick-preview player: plays one copy of a found sound or movie in a
// window titled with the find's name. Play/pause, a position slider and the
// time; a movie shows its picture above them. It tells its state on
// standard output, one line each ("loaded", "playing", "error: ...").
class PlayerWindow : public QWidget
{
    Q_OBJECT

public:
    PlayerWindow(const QString &file, const QString &title, QWidget *parent = nullptr);

    void Play();

private:
    void OnMediaStatus();
    void OnError();
    void OnPosition(qint64 position);
    void OnDuration(qint64 duration);
    void OnPlayPause();
    static void Tell(const QString &line);
    static QString TimeText(qint64 ms);

    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audio = nullptr;
    QVideoWidget *m_video = nullptr;
    QPushButton *m_playButton = nullptr;
    QSlider *m_position = nullptr;
    QLabel *m_time = nullptr;
    QLabel *m_status = nullptr;
    qint64 m_duration = 0;
};
