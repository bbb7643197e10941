#include "results/views/FillProgress.h"

#include <QCoreApplication>

FillProgress::FillProgress(QProgressBar *bar, int maximum)
    : m_bar(bar)
{
    if (m_bar) {
        m_bar->show();
        m_bar->reset();
        m_bar->setMaximum(maximum);
    }
}

void FillProgress::Step(int position)
{
    if (m_bar)
        m_bar->setValue(position);
    if (m_ranEvents && m_sinceEvents.elapsed() < IntervalMs)
        return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    m_sinceEvents.start();
    m_ranEvents = true;
}

void FillProgress::Hide()
{
    if (m_bar)
        m_bar->hide();
}
