#pragma once

#include <QtGlobal>

#include <unordered_map>
#include <vector>

// Where a walk from a position ended, remembered for the rest of the scan.
//
// A walk over a chain (chunks, sub-blocks, segments, directories) is decided
// by the bytes alone: two walks that meet at one position go on alike to the
// same end. So a walk notes the positions it passes (WalkTrail::Step) and,
// when it ends, records its outcome R for all of them (WalkTrail::Finish); a
// later hit whose walk reaches one of them takes the outcome at once instead
// of walking the chain again. R holds device positions (not positions in the
// file), so it means the same to every hit. Keep one memo per kind of walk,
// in the recogniser's per-scan slot (ParserContext::Slot).
template <class R>
class WalkMemo
{
public:
    const R *Find(quint64 position) const
    {
        const auto it = m_ends.find(position);
        return it == m_ends.end() ? nullptr : &it->second;
    }

    void Record(const std::vector<quint64> &positions, const R &outcome)
    {
        if (m_ends.size() + positions.size() > kMaxEntries)
            m_ends.clear(); // a bounded memory: later walks fill it again
        for (quint64 p : positions)
            m_ends.emplace(p, outcome);
    }

    size_t Size() const { return m_ends.size(); }
    void Clear() { m_ends.clear(); }

private:
    static constexpr size_t kMaxEntries = size_t(1) << 18;
    std::unordered_map<quint64, R> m_ends;
};

// The positions one walk passes. Every position is noted while the walk is
// short, then every 16th: a later walk that joins this one meets a noted
// position within 16 steps, and a long chain costs little memory.
template <class R>
class WalkTrail
{
public:
    explicit WalkTrail(WalkMemo<R> &memo) : m_memo(memo) {}

    // The outcome of an earlier walk through `position`, or null (the
    // position is then noted for this walk).
    const R *Step(quint64 position)
    {
        if (const R *known = m_memo.Find(position))
            return known;
        if (m_steps < kEveryStep || m_steps % kSampleEvery == 0)
            m_positions.push_back(position);
        ++m_steps;
        return nullptr;
    }

    // The walk ended with `outcome`: every noted position leads there.
    void Finish(const R &outcome) { m_memo.Record(m_positions, outcome); }

private:
    static constexpr quint64 kEveryStep = 1024;
    static constexpr quint64 kSampleEvery = 16;
    WalkMemo<R> &m_memo;
    std::vector<quint64> m_positions;
    quint64 m_steps = 0;
};
