// The two-handled span slider and the 64-bit spin box.

#include "widgets/LongSpinBox.h"
#include "widgets/SpanSlider.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

// Counts the emissions of a signal.
template <typename Object, typename Signal>
std::shared_ptr<int> Count(Object *object, Signal signal)
{
    // The lambda holds its own copy of the pointer, so the counter outlives whichever of the
    // test's variable and the connection goes first.
    auto n = std::make_shared<int>(0);
    QObject::connect(object, signal, object, [n] { ++*n; });
    return n;
}

void Mouse(QWidget *w, QEvent::Type type, int x, Qt::MouseButtons held)
{
    // A move event names no button as its cause; only the held buttons show that a drag is going
    // on.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(x, 10), w->mapToGlobal(QPointF(x, 10)), button, held, Qt::NoModifier);
    // sendEvent delivers before it returns, so the slider's values can be checked on the next
    // line.
    QApplication::sendEvent(w, &e);
}

TEST(SpanSlider, SettersEmitOnlyChangesAndTheQuietSetterNone)
{
    SpanSlider slider;
    slider.resize(362, 20);
    auto lower = Count(&slider, &SpanSlider::LowerValueChanged);
    auto upper = Count(&slider, &SpanSlider::UpperValueChanged);
    // Both counters are already connected here, so the counts of one expected below also cover
    // SetRange.
    slider.SetRange(0, 1000);
    slider.SetLowerValue(10);
    slider.SetLowerValue(10);
    slider.SetUpperValue(900);
    EXPECT_EQ(*lower, 1);
    EXPECT_EQ(*upper, 1);
    slider.SetUpperValue(5000); // held inside the range
    EXPECT_EQ(slider.UpperValue(), 1000);

    // Far beyond 32 bits, set without signals and without the old range
    // clamping the new values.
    const qint64 big = qint64(1) << 40;
    // The arguments are lower, upper, minimum and maximum. The old maximum of 1000 would hold both
    // values down if it still applied when they are set.
    slider.SetSpanQuietly(big - 10, big, big - 100, big);
    EXPECT_EQ(slider.LowerValue(), big - 10);
    EXPECT_EQ(slider.UpperValue(), big);
    EXPECT_EQ(slider.Minimum(), big - 100);
    EXPECT_EQ(*lower, 1);
    // The second emission came from the step from 900 to 1000; the quiet call added none.
    EXPECT_EQ(*upper, 2);
    // The range has 100 steps on a slider 362 pixels wide, so a position can lead back to its
    // exact value. With more values than pixels it could not.
    EXPECT_EQ(slider.ValueAt(slider.PositionOf(big - 50)), big - 50);
}

TEST(SpanSlider, DraggedHandlesStopOneShortOfEachOther)
{
    SpanSlider slider;
    slider.resize(362, 20);
    slider.SetRange(0, 100);
    slider.SetLowerValue(10);
    slider.SetUpperValue(60);
    slider.show();
    auto lower = Count(&slider, &SpanSlider::LowerValueChanged);
    // The lower handle dragged far past the upper one.
    Mouse(&slider, QEvent::MouseButtonPress, slider.PositionOf(10), Qt::LeftButton);
    Mouse(&slider, QEvent::MouseMove, slider.PositionOf(95), Qt::LeftButton);
    Mouse(&slider, QEvent::MouseButtonRelease, slider.PositionOf(95), Qt::NoButton);
    EXPECT_EQ(slider.LowerValue(), 59);
    EXPECT_EQ(slider.UpperValue(), 60);
    // Only a lower bound: the number of emissions during a drag is left open.
    EXPECT_GE(*lower, 1);
    // The upper handle dragged below the lower one.
    slider.SetLowerValue(10);
    // The lower handle is back at 10, so the upper one, pulled towards 0, has to stop at 11.
    Mouse(&slider, QEvent::MouseButtonPress, slider.PositionOf(60), Qt::LeftButton);
    Mouse(&slider, QEvent::MouseMove, slider.PositionOf(0), Qt::LeftButton);
    Mouse(&slider, QEvent::MouseButtonRelease, slider.PositionOf(0), Qt::NoButton);
    EXPECT_EQ(slider.UpperValue(), 11);
    EXPECT_EQ(slider.LowerValue(), 10);
}

TEST(LongSpinBox, HoldsValuesBeyondAnIntAndRefusesTooLargeTyping)
{
    LongSpinBox box;
    // 2^44 / 512 / 8 is 2^32, or 4294967296, which fits neither a signed nor an unsigned 32-bit
    // integer.
    const qint64 end = (qint64(16) << 40) / 512 / 8;
    box.SetRange(0, end);
    auto changed = Count(&box, &LongSpinBox::ValueChanged);
    box.SetValue(end - 1);
    EXPECT_EQ(box.Value(), end - 1);
    EXPECT_EQ(box.CleanText(), QString::number(end - 1));
    EXPECT_EQ(*changed, 1);
    QString text = QString::number(end + 1);
    int pos = 0;
    // Further digits could only make the number larger, so this is Invalid and not Intermediate.
    EXPECT_EQ(box.validate(text, pos), QValidator::Invalid);
    text = QStringLiteral("12a");
    EXPECT_EQ(box.validate(text, pos), QValidator::Invalid);
    text.clear();
    // Empty text has to stay possible, or the user could not clear the field to type a new number.
    EXPECT_EQ(box.validate(text, pos), QValidator::Intermediate);
    // From end - 1 a step of 5 would overshoot; the value stops at the maximum.
    box.stepBy(5);
    EXPECT_EQ(box.Value(), end);
}

} // namespace
