#pragma once

#include "device/VOLUMEINFO.h"
#include "results/views/EntryLookup.h"
#include "results/views/ResultsBusyFlags.h"
#include "results/views/LeftItemIndex.h"
#include "results/views/MarkedTotals.h"
#include "results/views/ResultsPane.h"
#include "results/views/ResultsViewHooks.h"
#include "results/views/ResultsViewState.h"

#include <memory>

class QAbstractButton;
class QWidget;
struct ResultStore;
struct ScanCounters;

// What every part of the results views shares: the window's widgets, the
// hooks into the rest of the window, the containers and counters of the
// result model shown, the program's busy flags, the volume the results come
// from, the views' state, the marked totals and the two lookups (entries by
// key, left items by id). One per results window; it ends with the window.
// The window hands the store and the counters of its scan session and the
// program's busy flags; they outlive the context.
class ResultsViewContext
{
public:
    ResultsViewContext(const ResultsPane &pane, ResultStore &store, const ScanCounters &counters,
                       const ResultsBusyFlags &busy);
    ResultsViewContext(const ResultsViewContext &) = delete;
    ResultsViewContext &operator=(const ResultsViewContext &) = delete;

    ResultsPane Pane;
    ResultsViewHooks Hooks;
    // The containers of the result model shown (guarded by its ModelMutex).
    ResultStore &Store;
    // What the scan found in all (FoundBytes, FoundFileCount, FoundFolderCount).
    const ScanCounters &Counters;
    ResultsBusyFlags Busy;
    // The volume, disk or image the results come from; null when unknown.
    // Shared with the scan session that named it, and kept while shown: the
    // session may take another volume (a new scan of the window, a resumed
    // scan's) before the views are told.
    std::shared_ptr<const VOLUMEINFO> Volume;
    ResultsViewState State;
    MarkedTotals Totals;
    EntryLookup Entries;
    LeftItemIndex LeftIndex;

    FsClassCode FsClass() const { return Volume ? Volume->FsClass : FsClassCode::HfsPlusOrNone; }
    int ListMode() const { return State.LeftTreeMode; }

    // The four view buttons.
    void SetViewButtonsEnabled(bool enabled) const;
    // Back, both Recover buttons and Preferences.
    void SetCommandButtonsEnabled(bool enabled) const;
    // The four view buttons checked as the active view says; nothing when no
    // view is active.
    void SyncViewButtons() const;
    // The three list-mode buttons checked for mode (1, 2, 3; other: no change).
    void SetListModeButtons(int mode) const;

    // Null-safe widget helpers.
    static void Show(QWidget *widget, bool visible);
    static void Enable(QAbstractButton *button, bool enabled);
    static void Check(QAbstractButton *button, bool checked);
};
