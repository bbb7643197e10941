#pragma once

#include <QtGlobal>

// Integer arithmetic of the cover flow: positions in fixed point with 10
// fraction bits (1024 = 1.0), angles from 0 to 1023 for a full turn.
class CoverFlowMath
{
public:
    static constexpr int One = 1024;

    // Sine of an angle, scaled by 1024, from a table of 65 steps.
    static int fsin(int angle);
    static int fcos(int angle) { return fsin(angle + 256); }
    // (a * b) >> 10 in 64 bits.
    static qint64 FixedMul(qint64 a, qint64 b) { return (a * b) >> 10; }
    // ((a << 20) / b) >> 10, truncated toward zero; 0 for b == 0.
    static qint64 FixedDiv(qint64 a, qint64 b);
};
