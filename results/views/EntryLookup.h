#pragma once

#include <QHash>
#include <QtGlobal>

#include <vector>

struct ResultStore;
struct TREEITEM;
struct tagNTDIR;

// List modes of the left-hand tree (ResultsViewState::LeftTreeMode).
namespace ListModes {
constexpr int FolderTree = 1;
constexpr int FileList = 2;
constexpr int Filtered = 3;
} // namespace ListModes

// Finding entries of the result model by the key of a list mode, without
// scanning a large folder's children more than once: per parent, an index
// from key to the first child that ChildrenHash gives under that parent
// (newest first) with that key, made the first time that parent is asked
// for; a parent with a few children is searched instead. Dropped when the
// model's containers have grown or shrunk or its root record changed, and
// after Invalidate (the window's reset before a scan calls it). GUI thread,
// with the producers idle.
class EntryLookup
{
public:
    // Over the containers of one result model, which outlive the lookup.
    explicit EntryLookup(const ResultStore &store);

    // The entry's key in a list mode: ListId in the file list, Id otherwise.
    static qint64 ModeKey(const tagNTDIR &record, int mode);
    // The entry's parent key: TypeId in the file list, ParentId otherwise.
    static qint64 ModeParentKey(const tagNTDIR &record, int mode);
    // The check-state byte of a list mode (CheckState1, 2 or 3); null for
    // any other mode.
    static quint8 *ModeState(tagNTDIR &record, int mode);
    // Its value; 0 for any other mode.
    static quint8 ModeStateValue(const tagNTDIR &record, int mode);
    // Bit of MarkedMode that says the file is counted in a mode's totals.
    static quint8 CountedBit(int mode);

    // The parent id filed last for id in ParentHash (0 when none) while the
    // left tree shows one of the three modes; -1 in any other mode.
    qint64 GetParentId(qint64 id, int mode) const;

    // First child under parent whose key (ListId when byListId, else Id)
    // equals key; with requireInFilter only children whose InFilter is set,
    // with a kindMask only children whose Flags share a bit with it.
    TREEITEM *FindChild(qint64 parent, qint64 key, bool byListId, bool requireInFilter = false,
                        quint8 kindMask = 0);

    // InFilter := mark on the entry with this Id among the children of its
    // parent (GetParentId in the list mode shown); nothing when there is none.
    void SetFilterMark(qint64 id, quint8 mark, int mode);

    void Invalidate();

private:
    struct Stamp
    {
        qsizetype Children = -1;
        qsizetype Items = -1;
        const void *Root = nullptr;
        bool operator==(const Stamp &o) const { return Children == o.Children && Items == o.Items && Root == o.Root; }
    };
    // Key to the first child with that key, for one parent: open addressing
    // in two flat arrays sized once for the parent's children, so a folder
    // of a million children costs two allocations, not a node per child.
    class FirstChildTable
    {
    public:
        explicit FirstChildTable(qsizetype children);
        // Files holder under key unless the key has a holder already.
        void AddIfFirst(qint64 key, TREEITEM *holder);
        TREEITEM *Find(qint64 key) const;

    private:
        size_t Bucket(qint64 key) const;
        std::vector<qint64> m_keys;
        std::vector<TREEITEM *> m_holders; // null: a free bucket
        size_t m_mask = 0;
    };
    struct Index
    {
        // Parent to (key to first child with that key).
        QHash<qint64, FirstChildTable> First;
        Stamp BuiltFor;
    };
    Stamp Now() const;
    Index &Fresh(bool byListId);
    TREEITEM *FirstWithKey(qint64 parent, qint64 key, bool byListId);

    const ResultStore &m_store;
    Index m_byId;
    Index m_byListId;
};
