#pragma once

#include "formats/ReadCache.h"

#include <QByteArray>
#include <QtGlobal>

#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

// What one scan keeps across its hits, for every recogniser: the shared
// read-ahead, the memory of the byte searches, and one slot per recogniser
// for whatever else it carries from hit to hit (walk memos, the MPEG header
// word, the EPS state). The scanner owns one for each job; nothing of it is
// global, so two scanners never share it.
class ParserState
{
public:
    // Where a search for one needle left off: every start position from
    // `From` up to `Reached` (exclusive) was looked at; `Found` is the first
    // (forward) or last (backward) occurrence there, or NotFound.
    struct SearchMark
    {
        QByteArray Needle;
        bool Backward = false;
        quint64 From = 0;
        quint64 Reached = 0;
        quint64 Found = 0;
    };

    ReadCache &Cache() { return m_cache; }
    const ReadCache &Cache() const { return m_cache; }

    // The recogniser's own per-scan state: one T per scan, made empty
    // (value-initialised) on first use. Declare T in the recogniser's own
    // source file.
    template <class T>
    T &Slot()
    {
        std::shared_ptr<void> &slot = m_slots[std::type_index(typeid(T))];
        if (!slot)
            slot = std::make_shared<T>();
        return *static_cast<T *>(slot.get());
    }

    // The mark of a search for `needle` in the given direction (made empty).
    SearchMark &Mark(const QByteArray &needle, bool backward);

    // Forgets the slots and the search marks (the cache is configured apart).
    void Clear();
    // Forgets the slots only.
    void ClearSlots() { m_slots.clear(); }

private:
    ReadCache m_cache;
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_slots;
    std::vector<SearchMark> m_marks;
};
