/*
 * Moves the cover flow in small steps from one centre slide to another, rewriting the shared
 * CoverFlowState on the way. Start picks a direction and runs the timer; Step then advances
 * m_position, derives the centre slide from it and has PlaceSideSlides and FadeSideSlides arrange
 * the neighbours. On reaching the target, Step calls Stop and restores the resting layout. Both
 * lists of side slides must be equally long, as ResetSlides makes them.
 */
#include "results/views/CoverFlowAnimator.h"

#include "results/views/CoverFlowMath.h"
#include "results/views/CoverFlowState.h"

#include <cstdlib>

CoverFlowAnimator::CoverFlowAnimator(CoverFlowState &state)
    : m_state(state)
{
    m_timer.setInterval(TickMs);
}

void CoverFlowAnimator::Start(int slide)
{
    m_target = slide;
    // A running glide keeps its direction here; Step turns it round when the new target lies
    // behind. A new glide sets off from the m_position that Stop left.
    if (!m_timer.isActive()) {
        m_direction = slide < m_state.CentreSlide.Index ? -1 : 1;
        m_timer.start();
    }
}

void CoverFlowAnimator::Stop(int slide)
{
    m_direction = 0;
    m_target = slide;
    m_position = qint64(slide) * 65536;
    m_timer.stop();
}

void CoverFlowAnimator::Step()
{
    if (!m_timer.isActive() || m_direction == 0)
        return;
    CoverFlowState &s = m_state;

    // The distance, capped at two slides, becomes an angle from -256 to 256, so the sine eases the
    // speed: 33264 per tick (half a slide) from two slides away, 16944 at one, and never below
    // 512, so the glide always advances.
    const qint64 f = qMin<qint64>(std::llabs(m_position - qint64(m_target) * 65536), 131072);
    const int a = int((f * 1024 - 67108864) / 262144);
    const int speed = 16896 + 16 * CoverFlowMath::fsin(a);
    m_position += qint64(speed) * m_direction;

    int i = int(m_position >> 16);
    const int pos = int(m_position & 0xffff);
    const int neg = 65536 - pos;
    const int tick = m_direction < 0 ? neg : pos;
    const int ftick = tick >> 6;
    // The shift rounds down, so going backwards the slide being left is one higher: at 4.75, i
    // becomes 5 and tick a quarter.
    if (m_direction < 0)
        i += 1;

    // A new centre drops the overshoot from m_position and renumbers the neighbours around it.
    if (s.CentreIndex != i) {
        s.CentreIndex = i;
        m_position = qint64(i) * 65536;
        s.CentreSlide.Index = i;
        for (int k = 0; k < s.LeftSlides.size(); ++k)
            s.LeftSlides[k].Index = i - 1 - k;
        for (int k = 0; k < s.RightSlides.size(); ++k)
            s.RightSlides[k].Index = i + 1 + k;
    }

    s.CentreSlide.Angle = int((qint64(s.TiltAngle) * m_direction * tick) >> 16);
    s.CentreSlide.X = int(-m_direction * CoverFlowMath::FixedMul(s.SideOffsetX, ftick));
    s.CentreSlide.Y = int(CoverFlowMath::FixedMul(s.SideOffsetY, ftick));

    if (s.CentreIndex == m_target) {
        Stop(m_target);
        s.ResetSlides();
        return;
    }
    PlaceSideSlides(pos, neg, ftick);
    if (m_target < i && m_direction > 0)
        m_direction = -1;
    if (m_target > i && m_direction < 0)
        m_direction = 1;
    FadeSideSlides(pos);
}

void CoverFlowAnimator::PlaceSideSlides(int pos, int neg, int ftick)
{
    CoverFlowState &s = m_state;
    const qint64 spacing = qint64(s.SlideSpacing) * 1024;
    for (int k = 0; k < s.LeftSlides.size(); ++k) {
        SlideInfo &si = s.LeftSlides[k];
        si.Angle = s.TiltAngle;
        si.X = int(-(s.SideOffsetX + spacing * k + qint64(m_direction) * s.SlideSpacing * ftick));
        si.Y = s.SideOffsetY;
    }
    for (int k = 0; k < s.RightSlides.size(); ++k) {
        SlideInfo &si = s.RightSlides[k];
        si.Angle = -s.TiltAngle;
        si.X = int(s.SideOffsetX + spacing * k - qint64(m_direction) * s.SlideSpacing * ftick);
        si.Y = s.SideOffsetY;
    }
    // The slide about to become the centre leaves its row: its tilt and offsets shrink to zero
    // with the distance left, neg forwards and pos backwards.
    if (m_direction > 0 && !s.RightSlides.isEmpty()) {
        SlideInfo &si = s.RightSlides[0];
        si.Angle = int(-((qint64(neg) * s.TiltAngle) >> 16));
        si.X = int(CoverFlowMath::FixedMul(s.SideOffsetX, neg >> 6));
        si.Y = int(CoverFlowMath::FixedMul(s.SideOffsetY, neg >> 6));
    } else if (!s.LeftSlides.isEmpty()) {
        SlideInfo &si = s.LeftSlides[0];
        si.Angle = int((qint64(pos) * s.TiltAngle) >> 16);
        si.X = int(-CoverFlowMath::FixedMul(s.SideOffsetX, pos >> 6));
        si.Y = int(CoverFlowMath::FixedMul(s.SideOffsetY, pos >> 6));
    }
}

void CoverFlowAnimator::FadeSideSlides(int pos)
{
    CoverFlowState &s = m_state;
    const int fade = pos / 256;
    const int n = int(s.LeftSlides.size());
    const bool forward = m_direction > 0;
    // The blends run towards the resting 256, 128 and 0 of ResetSlides: with six slides going
    // forward, left slide 3 falls from 256 towards 128, where slide 4 rests.
    for (int k = 0; k < n; ++k) {
        int left = 256;
        if (k == n - 1)
            left = forward ? 0 : 128 - fade / 2;
        else if (k == n - 2)
            left = forward ? 128 - fade / 2 : 256 - fade / 2;
        else if (k == n - 3)
            left = forward ? 256 - fade / 2 : 256;
        s.LeftSlides[k].Blend = left;

        int right = k < n - 2 ? 256 : 128;
        if (k == n - 1)
            right = forward ? fade / 2 : 0;
        else if (k == n - 2)
            right = forward ? 128 + fade / 2 : fade / 2;
        else if (k == n - 3)
            right = forward ? 256 : 128 + fade / 2;
        s.RightSlides[k].Blend = right;
    }
}
