#pragma once

#include "ui_MaskDlg.h"

#include <QDialog>
#include <QPoint>

class QMovie;

// A small frameless busy window: an animation, one line of stage text, a
// progress bar and "OK". Its owner fills and shows it; while the animation
// runs "OK" is disabled. It can be dragged with the left mouse button.
class FileMask : public QDialog, public Ui_MaskDlg
{
    Q_OBJECT

public:
    FileMask();

    void StartMovie();
    void StopMovie();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QPoint m_dragOffset;
    QMovie *m_movie = nullptr;
};
