/*
 * Runs a small busy window: starting the animation locks the "OK" button, and stopping it clears
 * the texts and unlocks the button. Mouse presses and moves go to a shared drag helper, because
 * the window has no title bar to hold.
 */
#include "widgets/FileMask.h"

#include "widgets/AppResources.h"
#include "widgets/Look.h"
#include "widgets/WindowDrag.h"

#include <QMouseEvent>
#include <QMovie>

FileMask::FileMask()
    : QDialog(nullptr)
    , m_dragOffset(0, 0)
{
    AppResources::Ensure();
    setupUi(this);
    Look::AdoptFormFonts(this);
    Look::SetBackground(this, QColor(253, 253, 253));
    // This replaces the window flags as a whole; the splash type is what removes the frame.
    setWindowFlags(Qt::SplashScreen);
    progressBar->setStyleSheet(QStringLiteral(
        "QProgressBar:horizontal{border: 1px solid gray; border-radius: 3px;height: 15px; background: "
        "white;padding: 0px;}QProgressBar::chunk:horizontal{background-color: rgb(0,122,255);margin-right: "
        "0px;width: 1px}"));
    progressBar->setTextVisible(false);
    setWindowOpacity(0.99);
}

void FileMask::StartMovie()
{
    // The replaced movie stays a child of the mask until the mask goes.
    m_movie = new QMovie(QStringLiteral(":/images/img_Scan.gif"), QByteArray(), this);
    MovieLabel->setMovie(m_movie);
    m_movie->start();
    OkButton->setEnabled(false);
}

void FileMask::StopMovie()
{
    // Null when stopped before any start; the labels and the button are still reset.
    if (m_movie != nullptr)
        m_movie->stop();
    SearchLabel->clear();
    MovieLabel->clear();
    OkButton->setEnabled(true);
}

void FileMask::mousePressEvent(QMouseEvent *event)
{
    // The offset is handed to the press and move helpers alike, so both work on the same value.
    WindowDrag::Press(this, event, m_dragOffset);
}

void FileMask::mouseMoveEvent(QMouseEvent *event)
{
    WindowDrag::Move(this, event, m_dragOffset);
}
