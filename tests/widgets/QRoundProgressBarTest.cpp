/*
 * Checks the text and the painting of QRoundProgressBar. The first test changes range, decimals
 * and format on one bar step by step, so each check builds on the state left by the steps before
 * it. The second renders the widget and looks at one pixel of the ring.
 */
#include "widgets/QRoundProgressBar.h"

#include <QImage>
#include <gtest/gtest.h>

TEST(QRoundProgressBarTest, RangeValueAndText)
{
    QRoundProgressBar bar;
    bar.setDecimalPlaces(0);
    bar.setRange(0, 6695);
    struct Case {
        double value;
        QString text;
    } cases[] = {
        {3347.5, QStringLiteral("50%\nComplete")},
        {0, QStringLiteral("0%\nComplete")},
        {6695, QStringLiteral("100%\nComplete")},
        {9000, QStringLiteral("100%\nComplete")}, // clamped to the maximum
    };
    for (const Case &c : cases) {
        bar.setValue(c.value);
        EXPECT_EQ(bar.composeText(bar.Value()), c.text) << c.value;
    }
    EXPECT_EQ(bar.Value(), 6695.0);

    // The value is still 6695 from the loop, so the new range of 5 to 10 pulls it down to 10.
    bar.setRange(10, 5); // swapped, the value pulled in
    EXPECT_EQ(bar.Minimum(), 5.0);
    EXPECT_EQ(bar.Maximum(), 10.0);
    EXPECT_EQ(bar.Value(), 10.0);

    bar.setDecimalPlaces(-1);
    EXPECT_EQ(bar.Decimals(), 0);
    bar.setFormat(QStringLiteral("%v/%m"));
    bar.setDecimalPlaces(1);
    bar.setRange(0, 100);
    bar.setValue(5.0);
    // For the range 0 to 100, %m is expected as 101.0, one more than the width.
    EXPECT_EQ(bar.composeText(5.0), QStringLiteral("5.0/101.0\nComplete"));
    EXPECT_EQ(bar.PlaceholderMask(), 1 | 4);

    bar.setRange(3, 3); // no width: 0 % rather than a division by zero
    bar.setFormat(QStringLiteral("%p%"));
    EXPECT_EQ(bar.composeText(3), QStringLiteral("0.0%\nComplete"));
}

TEST(QRoundProgressBarTest, PaintsTheValueSectorOnlyAboveTheMinimum)
{
    QRoundProgressBar bar;
    bar.resize(210, 210);
    bar.setStartAngle(-135);
    bar.setDecimalPlaces(0);
    // Both stops have one colour, so the sampled pixel does not depend on its place in the
    // gradient.
    bar.setColourStops({{0.0, QColor(0, 122, 255)}, {1.0, QColor(0, 122, 255)}});
    bar.setRange(0, 6695);
    auto blueAt = [&](int x, int y) {
        const QImage image = bar.grab().toImage();
        const QColor c = image.pixelColor(x, y);
        return c.blue() > 200 && c.red() < 60;
    };
    // A point of the ring at the upper left, outside the inner disc.
    bar.setValue(0);
    // The centre is (105, 105), so this point lies 67 * 1.414, about 95 pixels out, within the
    // radius of 105.
    EXPECT_FALSE(blueAt(38, 38));
    bar.setValue(6695);
    EXPECT_TRUE(blueAt(38, 38));
}
