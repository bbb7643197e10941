#pragma once

// How far apart two pictures are, for tests that compare a shown or
// converted picture with its original.

#include <QImage>

#include <cstdlib>

namespace testsupport {

// Mean difference per colour channel of two pictures of one size, 0 to 255;
// 255 (wholly different) when the sizes differ or either is missing.
inline double MeanDifference(const QImage &a, const QImage &b)
{
    if (a.isNull() || b.isNull() || a.size() != b.size())
        return 255;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * x.width() * x.height());
}

} // namespace testsupport
