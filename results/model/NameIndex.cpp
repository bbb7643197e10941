/*
 * Stores a name either as a flag meaning "read it from the slot's holder" or as a string in m_own,
 * never both, so size() can add the two counts.
 */
#include "results/model/NameIndex.h"

#include "results/model/TREEITEM.h"

qsizetype NameIndex::HolderNamed(qint64 id) const
{
    const qsizetype slot = m_table.Find(id);
    return slot >= 0 && m_table.Has(slot, EntryIdTable::NameIsItems) ? slot : -1;
}

void NameIndex::insert(qint64 id, const QString &name)
{
    const qsizetype slot = m_table.Find(id);
    // Compares the buffer address and length, not the text: only a string sharing the record's
    // data is noted by flag. An equal text held separately goes to m_own.
    const bool holders = slot >= 0 && m_table.Has(slot, EntryIdTable::HasItem) && m_table.At(slot).Item
        && !name.isEmpty() && m_table.At(slot).Item->Record->Name.constData() == name.constData()
        && m_table.At(slot).Item->Record->Name.size() == name.size();
    if (holders) {
        m_own.remove(id);
        m_table.Set(slot, EntryIdTable::NameIsItems);
        return;
    }
    m_own.insert(id, name);
    // HolderNamed is asked first in value(), so a flag left set would hide the new name.
    if (slot >= 0)
        m_table.Unset(slot, EntryIdTable::NameIsItems);
}

QString NameIndex::value(qint64 id, const QString &fallback) const
{
    const qsizetype slot = HolderNamed(id);
    if (slot >= 0)
        return m_table.At(slot).Item->Record->Name;
    return m_own.value(id, fallback);
}

bool NameIndex::contains(qint64 id) const
{
    return HolderNamed(id) >= 0 || m_own.contains(id);
}

void NameIndex::clear()
{
    m_own.clear();
    m_table.Drop(EntryIdTable::NameIsItems);
}

qsizetype NameIndex::remove(qint64 id)
{
    const qsizetype slot = HolderNamed(id);
    if (slot >= 0) {
        m_table.Unset(slot, EntryIdTable::NameIsItems);
        return 1;
    }
    return m_own.remove(id) ? 1 : 0;
}
