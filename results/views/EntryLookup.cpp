/*
 * Resolves a parent and a key to one child holder of the result model. FindChild relies on
 * FirstWithKey, which gets a current index from Fresh and then answers from that parent's table, a
 * short search, or a table built on the spot. Ids and list ids have separate indexes, and both
 * point at the store's own holders. The static helpers map a list mode to the record fields that
 * hold its key, parent and check state.
 */
#include "results/views/EntryLookup.h"

#include "results/model/ResultStore.h"
#include "results/model/TREEITEM.h"

EntryLookup::EntryLookup(const ResultStore &store)
    : m_store(store)
{
}

qint64 EntryLookup::ModeKey(const tagNTDIR &record, int mode)
{
    return mode == ListModes::FileList ? record.ListId : record.Id;
}

qint64 EntryLookup::ModeParentKey(const tagNTDIR &record, int mode)
{
    return mode == ListModes::FileList ? record.TypeId : record.ParentId;
}

quint8 *EntryLookup::ModeState(tagNTDIR &record, int mode)
{
    switch (mode) {
    case ListModes::FolderTree:
        return &record.CheckState1;
    case ListModes::FileList:
        return &record.CheckState2;
    case ListModes::Filtered:
        return &record.CheckState3;
    default:
        return nullptr;
    }
}

quint8 EntryLookup::ModeStateValue(const tagNTDIR &record, int mode)
{
    return mode == 1 ? record.CheckState1 : mode == 2 ? record.CheckState2 : mode == 3 ? record.CheckState3 : 0;
}

// Modes 1, 2 and 3 give 1, 2 and 4, so one byte records each mode independently.
quint8 EntryLookup::CountedBit(int mode)
{
    return mode >= 1 && mode <= 3 ? quint8(1u << (mode - 1)) : 0;
}

qint64 EntryLookup::GetParentId(qint64 id, int mode) const
{
    if (mode < 1 || mode > 3)
        return -1;
    return m_store.ParentHash.value(id, 0);
}

EntryLookup::Stamp EntryLookup::Now() const
{
    return {m_store.ChildrenHash.size(), m_store.ItemHash.size(), m_store.ModelRootRecord};
}

// Stale tables are dropped here, on the next lookup, not when the model changes. The stamp holds
// only two sizes and the root, so a change that leaves all three alike, such as one child swapped
// for another, needs Invalidate. A new Index starts at sizes of -1, which no container has.
EntryLookup::Index &EntryLookup::Fresh(bool byListId)
{
    Index &index = byListId ? m_byListId : m_byId;
    const Stamp now = Now();
    if (!(index.BuiltFor == now)) {
        index.First.clear();
        index.BuiltFor = now;
    }
    return index;
}

namespace {

// Parents with at most this many children are searched, not indexed.
constexpr int FewChildren = 32;

qint64 KeyOf(const tagNTDIR &record, bool byListId)
{
    return byListId ? record.ListId : record.Id;
}

} // namespace

EntryLookup::FirstChildTable::FirstChildTable(qsizetype children)
{
    // At most half full.
    size_t buckets = 64;
    // For 33 children, 64 is below 66 and doubles to 128, giving a mask of 127. The mask needs a
    // power of two, and the free buckets are what ends a probe for an absent key.
    while (buckets < size_t(children) * 2)
        buckets *= 2;
    m_keys.assign(buckets, 0);
    m_holders.assign(buckets, nullptr);
    m_mask = buckets - 1;
}

size_t EntryLookup::FirstChildTable::Bucket(qint64 key) const
{
    // Ids of one folder are often consecutive: mixed, so they spread.
    quint64 x = quint64(key);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    return size_t(x) & m_mask;
}

void EntryLookup::FirstChildTable::AddIfFirst(qint64 key, TREEITEM *holder)
{
    for (size_t b = Bucket(key);; b = (b + 1) & m_mask) {
        if (!m_holders[b]) {
            m_keys[b] = key;
            m_holders[b] = holder;
            return;
        }
        // The holder filed earlier stays, which keeps the newest child because the caller adds
        // them newest first.
        if (m_keys[b] == key)
            return;
    }
}

TREEITEM *EntryLookup::FirstChildTable::Find(qint64 key) const
{
    for (size_t b = Bucket(key);; b = (b + 1) & m_mask) {
        if (!m_holders[b] || m_keys[b] == key)
            return m_holders[b];
    }
}

TREEITEM *EntryLookup::FirstWithKey(qint64 parent, qint64 key, bool byListId)
{
    Index &index = Fresh(byListId);
    const auto made = index.First.constFind(parent);
    if (made != index.First.cend())
        return made->Find(key);
    const auto &children = m_store.ChildrenHash;
    auto it = children.constFind(parent);
    // With exactly 32 children the loop runs off the end of the parent and the check below answers
    // null; with 33 it stops on the last one and a table is built. A match among the first 32
    // returns without building a table.
    for (int seen = 0; it != children.cend() && it.key() == parent && seen < FewChildren; ++it, ++seen) {
        TREEITEM *holder = it.value();
        if (holder && holder->Record && KeyOf(*holder->Record, byListId) == key)
            return holder;
    }
    if (it == children.cend() || it.key() != parent)
        return nullptr;
    // Values of one key come newest first, as values(key) gives them.
    FirstChildTable &first = index.First.emplace(parent, FirstChildTable(children.count(parent))).value();
    for (it = children.constFind(parent); it != children.cend() && it.key() == parent; ++it) {
        TREEITEM *holder = it.value();
        if (holder && holder->Record)
            first.AddIfFirst(KeyOf(*holder->Record, byListId), holder);
    }
    return first.Find(key);
}

TREEITEM *EntryLookup::FindChild(qint64 parent, qint64 key, bool byListId, bool requireInFilter,
                                  quint8 kindMask)
{
    const auto accepts = [&](const tagNTDIR &r) {
        return (byListId ? r.ListId : r.Id) == key && (!requireInFilter || r.InFilter)
               && (kindMask == 0 || (r.Flags & kindMask) != 0);
    };
    TREEITEM *first = FirstWithKey(parent, key, byListId);
    if (!first || accepts(*first->Record))
        return first;
    // Rare: an earlier child with the same key does not qualify.
    const auto &children = m_store.ChildrenHash;
    // Walks in the same newest-first order, so the newest child that qualifies wins.
    for (auto it = children.constFind(parent); it != children.cend() && it.key() == parent; ++it) {
        TREEITEM *holder = it.value();
        if (holder && holder->Record && accepts(*holder->Record))
            return holder;
    }
    return nullptr;
}

void EntryLookup::SetFilterMark(qint64 id, quint8 mark, int mode)
{
    TREEITEM *holder = FindChild(GetParentId(id, mode), id, false);
    if (holder)
        holder->Record->InFilter = mark;
}

void EntryLookup::Invalidate()
{
    m_byId = Index();
    m_byListId = Index();
}
