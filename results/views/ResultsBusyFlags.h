#pragma once

#include <atomic>

// The program's busy flags as the results views see them. While a worker
// runs its task (a scan, a save, a load of saved scan information, an image
// copy), a view is being filled or a preview is being prepared, the views
// refuse what would disturb it. The flags are the program's: other windows
// read them too, and the results window hands them to its views. The views
// raise and lower ResultsViewFilling themselves.
struct ResultsBusyFlags
{
    std::atomic<bool> &WorkerBusy;
    std::atomic<bool> &ResultsViewFilling;
    std::atomic<bool> &PreviewRunning;

    // A view is being filled or a preview prepared.
    bool FillingOrPreview() const { return ResultsViewFilling || PreviewRunning; }
    // Any of the three.
    bool Any() const { return WorkerBusy || PreviewRunning || ResultsViewFilling; }
};
