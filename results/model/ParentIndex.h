#pragma once

#include "device/EntryHash.h"
#include "results/model/EntryIdTable.h"

#include <QList>

// The parent ids of the result model by entry id (ParentHash), read like the
// multi-hash it replaces: insert adds and never replaces, value() gives the
// newest parent of an id, values() all of them newest first. A find files
// two, its type (TypeId) and its folder (ParentId), once its holder is in
// ItemHash: they are then read from the holder, and the id's slot of the
// shared EntryIdTable only notes which field each is. An id whose parents
// are not its holder's fields (or that has no holder yet, or a third parent)
// keeps all of them apart in a small multi-hash. Parents read from a holder
// go when ItemHash drops it.
class ParentIndex
{
public:
    explicit ParentIndex(EntryIdTable &table) : m_table(table) {}
    ParentIndex(const ParentIndex &) = delete;
    ParentIndex &operator=(const ParentIndex &) = delete;

    void insert(qint64 id, qint64 parent);
    qint64 value(qint64 id, qint64 fallback = 0) const;
    QList<qint64> values(qint64 id) const;
    bool contains(qint64 id) const { return count(id) > 0; }
    qsizetype count(qint64 id) const;
    qsizetype size() const
    {
        return m_table.Count(EntryIdTable::FirstParent) + m_table.Count(EntryIdTable::SecondParent) + m_apart.size();
    }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    void clear();
    // Drops every parent of the id; the number dropped.
    qsizetype remove(qint64 id);

    // The bits of a slot this index owns.
    static constexpr quint8 Parts = EntryIdTable::FirstParent | EntryIdTable::FirstIsType
        | EntryIdTable::SecondParent | EntryIdTable::SecondIsType | EntryIdTable::ParentsApart;

private:
    // The parents read from the slot's holder, oldest first.
    QList<qint64> HolderParents(qsizetype slot) const;
    // Moves the parents read from the slot's holder to the apart hash.
    void SetApart(qsizetype slot, qint64 id);

    EntryIdTable &m_table;
    EntryHash<qint64, qint64> m_apart; // every parent of the ids kept apart
};
