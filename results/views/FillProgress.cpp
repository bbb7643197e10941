/*
 * Paces a progress bar through a long fill: Step records each position, and Show writes it to the
 * bar when the interval allows or when Hide finds one still pending.
 */
#include "results/views/FillProgress.h"

#include <QCoreApplication>

FillProgress::FillProgress(QProgressBar *bar, int maximum, int intervalMs)
    : m_bar(bar)
    , m_intervalMs(intervalMs)
{
    if (m_bar) {
        m_bar->show();
        m_bar->reset();
        m_bar->setMaximum(maximum);
    }
}

void FillProgress::Show()
{
    if (m_bar)
        m_bar->setValue(m_position);
    m_pending = false;
}

void FillProgress::Step(int position)
{
    m_position = position;
    m_pending = true;
    if (m_ranEvents && m_sinceEvents.elapsed() < m_intervalMs)
        return;
    Show();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Started after the events ran, so their own duration does not use up the interval.
    m_sinceEvents.start();
    m_ranEvents = true;
}

void FillProgress::Hide()
{
    if (m_pending)
        Show();
    if (m_bar)
        m_bar->hide();
}
