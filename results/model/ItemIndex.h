#pragma once

#include "device/EntryHash.h"
#include "results/model/EntryIdTable.h"

#include <QList>

#include <iterator>

// The holders of the result model by entry id (ItemHash), read like the
// multi-hash it replaces: insert adds and never replaces, value() gives the
// newest holder of an id, values() all of them newest first, iteration
// visits every holder once, id by id in the order the ids came. An id's first
// holder sits in its slot of the shared EntryIdTable; later ones (rare: a
// file-list folder filed under an id that has one) in a small multi-hash.
class ItemIndex
{
public:
    explicit ItemIndex(EntryIdTable &table) : m_table(table) {}
    ItemIndex(const ItemIndex &) = delete;
    ItemIndex &operator=(const ItemIndex &) = delete;

    // Visits the holders id by id, each id's newest first.
    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = TREEITEM *;
        using difference_type = qptrdiff;
        using pointer = TREEITEM *const *;
        using reference = TREEITEM *const &;

        const_iterator() = default;
        qint64 key() const { return m_owner->m_table.At(m_slot).Id; }
        TREEITEM *const &value() const
        {
            return m_place < m_later.size() ? m_later.at(m_place) : m_owner->m_table.At(m_slot).Item;
        }
        TREEITEM *const &operator*() const { return value(); }
        const_iterator &operator++();
        bool operator==(const const_iterator &o) const { return m_slot == o.m_slot && m_place == o.m_place; }
        bool operator!=(const const_iterator &o) const { return !(*this == o); }

    private:
        friend class ItemIndex;
        const_iterator(const ItemIndex *owner, qsizetype slot);
        void Enter();
        const ItemIndex *m_owner = nullptr;
        qsizetype m_slot = 0;
        QList<TREEITEM *> m_later; // the id's later holders, newest first
        qsizetype m_place = 0;     // in m_later; its size: the first holder
    };

    void insert(qint64 id, TREEITEM *item);
    TREEITEM *value(qint64 id, TREEITEM *fallback = nullptr) const;
    QList<TREEITEM *> values(qint64 id) const;
    // Every holder, id by id.
    QList<TREEITEM *> values() const;
    bool contains(qint64 id) const { return Slot(id) >= 0; }
    qsizetype count(qint64 id) const { return contains(id) ? 1 + m_later.count(id) : 0; }
    qsizetype size() const { return m_table.Count(EntryIdTable::HasItem) + m_later.size(); }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    // Drops every holder (never deletes one); the file-list names and parent
    // ids read from a holder go with it.
    void clear();
    // Drops every holder of the id; the number dropped.
    qsizetype remove(qint64 id);
    // Every id once for each of its holders.
    QList<qint64> keys() const;

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_table.SlotCount()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }

private:
    static const quint8 HolderParts;
    // The slot of id when it holds a holder, else -1.
    qsizetype Slot(qint64 id) const;

    EntryIdTable &m_table;
    EntryHash<qint64, TREEITEM *> m_later; // second and later holders of an id
};
