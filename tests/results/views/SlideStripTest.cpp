#include "results/views/SlideStrip.h"

#include <QImage>
#include <gtest/gtest.h>

// The results window lays the centred slide's name 50 pixels above the strip's
// bottom edge; the strip itself must neither draw a second caption nor let the
// big slide run under that name.
TEST(SlideStrip, PaintsNoCaptionAndKeepsTheNameBandFree)
{
    SlideStrip strip;
    strip.resize(500, 200);
    strip.addSlide(QImage(), 1, QStringLiteral("(Jun 15, 2021 10-30 AM)Camera(320x240).JPEG"));
    strip.addSlide(QImage(), 2, QStringLiteral("second"));
    strip.setCenterIndex(0);
    const QImage shot = strip.grab().toImage();

    int bright = 0;
    int slideInBand = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.lightness() > 160)
                ++bright;
            if (y >= 200 - 50 - 25 && c == QColor(70, 70, 70))
                ++slideInBand;
        }
    EXPECT_EQ(bright, 0) << "the strip drew text of its own";
    EXPECT_EQ(slideInBand, 0) << "the centred slide runs into the name band";
}
