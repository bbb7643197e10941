#include "PlayerWindow.h"

#include "VideoFrameView.h"

#include <QAudioOutput>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMediaPlayer>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>

namespace {
constexpr int kTitleBarAllowance = 32;
constexpr int kFrameSideAllowance = 4;
} // namespace

PlayerWindow::PlayerWindow(const QString &file, const QString &title, QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(title);
    m_player = new QMediaPlayer(this);
    m_audio = new QAudioOutput(this);
    m_player->setAudioOutput(m_audio);
    m_video = new VideoFrameView(this);
    // Small enough for the finds' side of a small results window, which a
    // player with no room beside that window shrinks to.
    m_video->setMinimumSize(160, 90);
    m_video->hide();
    m_player->setVideoSink(m_video->Sink());

    m_playButton = new QPushButton(tr("Pause"), this);
    m_position = new QSlider(Qt::Horizontal, this);
    m_time = new QLabel(TimeText(0) + QStringLiteral(" / ") + TimeText(0), this);
    m_status = new QLabel(tr("Only the beginning of a found file can be played."), this);
    m_status->setWordWrap(true);

    auto *controls = new QHBoxLayout;
    controls->addWidget(m_playButton);
    controls->addWidget(m_position, 1);
    controls->addWidget(m_time);
    auto *column = new QVBoxLayout(this);
    column->addWidget(m_video, 1);
    column->addLayout(controls);
    column->addWidget(m_status);
    resize(420, 120);

    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &PlayerWindow::OnMediaStatus);
    connect(m_player, &QMediaPlayer::errorOccurred, this, &PlayerWindow::OnError);
    connect(m_player, &QMediaPlayer::positionChanged, this, &PlayerWindow::OnPosition);
    connect(m_player, &QMediaPlayer::durationChanged, this, &PlayerWindow::OnDuration);
    connect(m_player, &QMediaPlayer::hasVideoChanged, this, [this](bool video) {
        if (!m_shown)
            return; // the window is laid out for it when it shows
        m_video->setVisible(video);
        if (video)
            PlaceAtSize(QSize(qMax(width(), 640), qMax(height(), 420)));
    });
    connect(m_playButton, &QPushButton::clicked, this, &PlayerWindow::OnPlayPause);
    connect(m_position, &QSlider::sliderMoved, m_player, &QMediaPlayer::setPosition);
    // The file's bytes reach the player through this thread's event loop,
    // not from a reader of the player's own: given the file's name, the
    // player starts decoding it at once, and the decoder that found the
    // file's first stream could wait on the seek to its start that setting
    // the source sends from here, while that seek waited on the decoder
    // (now and then, on a busy machine: the window never came).
    m_file = new QFile(file, this);
    if (m_file->open(QIODevice::ReadOnly))
        m_player->setSourceDevice(m_file, QUrl::fromLocalFile(file));
    else
        m_player->setSource(QUrl::fromLocalFile(file));
}

void PlayerWindow::Play(int mostWaitMs)
{
    m_player->play();
    // A file the player never answers for still gets its window.
    QTimer::singleShot(mostWaitMs, this, &PlayerWindow::ShowOnce);
}

void PlayerWindow::ShowOnce()
{
    if (m_shown)
        return;
    m_shown = true;
    const bool video = m_player->hasVideo();
    m_video->setVisible(video);
    PlaceAtSize(video ? QSize(qMax(width(), 640), qMax(height(), 420)) : size());
    show();
}

void PlayerWindow::PlaceAtSize(const QSize &wanted)
{
    const QScreen *screen = m_place.IsValid() ? QGuiApplication::screenAt(m_place.Window.center()) : nullptr;
    if (m_place.IsValid() && !screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen) {
        resize(wanted);
        return;
    }
    // The window manager's frame is not known before the window shows;
    // room is kept for a usual one.
    const QSize frame(2 * kFrameSideAllowance, kTitleBarAllowance + kFrameSideAllowance);
    const QRect placed = m_place.Place(wanted + frame, screen->availableGeometry());
    resize(placed.size() - frame);
    move(placed.topLeft());
}

void PlayerWindow::keyPressEvent(QKeyEvent *event)
{
    // The keys that close a window close it (the program then ends, and the
    // results window that started it takes the keyboard back); the play
    // button and the slider pass them on.
    const bool ctrl = (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
    if (event->key() == Qt::Key_Escape || (ctrl && (event->key() == Qt::Key_W || event->key() == Qt::Key_Q))
        || event->matches(QKeySequence::Close) || event->matches(QKeySequence::Quit)) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PlayerWindow::OnMediaStatus()
{
    switch (m_player->mediaStatus()) {
    case QMediaPlayer::LoadedMedia:
        ShowOnce();
        Tell(QStringLiteral("loaded"));
        break;
    case QMediaPlayer::BufferedMedia:
        ShowOnce();
        Tell(QStringLiteral("playing"));
        break;
    case QMediaPlayer::EndOfMedia:
        m_playButton->setText(tr("Play"));
        ShowOnce();
        Tell(QStringLiteral("ended"));
        break;
    case QMediaPlayer::InvalidMedia:
        m_status->setText(tr("This part of the file cannot be played."));
        ShowOnce();
        Tell(QStringLiteral("error: invalid media"));
        break;
    default:
        break;
    }
}

void PlayerWindow::OnError()
{
    m_status->setText(m_player->errorString());
    ShowOnce();
    Tell(QStringLiteral("error: ") + m_player->errorString());
}

void PlayerWindow::OnPosition(qint64 position)
{
    if (!m_position->isSliderDown())
        m_position->setValue(int(position));
    m_time->setText(TimeText(position) + QStringLiteral(" / ") + TimeText(m_duration));
}

void PlayerWindow::OnDuration(qint64 duration)
{
    m_duration = duration;
    m_position->setRange(0, int(qMin<qint64>(duration, INT_MAX)));
    OnPosition(m_player->position());
}

void PlayerWindow::OnPlayPause()
{
    if (m_player->playbackState() == QMediaPlayer::PlayingState) {
        m_player->pause();
        m_playButton->setText(tr("Play"));
    } else {
        m_player->play();
        m_playButton->setText(tr("Pause"));
    }
}

void PlayerWindow::Tell(const QString &line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QString PlayerWindow::TimeText(qint64 ms)
{
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}
