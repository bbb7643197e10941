#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

class ImageItem;
class QListWidgetItem;
class QTreeWidgetItem;
class ResultsViewContext;
struct tagNTDIR;

// Keeps the check boxes of the views, the check state that every entry
// carries per list mode and the marked totals of each mode in step.
//
// A file counts in a mode's totals while its bit for that mode is set in
// MarkedMode (bit 0 folder tree, bit 1 file list, bit 2 filtered list), so a
// file is added once per mode and only subtracted when it was added: totals
// never underflow, also when a partly checked folder is unchecked. Left items
// are found through the context's id index, never by walking the tree.
class CheckStateBook
{
public:
    explicit CheckStateBook(ResultsViewContext &context);

    // Entries by key in the current list mode.
    void SetEntryCheckState(qint64 key, quint8 state);
    void SetFileCheckState(qint64 key, quint8 state);
    qint64 GetParentOfKind(qint64 key, quint8 kindMask) const;
    // The marking rule: the mode's state := state; a file adds to or leaves
    // the mode's totals.
    void ApplyMarkingRule(tagNTDIR &record, quint8 state);

    // Left items.
    qint64 GetRootParentMarker() const;
    void ApplyLeftItemCheck(QTreeWidgetItem *item);
    void ApplyCheckToSubtree(QTreeWidgetItem *item, quint8 state);
    void UpdateParentCheckState(QTreeWidgetItem *item);
    void SetAllCheckStates(quint8 state);
    void RecountMarkedFolders();
    void RecordLeftCheckCodes();
    void RefreshAfterCheckChange();

    // A details row or a list item was clicked (or got Space).
    void CheckedRightTreeWidgetItem(QTreeWidgetItem *row, int column);
    void ListItemSelectionChanged(QListWidgetItem *item);
    void SyncListItemCheck(ImageItem *item);

    // Totals and texts.
    void PublishTotals();
    void ShowMarkedStatus();
    void SetListItemsCheckCode(int code);
    // After saving: every view unchecked, every entry's folder-tree state 3.
    void ClearAllCheckMarks();
    // After a save that stopped early and the clearing above: the files it
    // did not write (keys of the current list mode) are checked again, their
    // folders checked or partly checked up to the root, the views' boxes and
    // the marked totals with them.
    void RecheckFiles(const QList<qint64> &keys);

    // "Marked 1.5 KB in 3 file(s) in 1 folder(s)".
    static QString MarkedStatusText(quint64 bytes, quint32 files, quint32 folders);

private:
    void AddToTotals(int mode, quint64 size);
    void RemoveFromTotals(int mode, quint64 size);
    void MakePartlyChecked(QTreeWidgetItem *item);
    bool HasFileInState(qint64 parentKey, bool checkedBranch) const;

    ResultsViewContext &m_ctx;
};
