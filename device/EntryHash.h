#pragma once

#include <QHash>
#include <QList>

#include <iterator>

// The multi-hash behind the result model's containers keyed by a parent
// (ChildrenHash, TypeEntryHash) and behind what the per-id indexes keep
// apart, laid out for a million finds: most keys hold one value, some two,
// some thousands (a folder's children). The first value of a key sits in a
// plain hash node, the second in a node of a second plain hash, the later
// ones in one list per key, so a key with one or two values costs a node
// each and no chain or list, and a child costs a list slot.
//
// It keeps the meaning of the QMultiHash calls the program makes: insert adds
// and never replaces, value() gives the newest value of a key, values() all
// of them newest first, iteration visits every value once (in no set order).
template <class K, class V>
class EntryHash
{
public:
    // Visits the values key by key, each key's newest first.
    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = V;
        using difference_type = qptrdiff;
        using pointer = const V *;
        using reference = const V &;

        const_iterator() = default;
        const K &key() const { return m_it.key(); }
        const V &value() const
        {
            return m_place == 0 ? m_it.value() : m_place == 1 ? *m_second : m_more->at(m_place - 2);
        }
        const V &operator*() const { return value(); }
        const_iterator &operator++()
        {
            if (m_place > 0) {
                --m_place; // 0: on to the key's first value
                return *this;
            }
            ++m_it;
            Enter();
            return *this;
        }
        bool operator==(const const_iterator &o) const { return m_it == o.m_it && m_place == o.m_place; }
        bool operator!=(const const_iterator &o) const { return !(*this == o); }

    private:
        friend class EntryHash;
        const_iterator(const EntryHash *owner, typename QHash<K, V>::const_iterator it) : m_owner(owner), m_it(it)
        {
            Enter();
        }
        void Enter()
        {
            m_place = 0;
            m_second = nullptr;
            m_more = nullptr;
            if (m_it == m_owner->m_first.constEnd())
                return;
            const auto second = m_owner->m_second.constFind(m_it.key());
            if (second == m_owner->m_second.constEnd())
                return;
            m_second = &second.value();
            m_place = 1;
            const auto more = m_owner->m_more.constFind(m_it.key());
            if (more != m_owner->m_more.constEnd()) {
                m_more = &more.value();
                m_place += m_more->size();
            }
        }
        const EntryHash *m_owner = nullptr;
        typename QHash<K, V>::const_iterator m_it;
        const V *m_second = nullptr;
        const QList<V> *m_more = nullptr;
        qsizetype m_place = 0; // 0 the key's first value, 1 its second, 2 on its later ones
    };

    void insert(const K &key, const V &value)
    {
        // A key that has a list already (a folder's children) needs one look-up.
        if (const auto more = m_more.find(key); more != m_more.end()) {
            ++m_extraCount;
            more->append(value);
            return;
        }
        if (!m_first.contains(key)) {
            m_first.insert(key, value);
            return;
        }
        ++m_extraCount;
        if (!m_second.contains(key))
            m_second.insert(key, value);
        else
            m_more[key].append(value);
    }
    V value(const K &key, const V &fallback = V()) const
    {
        const auto more = m_more.constFind(key);
        if (more != m_more.constEnd() && !more->isEmpty())
            return more->last();
        const auto second = m_second.constFind(key);
        if (second != m_second.constEnd())
            return second.value();
        return m_first.value(key, fallback);
    }
    QList<V> values(const K &key) const
    {
        QList<V> out;
        const auto first = m_first.constFind(key);
        if (first == m_first.constEnd())
            return out;
        const auto more = m_more.constFind(key);
        if (more != m_more.constEnd()) {
            out.reserve(more->size() + 2);
            for (auto it = more->crbegin(); it != more->crend(); ++it)
                out.append(*it);
        }
        const auto second = m_second.constFind(key);
        if (second != m_second.constEnd())
            out.append(second.value());
        out.append(first.value());
        return out;
    }
    // Every value, key by key.
    QList<V> values() const
    {
        QList<V> out;
        out.reserve(size());
        for (const V &v : *this)
            out.append(v);
        return out;
    }
    bool contains(const K &key) const { return m_first.contains(key); }
    qsizetype count(const K &key) const
    {
        if (!m_first.contains(key))
            return 0;
        if (!m_second.contains(key))
            return 1;
        return 2 + m_more.value(key).size();
    }
    qsizetype size() const { return m_first.size() + m_extraCount; }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return m_first.isEmpty(); }
    void clear()
    {
        m_first.clear();
        m_second.clear();
        m_more.clear();
        m_extraCount = 0;
    }
    // Removes every value of the key; the number removed.
    qsizetype remove(const K &key)
    {
        const qsizetype n = count(key);
        m_extraCount -= n > 0 ? n - 1 : 0;
        m_first.remove(key);
        m_second.remove(key);
        m_more.remove(key);
        return n;
    }
    // Every key once for each of its values.
    QList<K> keys() const
    {
        QList<K> out;
        out.reserve(size());
        for (auto it = m_first.constBegin(); it != m_first.constEnd(); ++it)
            for (qsizetype n = count(it.key()); n > 0; --n)
                out.append(it.key());
        return out;
    }

    const_iterator begin() const { return const_iterator(this, m_first.constBegin()); }
    const_iterator end() const { return const_iterator(this, m_first.constEnd()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }
    // The newest value of the key; its others follow, then other keys.
    const_iterator constFind(const K &key) const { return const_iterator(this, m_first.constFind(key)); }

private:
    QHash<K, V> m_first;       // the first value of every key
    QHash<K, V> m_second;      // the second value of a key that has one
    QHash<K, QList<V>> m_more; // the ones after it, oldest first
    qsizetype m_extraCount = 0;
};
