#pragma once

#include <QObject>
#include <QString>

#include <memory>

#include "results/views/CheckStateBook.h"
#include "results/views/DetailsViewBuilder.h"
#include "results/views/FilterPipeline.h"
#include "results/views/FirstResultsView.h"
#include "results/views/LeftTreeModes.h"
#include "results/views/ListViewBuilder.h"
#include "results/views/ResultsViewContext.h"
#include "results/views/ViewSwitcher.h"

class QListWidgetItem;
class QTreeWidgetItem;
struct ResultStore;
struct ScanCounters;
struct VOLUMEINFO;

// The results views of one results window: the check-state book, the
// details and list builders, the view switcher, the left-tree modes, the
// filter pipeline and the first display after a scan, over one set of the
// window's widgets and the result model of one scan. The window forwards its
// slots of the same names here.
class ResultsViews : public QObject
{
    Q_OBJECT

public:
    // Over the pane's widgets, the store and counters of the result model
    // shown and the program's busy flags (see ResultsViewContext).
    ResultsViews(const ResultsPane &pane, ResultStore &store, const ScanCounters &counters,
                 const ResultsBusyFlags &busy, QObject *parent = nullptr);
    ~ResultsViews() override;

    ResultsViewContext &Context() { return m_ctx; }
    ResultsViewHooks &Hooks() { return m_ctx.Hooks; }
    MarkedTotals &Totals() { return m_ctx.Totals; }
    CheckStateBook &Checks() { return m_checks; }
    DetailsViewBuilder &Details() { return m_details; }
    ListViewBuilder &List() { return m_list; }
    ViewSwitcher &Switcher() { return m_switcher; }
    LeftTreeModes &Modes() { return m_modes; }
    FilterPipeline &Filter() { return m_filter; }
    FirstResultsView &First() { return m_first; }

    // The volume, disk or image whose results are shown (kept while shown).
    void SetVolume(std::shared_ptr<const VOLUMEINFO> volume) { m_ctx.Volume = std::move(volume); }

    // The views' part of the window's reset before a scan: totals 0, kept
    // trees emptied, list-mode buttons off, folder tree mode, details view,
    // lookups dropped.
    void ResetForNewScan();

    // Connects the widgets' own signals (Space keys, clicks, double-clicks,
    // current row, view and list-mode buttons, the plain cover flow) to the
    // slots below. A window that wires its widgets to slots of its own and
    // forwards them calls only ConnectKeySignals.
    void ConnectAllSignals();
    void ConnectKeySignals();

    static QString GetTotalFoundText(qint64 bytes, int files, int folders);
    static QString GetSizeText(qint64 bytes);
    static QString GetVolumeSizeText(qint64 bytes);
    qint64 GetParentId(qint64 id) const;
    void SetFilterMark(qint64 id, char mark);

public slots:
    // Check states.
    void CheckedRightTreeWidgetItem(QTreeWidgetItem *row, int column);
    void ListItemSelectionChanged(QListWidgetItem *item);
    void ClearAllCheckMarks();
    // Right-pane builders and navigation.
    void ShowRightTreeWidgetItem(QTreeWidgetItem *item);
    void ShowRightThumbAndListWidgetItem(QTreeWidgetItem *item);
    void ShowRootChild();
    void OnRightTreeWidgetItemShow(QTreeWidgetItem *item, int column);
    void OpenFolderContents(QTreeWidgetItem *row, int column);
    void OpenFolderContentsInColumnView(QListWidgetItem *item);
    void SelectFlowViewSlide(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void PressedSlideIndex(qint64 id);
    void OnThumbViewClicked();
    void OnDetailsViewClicked();
    void OnColumnViewClicked();
    void OnCoverFlowViewClicked();
    // Left-tree modes and the filter.
    void OnNormalList();
    void OnFileList();
    void OnFilteredList();
    void OnFilterStart();

private:
    ResultsViewContext m_ctx;
    CheckStateBook m_checks;
    DetailsViewBuilder m_details;
    ListViewBuilder m_list;
    ViewSwitcher m_switcher;
    LeftTreeModes m_modes;
    FilterPipeline m_filter;
    FirstResultsView m_first;
};
