#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

class DetailsViewBuilder;
class LeftTreeModes;
class ListViewBuilder;
class QTreeWidget;
class ResultsViewContext;
struct tagNTDIR;

// The filtered list: the folders that directly hold at least one deleted
// file or one file found by its signature, with all their ancestors. The
// pipeline marks the matching files and folders (InFilter), sums their sizes,
// marks the kept folder tree ("4" keep, "5" drop in column 7), copies and
// prunes it into the hidden filtered tree and shows that. It runs once per
// result set, on the GUI thread, while the busy mask covers the window.
// Folders are found through an id index of the kept tree, not by walking it
// once per matching file.
class FilterPipeline
{
public:
    FilterPipeline(ResultsViewContext &context, DetailsViewBuilder &details, ListViewBuilder &list,
                   LeftTreeModes &modes);

    void OnFilterStart();

    static bool IsDeletedFile(const tagNTDIR *record);
    static bool IsFoundBySignature(const tagNTDIR *record);

    void BuildFilterList();
    void ClearFilterMarks();
    void CopyNormalToFilteredTree();
    void PruneFilteredTree();
    void ResetFilteredChecks();
    void MarkFilteredTree();

    // Ids of every folder of the filtered tree, in its pre-order.
    QList<qint64> FilteredIds;

private:
    void MarkKeptFolders();
    void Status(const char *text);
    void EmptyPreviewArea();

    ResultsViewContext &m_ctx;
    DetailsViewBuilder &m_details;
    ListViewBuilder &m_list;
    LeftTreeModes &m_modes;
};
