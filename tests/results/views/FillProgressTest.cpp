#include "results/views/FillProgress.h"

#include <QList>
#include <QProgressBar>
#include <QThread>

#include <gtest/gtest.h>

// What the bar shows of a fill's steps, by the least time between two
// updates: every step without one; with one longer than the fill, the first
// step and, when the fill ends, the last; and the steps that come after the
// interval has passed in a slow fill.
TEST(FillProgress, PacedByTimeEndingOnTheLastStep)
{
    struct Case
    {
        const char *What;
        int IntervalMs;
        int SleepAfterStepMs; // after each step: a slow fill
        QList<int> Shown;
    };
    const Case cases[] = {
        {"no interval", 0, 0, {1, 2, 3, 4, 5}},
        {"a fill shorter than the interval", 60000, 0, {1, 5}},
        {"every step slower than the interval", 5, 20, {1, 2, 3, 4, 5}},
    };
    for (const Case &c : cases) {
        QProgressBar bar;
        QList<int> shown;
        QObject::connect(&bar, &QProgressBar::valueChanged, [&](int v) { shown << v; });
        {
            FillProgress progress(&bar, 5, c.IntervalMs);
            EXPECT_FALSE(bar.isHidden()) << c.What;
            EXPECT_EQ(bar.maximum(), 5) << c.What;
            for (int i = 1; i <= 5; ++i) {
                progress.Step(i);
                if (c.SleepAfterStepMs)
                    QThread::msleep(c.SleepAfterStepMs);
            }
            progress.Hide();
        }
        EXPECT_EQ(shown, c.Shown) << c.What;
        EXPECT_EQ(bar.value(), 5) << c.What;
        EXPECT_TRUE(bar.isHidden()) << c.What;
    }
}

// A bar closed during a fill (its window went) is no longer touched.
TEST(FillProgress, BarGoneDuringTheFill)
{
    auto *bar = new QProgressBar;
    FillProgress progress(bar, 10, 0);
    progress.Step(1);
    delete bar;
    progress.Step(2);
    progress.Hide();
}
