/*
 * Computes sines by interpolating in a table with one entry per 16 angle units, and divides in
 * fixed point, all in integers.
 */
#include "results/views/CoverFlowMath.h"

namespace {
const int SineTable[65] = {
    3,     103,   202,   300,   394,   485,   571,   652,   726,   793,   853,   904,   947,   980,
    1004,  1019,  1023,  1018,  1003,  978,   944,   901,   849,   789,   721,   647,   566,   479,
    388,   294,   196,   97,    -4,    -104,  -203,  -301,  -395,  -486,  -572,  -653,  -727,  -794,
    -854,  -905,  -948,  -981,  -1005, -1020, -1024, -1019, -1004, -979,  -945,  -902,  -850,  -790,
    -722,  -648,  -567,  -480,  -389,  -295,  -197,  -98,   3,
};
} // namespace

int CoverFlowMath::fsin(int angle)
{
    while (angle < 0)
        angle += 1024;
    const int a = angle & 1023;
    // The table's last entry keeps i + 1 valid for i = 63. For angle 199, i is 12 and the result
    // 947 + 33 * 7 / 16 = 961.
    const int i = a >> 4;
    const int p = SineTable[i];
    const int q = SineTable[i + 1];
    return p + (q - p) * (a - 16 * i) / 16;
}

qint64 CoverFlowMath::FixedDiv(qint64 a, qint64 b)
{
    if (b == 0)
        return 0;
    return (a * (qint64(1) << 20) / b) >> 10;
}
