#pragma once

#include <QObject>

// Defers the thumbnail pass of the list view to a later turn of the event
// loop: every request emits ConvertImage() once, queued, and requests made
// before it went out are folded into it. The pass itself only gathers the
// items to show and hands the pictures to the preview worker.
class QConvertImageThread : public QObject
{
    Q_OBJECT

public:
    explicit QConvertImageThread(QObject *parent = nullptr);

    void RequestConversion();
    bool IsPending() const { return m_pending; }

signals:
    void ConvertImage();

private:
    void Deliver();

    bool m_pending = false;
};
