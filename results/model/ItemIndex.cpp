/*
 * Keeps the first holder of an id in its slot of the shared table and further ones in m_later. The
 * HasItem flag tells whether a slot counts here, since the other indexes use the same slots.
 * Lookups and iteration therefore read m_later first and the slot last, which gives newest to
 * oldest.
 */
#include "results/model/ItemIndex.h"

ItemIndex::const_iterator::const_iterator(const ItemIndex *owner, qsizetype slot) : m_owner(owner), m_slot(slot)
{
    Enter();
}

// Moves on to the next slot with a holder and loads that id's later holders. At the end m_later is
// empty and m_place 0, so the iterator equals end().
void ItemIndex::const_iterator::Enter()
{
    const EntryIdTable &table = m_owner->m_table;
    while (m_slot < table.SlotCount() && !table.Has(m_slot, EntryIdTable::HasItem))
        ++m_slot;
    m_later.clear();
    if (m_slot < table.SlotCount() && !m_owner->m_later.isEmpty())
        m_later = m_owner->m_later.values(table.At(m_slot).Id);
    m_place = 0;
}

ItemIndex::const_iterator &ItemIndex::const_iterator::operator++()
{
    // With holders A, B, C added in that order m_later is C, B: places 0 and 1 give those, place 2
    // gives A from the slot, and the next step leaves the slot.
    if (m_place < m_later.size()) {
        ++m_place; // on to the next older holder, the first one last
        return *this;
    }
    ++m_slot;
    Enter();
    return *this;
}

// The holder and what the other indexes read from it.
const quint8 ItemIndex::HolderParts = EntryIdTable::HasItem | EntryIdTable::NameIsItems | EntryIdTable::FirstParent
    | EntryIdTable::FirstIsType | EntryIdTable::SecondParent | EntryIdTable::SecondIsType;

qsizetype ItemIndex::Slot(qint64 id) const
{
    const qsizetype slot = m_table.Find(id);
    return slot >= 0 && m_table.Has(slot, EntryIdTable::HasItem) ? slot : -1;
}

void ItemIndex::insert(qint64 id, TREEITEM *item)
{
    const qsizetype slot = m_table.FindOrAdd(id);
    if (m_table.Has(slot, EntryIdTable::HasItem)) {
        m_later.insert(id, item);
        return;
    }
    m_table.At(slot).Item = item;
    m_table.Set(slot, EntryIdTable::HasItem);
}

TREEITEM *ItemIndex::value(qint64 id, TREEITEM *fallback) const
{
    const qsizetype slot = Slot(id);
    if (slot < 0)
        return fallback;
    if (!m_later.isEmpty() && m_later.contains(id))
        return m_later.value(id);
    return m_table.At(slot).Item;
}

QList<TREEITEM *> ItemIndex::values(qint64 id) const
{
    const qsizetype slot = Slot(id);
    if (slot < 0)
        return {};
    QList<TREEITEM *> out = m_later.isEmpty() ? QList<TREEITEM *>() : m_later.values(id);
    out.append(m_table.At(slot).Item);
    return out;
}

QList<TREEITEM *> ItemIndex::values() const
{
    QList<TREEITEM *> out;
    out.reserve(size());
    for (TREEITEM *item : *this)
        out.append(item);
    return out;
}

void ItemIndex::clear()
{
    m_later.clear();
    // Names and parents noted as the holder's own are read through Item, so their flags must go
    // with it.
    m_table.Drop(HolderParts);
}

qsizetype ItemIndex::remove(qint64 id)
{
    const qsizetype slot = Slot(id);
    if (slot < 0)
        return 0;
    const qsizetype n = 1 + m_later.remove(id);
    m_table.Unset(slot, HolderParts); // may free the table: the slot is not touched again
    return n;
}

QList<qint64> ItemIndex::keys() const
{
    QList<qint64> out;
    out.reserve(size());
    for (auto it = begin(); it != end(); ++it)
        out.append(it.key());
    return out;
}
