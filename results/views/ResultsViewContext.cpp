/*
 * Carries the views' state to the window's buttons and holds what the parts of the views share.
 * The three static helpers test the widget pointer and the button methods go through them, so a
 * pane with only some widgets filled works too. State flows one way here: SyncViewButtons reads
 * the view flags and changes none.
 */
#include "results/views/ResultsViewContext.h"

#include "results/views/MyLeftTreeWidget.h"

#include <QAbstractButton>
#include <QWidget>

// Members are initialised in their order in the class: Entries takes the store, LeftIndex the left
// tree, which may be null.
ResultsViewContext::ResultsViewContext(const ResultsPane &pane, ResultStore &store, const ScanCounters &counters,
                                       const ResultsBusyFlags &busy)
    : Pane(pane)
    , Store(store)
    , Counters(counters)
    , Busy(busy)
    , Entries(store)
    , LeftIndex(pane.LeftTree)
{
}

void ResultsViewContext::Show(QWidget *widget, bool visible)
{
    if (widget)
        widget->setVisible(visible);
}

void ResultsViewContext::Enable(QAbstractButton *button, bool enabled)
{
    if (button)
        button->setEnabled(enabled);
}

void ResultsViewContext::Check(QAbstractButton *button, bool checked)
{
    if (button)
        button->setChecked(checked);
}

void ResultsViewContext::SetViewButtonsEnabled(bool enabled) const
{
    for (QAbstractButton *b :
         {Pane.DetailsViewButton, Pane.ThumbViewButton, Pane.ColumnViewButton, Pane.CoverFlowViewButton})
        Enable(b, enabled);
}

void ResultsViewContext::SetCommandButtonsEnabled(bool enabled) const
{
    for (QAbstractButton *b : {Pane.BackButton, Pane.RecoverToolButton, Pane.RecoverButton, Pane.PreferencesButton})
        Enable(b, enabled);
}

void ResultsViewContext::SyncViewButtons() const
{
    const bool details = State.DetailsViewActive, thumbs = State.ThumbViewActive, column = State.ColumnViewActive,
               cover = State.CoverFlowViewActive;
    // With no view active the buttons keep their checks, rather than all four being cleared.
    if (!details && !thumbs && !column && !cover)
        return;
    Check(Pane.DetailsViewButton, details);
    Check(Pane.ThumbViewButton, thumbs);
    Check(Pane.ColumnViewButton, column);
    Check(Pane.CoverFlowViewButton, cover);
}

void ResultsViewContext::SetListModeButtons(int mode) const
{
    // Mode 0, the value before the first scan, ends here.
    if (mode < 1 || mode > 3)
        return;
    Check(Pane.NormalListButton, mode == 1);
    Check(Pane.FileListButton, mode == 2);
    Check(Pane.FilteredListButton, mode == 3);
}
