/*
 * Files the parent ids of an entry, at most two of them as flags that point at ParentId or TypeId
 * in the holder's record. Once a parent fits neither field, a third comes, or no holder exists,
 * the id's whole list lives in m_apart under the ParentsApart flag. Flagged parents are read from
 * the record at each call, so changing its fields changes them too.
 */
#include "results/model/ParentIndex.h"

#include "results/model/TREEITEM.h"

#include <algorithm>

QList<qint64> ParentIndex::HolderParents(qsizetype slot) const
{
    QList<qint64> out;
    if (!m_table.Has(slot, EntryIdTable::FirstParent))
        return out;
    const tagNTDIR &r = *m_table.At(slot).Item->Record;
    out.append(m_table.Has(slot, EntryIdTable::FirstIsType) ? r.TypeId : r.ParentId);
    if (m_table.Has(slot, EntryIdTable::SecondParent))
        out.append(m_table.Has(slot, EntryIdTable::SecondIsType) ? r.TypeId : r.ParentId);
    return out;
}

// Copies oldest first, before the flags that describe the parents are cleared, so the order of
// filing carries over to m_apart.
void ParentIndex::SetApart(qsizetype slot, qint64 id)
{
    for (qint64 parent : HolderParents(slot))
        m_apart.insert(id, parent);
    m_table.Set(slot, EntryIdTable::ParentsApart); // before the unset: the table stays
    m_table.Unset(slot, quint8(Parts & ~EntryIdTable::ParentsApart));
}

// With ParentId 5 and TypeId 2147481012, inserting 5 sets FirstParent, and inserting 2147481012
// sets SecondParent and SecondIsType. A further 9 finds SecondParent taken, so SetApart moves both
// to m_apart and 9 joins them. Duplicates are kept: 5 inserted twice fills both places.
void ParentIndex::insert(qint64 id, qint64 parent)
{
    const qsizetype slot = m_table.FindOrAdd(id);
    if (!m_table.Has(slot, EntryIdTable::ParentsApart) && m_table.Has(slot, EntryIdTable::HasItem)
        && !m_table.Has(slot, EntryIdTable::SecondParent) && m_table.At(slot).Item) {
        const tagNTDIR &r = *m_table.At(slot).Item->Record;
        if (parent == r.ParentId || parent == r.TypeId) {
            const bool first = !m_table.Has(slot, EntryIdTable::FirstParent);
            m_table.Set(slot, first ? EntryIdTable::FirstParent : EntryIdTable::SecondParent);
            if (parent != r.ParentId)
                m_table.Set(slot, first ? EntryIdTable::FirstIsType : EntryIdTable::SecondIsType);
            return;
        }
    }
    if (!m_table.Has(slot, EntryIdTable::ParentsApart))
        SetApart(slot, id);
    m_apart.insert(id, parent);
}

qint64 ParentIndex::value(qint64 id, qint64 fallback) const
{
    const qsizetype slot = m_table.Find(id);
    if (slot < 0)
        return fallback;
    if (m_table.Has(slot, EntryIdTable::ParentsApart))
        return m_apart.value(id, fallback);
    if (!m_table.Has(slot, EntryIdTable::FirstParent))
        return fallback;
    const tagNTDIR &r = *m_table.At(slot).Item->Record;
    // The newest parent is the answer, so the second place wins over the first when it is filled.
    const bool second = m_table.Has(slot, EntryIdTable::SecondParent);
    const bool type = m_table.Has(slot, second ? EntryIdTable::SecondIsType : EntryIdTable::FirstIsType);
    return type ? r.TypeId : r.ParentId;
}

QList<qint64> ParentIndex::values(qint64 id) const
{
    const qsizetype slot = m_table.Find(id);
    if (slot < 0)
        return {};
    if (m_table.Has(slot, EntryIdTable::ParentsApart))
        return m_apart.values(id);
    QList<qint64> parents = HolderParents(slot);
    std::reverse(parents.begin(), parents.end()); // newest first
    return parents;
}

qsizetype ParentIndex::count(qint64 id) const
{
    const qsizetype slot = m_table.Find(id);
    if (slot < 0)
        return 0;
    if (m_table.Has(slot, EntryIdTable::ParentsApart))
        return m_apart.count(id);
    return (m_table.Has(slot, EntryIdTable::FirstParent) ? 1 : 0)
        + (m_table.Has(slot, EntryIdTable::SecondParent) ? 1 : 0);
}

void ParentIndex::clear()
{
    m_apart.clear();
    m_table.Drop(Parts);
}

qsizetype ParentIndex::remove(qint64 id)
{
    // Counted before anything is dropped, as the count comes from the flags or from m_apart.
    const qsizetype n = count(id);
    if (n == 0)
        return 0;
    const qsizetype slot = m_table.Find(id);
    m_apart.remove(id);
    m_table.Unset(slot, Parts); // may free the table: the slot is not touched again
    return n;
}
