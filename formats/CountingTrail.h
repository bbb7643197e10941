#pragma once

#include "formats/WalkMemo.h"

#include <QtGlobal>

#include <vector>

// A WalkTrail for walks whose outcome holds a count of what was met after a
// position (frames, named tracks, size updates): each noted position gets the
// count of the stretch from there to the end, so a later walk that joins at
// it adds what lies ahead of it and nothing that lay behind.
//
// R needs a member `quint64 counted`. The walk passes its running counter to
// Step and its final counter to Finish; a joining walk adds known->counted to
// its own counter.
template <class R>
class CountingTrail
{
public:
    explicit CountingTrail(WalkMemo<R> &memo) : m_memo(memo) {}

    // The outcome of an earlier walk through `position`, or null (the
    // position is then noted with the walk's counter so far).
    const R *Step(quint64 position, quint64 counter)
    {
        if (const R *known = m_memo.Find(position))
            return known;
        if (m_steps < kEveryStep || m_steps % kSampleEvery == 0)
            m_noted.push_back(Noted{position, counter});
        ++m_steps;
        return nullptr;
    }

    // The walk ended with `outcome` and the counter at `counterAtEnd`.
    void Finish(const R &outcome, quint64 counterAtEnd)
    {
        std::vector<quint64> one(1);
        for (const Noted &n : m_noted) {
            R r = outcome;
            r.counted = counterAtEnd >= n.counter ? counterAtEnd - n.counter : 0;
            one[0] = n.position;
            m_memo.Record(one, r);
        }
    }

private:
    struct Noted
    {
        quint64 position;
        quint64 counter;
    };
    static constexpr quint64 kEveryStep = 1024;
    static constexpr quint64 kSampleEvery = 16;
    WalkMemo<R> &m_memo;
    std::vector<Noted> m_noted;
    quint64 m_steps = 0;
};
