#pragma once

#include "formats/WalkMemo.h"

#include <QtGlobal>

#include <vector>

// A walk trail (see WalkTrail) for walks whose result depends on an event met
// on the way (a packet that makes a stream count as found): the walk marks
// each such event, and a later walk that joins this one at a noted position
// learns whether an event still lay ahead of that position. Positions noted
// up to the last mark lead to an event and take the outcome `ahead`; those
// after it take `after`.
template <class R>
class MarkedTrail
{
public:
    explicit MarkedTrail(WalkMemo<R> &memo) : m_memo(memo) {}

    const R *Step(quint64 position)
    {
        if (const R *known = m_memo.Find(position))
            return known;
        if (m_steps < kEveryStep || m_steps % kSampleEvery == 0)
            m_positions.push_back(position);
        ++m_steps;
        return nullptr;
    }

    // The event happened at the current step.
    void Mark() { m_marked = m_positions.size(); }

    void Finish(const R &ahead, const R &after)
    {
        const std::vector<quint64> before(m_positions.begin(), m_positions.begin() + qptrdiff(m_marked));
        const std::vector<quint64> later(m_positions.begin() + qptrdiff(m_marked), m_positions.end());
        m_memo.Record(before, ahead);
        m_memo.Record(later, after);
    }

private:
    static constexpr quint64 kEveryStep = 1024;
    static constexpr quint64 kSampleEvery = 16;
    WalkMemo<R> &m_memo;
    std::vector<quint64> m_positions;
    size_t m_marked = 0;
    quint64 m_steps = 0;
};
