/*
 * Holds the current ScanResults in a QPointer and passes scan requests on to it.
 * RecreateResultsWindow has to come first: before it, or once the window has been destroyed, the
 * pointer is null and the forwarding calls do nothing.
 */
#include "results/window/ScanResultsLink.h"

#include "results/window/ScanResults.h"

QMainWindow *ScanResultsLink::RecreateResultsWindow()
{
    if (m_window) {
        ScanResults *old = m_window;
        // Cleared before the delete, so code that calls Window() while the old window is being
        // destroyed gets null.
        m_window = nullptr;
        delete old; // its worker threads end before it goes
    }
    m_window = new ScanResults(nullptr);
    return m_window;
}

void ScanResultsLink::ResetScanView()
{
    if (m_window)
        m_window->ResetScanView();
}

void ScanResultsLink::SetScanVolume(const VolumeRef &volume)
{
    if (m_window)
        m_window->SetScanVolume(volume);
}

void ScanResultsLink::StartMacFileSysScan(qint64 first, qint64 last)
{
    if (m_window)
        m_window->StartMacFileSysScan(first, last);
}

void ScanResultsLink::StartScanOnVolume(qint64 first, qint64 last)
{
    if (m_window)
        m_window->StartScanOnVolume(first, last);
}

void ScanResultsLink::StartResumeRecovery(const QString &path, const VolumeRef &medium)
{
    if (m_window)
        m_window->StartResumeRecovery(path, medium);
}

void ScanResultsLink::InstallDefault()
{
    static ScanResultsLink link;
    ResultsWindowLink::Install(&link);
}

ScanResults *ScanResultsLink::Window() const
{
    return m_window;
}
