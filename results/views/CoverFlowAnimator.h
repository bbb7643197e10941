#pragma once

#include <QTimer>

struct CoverFlowState;

// Glides the cover flow from its centre slide to a target slide, one step
// per timer tick, fast while far away and slowing down near the target. The
// timer ticks at most 60 times a second.
class CoverFlowAnimator
{
public:
    static constexpr int TickMs = 16;

    explicit CoverFlowAnimator(CoverFlowState &state);

    // Moves towards slide; a running glide only changes its target.
    void Start(int slide);
    // Rests at slide at once.
    void Stop(int slide);
    // One step; nothing unless a glide runs.
    void Step();

    QTimer &Timer() { return m_timer; }
    int Target() const { return m_target; }
    void SetTarget(int target) { m_target = target; }
    int Direction() const { return m_direction; }
    bool Running() const { return m_timer.isActive(); }

private:
    void PlaceSideSlides(int pos, int neg, int ftick);
    void FadeSideSlides(int pos);

    CoverFlowState &m_state;
    int m_target = 0;
    int m_direction = 0;
    qint64 m_position = 0; // 16.16: slide index and the fraction towards the next
    QTimer m_timer;
};
