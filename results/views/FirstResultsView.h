#pragma once

#include <QtGlobal>

class DetailsViewBuilder;
class LeftTreeModes;
class ResultsViewContext;
class ViewSwitcher;

// What the user sees first when a scan or the reload of a saved scan ends:
// after a FAT, exFAT or NTFS scan the volume's root folder and a jump to the
// first found picture that can be previewed; after any other scan a type
// folder under Photos (JPEG before all others), else under Audio or Video.
class FirstResultsView
{
public:
    FirstResultsView(ResultsViewContext &context, DetailsViewBuilder &details, ViewSwitcher &switcher,
                     LeftTreeModes &modes);

    // The whole first display (the worker's ShowRootDirChild signal).
    void ShowRootChild();
    void ShowFirstResults();
    void ShowVolumeRootInDetails();

private:
    // The folder and row of the entry whose picture the preview shows.
    void ShowFirstPictureRow(qint64 id);
    // No picture: the first row of the root, and the click-to-preview hint.
    void SelectFirstRootRow();

    ResultsViewContext &m_ctx;
    DetailsViewBuilder &m_details;
    ViewSwitcher &m_switcher;
    LeftTreeModes &m_modes;
};
