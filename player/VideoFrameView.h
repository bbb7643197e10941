#pragma once

#include <QVideoFrame>
#include <QWidget>

class QVideoSink;

// The picture of a movie, drawn by this widget from the frames the player
// hands its sink: black until the first frame comes, then each frame fitted
// into the widget with its proportions kept. No window of the system's own
// stands in its place, so nothing shows through before the first frame and
// the controls beside it are drawn once, where they are.
class VideoFrameView : public QWidget
{
    Q_OBJECT

public:
    explicit VideoFrameView(QWidget *parent = nullptr);

    // Where the player sends its frames.
    QVideoSink *Sink() const { return m_sink; }
    // Whether a frame has come.
    bool HasFrame() const { return m_frame.isValid(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVideoSink *m_sink = nullptr;
    QVideoFrame m_frame;
};
