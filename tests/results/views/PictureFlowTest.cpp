/*
 * Drives the cover flow through its public calls, key presses and mouse clicks, and checks where
 * the row goes, which pictures it asks for and what it draws. A Flow helper stands in for the
 * picture loader: requests are recorded and a test answers them itself with SetSlidePicture.
 * Movement is animated, so TargetIndex tells at once where the row is heading, while centerIndex
 * is checked after Settle has let it come to rest. Other tests cover the fixed-point maths, the
 * transposed slide surfaces and the limit on pictures held.
 */
#include "results/views/Browser.h"
#include "results/views/CoverFlowMath.h"
#include "results/views/PictureFlow.h"
#include "results/views/PictureFlowSoftwareRenderer.h"
#include "widgets/WindowRegistry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

// A cover flow whose picture requests are recorded, not answered.
struct Flow
{
    // The picture source is set before the slides are added, because addSlide already asks for the
    // first pictures and those requests must be recorded. Slide i gets the id 1000 + i, so an id
    // is never mistaken for an index.
    explicit Flow(int slides = 0, QSize size = QSize(600, 300))
    {
        flow.resize(size);
        flow.SetPictureSource({[this](qint64 id, const QSize &bound) {
                                   asked << id;
                                   askedBound = bound;
                               },
                               [this] { ++cancels; }});
        // showSlide is overloaded, so qOverload picks the variant that carries a 64-bit id, the
        // one that reports a choice.
        QObject::connect(&flow, qOverload<qint64>(&PictureFlow::showSlide), &flow,
                         [this](qint64 id) { chosen << id; });
        for (int i = 0; i < slides; ++i)
            flow.addSlide(QImage(), 1000 + i, QStringLiteral("slide %1").arg(i));
    }

    // Lets the row glide until it rests.
    bool Settle(int timeoutMs = 10000)
    {
        // The time limit turns a row that never rests into a failed assertion instead of a hanging
        // test run.
        QElapsedTimer clock;
        clock.start();
        while (flow.Animating()) {
            if (clock.elapsed() > timeoutMs)
                return false;
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        // One more pass delivers events posted by the last step of the glide.
        QApplication::processEvents();
        return true;
    }

    // sendEvent delivers the key directly and returns when it is handled, so the flow needs no
    // focus and the event can live on the stack.
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(&flow, &press);
    }

    // Both ends are included: Asked(16, 17) gives 1016 and 1017. The order counts too, as the
    // lists are compared element by element.
    QList<qint64> Asked(int first, int last) const
    {
        QList<qint64> ids;
        for (int i = first; i <= last; ++i)
            ids << 1000 + i;
        return ids;
    }

    // Draws at once without waiting for a paint event, so pixels can be read right after a change.
    QImage Frame()
    {
        flow.render();
        flow.Renderer().RenderFrame();
        return flow.Renderer().Buffer();
    }

    PictureFlow flow;
    QList<qint64> asked;
    QSize askedBound;
    int cancels = 0;
    QList<qint64> chosen; // ids the flow reported as chosen
};

QImage Solid(QColor color, int w = 60, int h = 40)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

} // namespace

TEST(CoverFlowMath, SineTableAndFixedPoint)
{
    // The table gives 3 and not 0 at angle zero, and peaks at 1023, not 1024. The exact values
    // matter, since the side offsets tested below are built from them.
    EXPECT_EQ(CoverFlowMath::fsin(0), 3);
    EXPECT_EQ(CoverFlowMath::fsin(256), 1023);
    EXPECT_EQ(CoverFlowMath::fsin(199), 961);
    EXPECT_EQ(CoverFlowMath::fsin(199 + 256), 347);
    // Angles wrap at 1024 steps to the turn, so -256 and 768 are the same angle and a quarter turn
    // is 256.
    EXPECT_EQ(CoverFlowMath::fsin(-256), CoverFlowMath::fsin(768));
    // Fixed-point numbers have 1024 for one, so this is 3 * 2 = 6; the product has to be scaled
    // back down by 1024 once.
    EXPECT_EQ(CoverFlowMath::FixedMul(3 * 1024, 2 * 1024), 6 * 1024);
    EXPECT_EQ(CoverFlowMath::FixedDiv(6 * 1024, 2 * 1024), 3 * 1024);
    // Dividing by zero gives 0 and does not trap.
    EXPECT_EQ(CoverFlowMath::FixedDiv(5, 0), 0);
}

TEST(PictureFlow, SideOffsetsFollowTheSlideWidth)
{
    Flow f;
    // The default slide is 150 wide, so 75 is half of it, and 677 is 1024 - 347, with 347 =
    // fsin(199 + 256). The sum is 153600 + 50775 = 204375.
    EXPECT_EQ(f.flow.State().SideOffsetX, 150 * 1024 + 677 * 75);
    // Here 961 is fsin(199), giving 38400 + 72075 = 110475. The slide's height plays no part in
    // either offset.
    EXPECT_EQ(f.flow.State().SideOffsetY, 150 * 256 + 961 * 75);
    f.flow.setSlideSize(QSize(120, 100));
    EXPECT_EQ(f.flow.State().SideOffsetX, 120 * 1024 + 677 * 60);
    EXPECT_EQ(f.flow.State().SideOffsetY, 120 * 256 + 961 * 60);
    EXPECT_EQ(f.flow.slideSize(), QSize(120, 100));
}

TEST(PictureFlow, PicturesAreAskedForNearWhereTheUserGoes)
{
    Flow f(20);
    // The first seven when added, at twice the slide size.
    EXPECT_EQ(f.asked, f.Asked(0, 6));
    EXPECT_EQ(f.askedBound, QSize(300, 400));
    f.asked.clear();
    f.flow.showSlide(10);
    // Slides 0 to 6 were asked for when they were added and are not asked for twice, so only 7 to
    // 15 are new.
    EXPECT_EQ(f.asked, f.Asked(7, 15));
    ASSERT_TRUE(f.Settle());
    EXPECT_EQ(f.flow.centerIndex(), 10);
    f.asked.clear();
    f.flow.showNext();
    // Slide 11 is the new target, and the requests reach six slides past it, to 17.
    EXPECT_EQ(f.asked, f.Asked(16, 17));
    ASSERT_TRUE(f.Settle());
    // A picture handed in with its slide is never asked for.
    f.asked.clear();
    f.flow.addSlide(Solid(Qt::red), 77, QStringLiteral("folder"));
    // The twenty slides of the helper hold the indexes 0 to 19, so the slide just added is at 20.
    f.flow.setCenterIndex(20);
    EXPECT_FALSE(f.asked.contains(77));
    // Clearing the slides drops the requests still open.
    f.flow.clear();
    EXPECT_EQ(f.cancels, 1);
    EXPECT_EQ(f.flow.slideCount(), 0);
}

TEST(PictureFlow, CentreIndexIsClampedAndIdsAreWhole64BitValues)
{
    Flow f(5);
    f.flow.setCenterIndex(100);
    EXPECT_EQ(f.flow.centerIndex(), 4);
    f.flow.setCenterIndex(-3);
    EXPECT_EQ(f.flow.centerIndex(), 0);
    // Above 32 bits on purpose: cut to 32 bits this id would become 7.
    const qint64 big = (qint64(1) << 40) + 7;
    f.flow.addSlide(QImage(), big, QStringLiteral("big"));
    EXPECT_EQ(f.flow.slideId(5), big);
    // An index outside the row gives id 0 and an empty text, not an error.
    EXPECT_EQ(f.flow.slideId(6), 0);
    EXPECT_TRUE(f.flow.slideText(-1).isEmpty());
    EXPECT_EQ(f.flow.slideText(5), "big");
}

TEST(PictureFlow, KeysStepAndJumpAndReportTheChosenSlide)
{
    Flow f(30);
    QList<qint64> &chosen = f.chosen;
    f.flow.setCenterIndex(3);
    f.Key(Qt::Key_Right, Qt::ControlModifier);
    // Control makes the step ten slides: 3 + 10 = 13. The target is set as soon as the key is
    // handled, before the row has moved.
    EXPECT_EQ(f.flow.TargetIndex(), 13);
    ASSERT_EQ(chosen.size(), 1);
    // The id of the slide the row moves to, not of the one it leaves.
    EXPECT_EQ(chosen.at(0), 1013);
    ASSERT_TRUE(f.Settle());
    EXPECT_EQ(f.flow.centerIndex(), 13);

    // Ten to the left of 3 would be -7, so the step is held at the first slide.
    f.flow.setCenterIndex(3);
    f.Key(Qt::Key_Left, Qt::ControlModifier);
    ASSERT_TRUE(f.Settle());
    EXPECT_EQ(f.flow.centerIndex(), 0);

    // Up acts as Right here, and Down as Left in the next loop. The steps start from slide 0,
    // where the jump before ended.
    for (int key : {Qt::Key_Right, Qt::Key_Up}) {
        const int before = f.flow.centerIndex();
        f.Key(key);
        ASSERT_TRUE(f.Settle());
        EXPECT_EQ(f.flow.centerIndex(), before + 1);
        EXPECT_EQ(chosen.last(), 1000 + before + 1);
    }
    for (int key : {Qt::Key_Left, Qt::Key_Down}) {
        const int before = f.flow.centerIndex();
        f.Key(key);
        ASSERT_TRUE(f.Settle());
        EXPECT_EQ(f.flow.centerIndex(), before - 1);
    }
    // Other keys are left to the parent.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(&f.flow, &other);
    // A new event counts as accepted until someone ignores it, so this shows that the flow passed
    // the key on.
    EXPECT_FALSE(other.isAccepted());
}

TEST(PictureFlow, QuickStepsNeverRunMoreThanTwoAhead)
{
    Flow f(10);
    f.flow.showNext();
    EXPECT_EQ(f.flow.TargetIndex(), 1);
    f.flow.showNext();
    f.flow.showNext();
    // The row has not moved yet, as no events ran between the calls, so the third step would aim
    // three ahead and is held at 2.
    EXPECT_EQ(f.flow.TargetIndex(), 2);
    ASSERT_TRUE(f.Settle());
    EXPECT_EQ(f.flow.centerIndex(), 2);
}

TEST(PictureFlow, ASlidePickedWhileTheRowGlidesIsWhereItStopsAndAFarOneIsShownAtOnce)
{
    Flow f(30);
    // The slide at the centre, picked while the row glides away from it.
    f.flow.showSlide(2);
    ASSERT_TRUE(f.flow.Animating());
    f.flow.showSlide(0);
    // Going back to the slide it just left must still change the target; treating it as already
    // reached would let the row run on to 2.
    EXPECT_EQ(f.flow.TargetIndex(), 0);
    ASSERT_TRUE(f.Settle());
    EXPECT_EQ(f.flow.centerIndex(), 0);
    // A slide far off is at the centre at once, with its neighbours asked for.
    f.asked.clear();
    f.flow.showSlide(25);
    EXPECT_FALSE(f.flow.Animating());
    EXPECT_EQ(f.flow.centerIndex(), 25);
    // Six slides on either side are 19 to 31, cut at the last slide, 29.
    EXPECT_EQ(f.asked, f.Asked(19, 29));
}

TEST(PictureFlow, ClicksStepTowardsTheSideClickedAndAnEmptyFlowReportsIdZero)
{
    Flow f(5);
    f.flow.setCenterIndex(2);
    // The flow is 600 wide, so x = 500 lies right of the centred slide and x = 50 left of it.
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(500, 150), QPointF(500, 150), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f.flow, &right);
    ASSERT_TRUE(f.Settle());
    EXPECT_EQ(f.flow.centerIndex(), 3);
    EXPECT_EQ(f.chosen.last(), 1003);
    QMouseEvent left(QEvent::MouseButtonPress, QPointF(50, 150), QPointF(50, 150), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&f.flow, &left);
    ASSERT_TRUE(f.Settle());
    EXPECT_EQ(f.flow.centerIndex(), 2);

    // With no slides a click still reports a choice, with id 0, so whoever receives the signal
    // must be ready for that id. showSlide must also leave no endless glide behind, which Settle
    // would report.
    Flow empty;
    QApplication::sendEvent(&empty.flow, &right);
    ASSERT_EQ(empty.chosen.size(), 1);
    EXPECT_EQ(empty.chosen.at(0), 0);
    empty.flow.showSlide(5);
    ASSERT_TRUE(empty.Settle());
}

TEST(PictureFlow, APictureArrivingLateIsDrawnInPlaceOfTheBlankSlide)
{
    Flow f(3, QSize(400, 300));
    f.flow.setSlideSize(QSize(120, 100));
    // A background that is not black lets the black blank slide be told apart from it.
    f.flow.setBackgroundColor(QColor(0, 0, 64));
    const QImage before = f.Frame();
    const QPoint centre(200, 150);
    // The blank slide is black inside its grey border.
    EXPECT_EQ(before.pixel(centre), qRgb(0, 0, 0));
    EXPECT_EQ(before.pixel(5, 5), qRgb(0, 0, 64));

    f.flow.SetSlidePicture(1000, Solid(QColor(200, 30, 30)));
    const QImage after = f.Frame();
    EXPECT_EQ(after.pixel(centre), qRgb(200, 30, 30));
    // Its reflection below is fainter, mixed with the background.
    int reflected = 0;
    // Walks down the column through the centre. The bounds leave out the picture itself, whose red
    // is 200, and the background, whose red is 0; an even mix of the two gives about 100.
    for (int y = 160; y < 300; ++y)
        if (qRed(after.pixel(200, y)) > 40 && qRed(after.pixel(200, y)) < 200)
            ++reflected;
    EXPECT_GT(reflected, 5);
    // A picture for an id the flow does not hold changes nothing.
    f.flow.SetSlidePicture(55, Solid(Qt::green));
    EXPECT_EQ(f.Frame(), after);
}

TEST(PictureFlow, SideSlidesAreDrawnAndTheFarOnesFade)
{
    Flow f(9, QSize(800, 300));
    f.flow.setSlideSize(QSize(120, 100));
    for (int i = 0; i < 9; ++i)
        f.flow.SetSlidePicture(1000 + i, Solid(QColor(250, 250, 250)));
    // With nine slides, index 4 has four neighbours on each side.
    f.flow.setCenterIndex(4);
    const QImage frame = f.Frame();
    int bright = 0, dim = 0;
    for (int x = 0; x < 160; ++x) {
        const int red = qRed(frame.pixel(x, 150));
        // White at full strength has red 250 and counts as bright; at half blend it is nearer 125
        // and counts as dim. Either is enough, as the exact columns depend on the projection.
        bright += red > 240 ? 1 : 0;
        dim += red > 60 && red < 200 ? 1 : 0;
    }
    // Near the left edge: the slides at blend 128 and beyond.
    EXPECT_GT(dim + bright, 0);
    EXPECT_EQ(qRed(frame.pixel(400, 150)), 250);
    EXPECT_EQ(f.flow.State().LeftSlides.at(4).Blend, 128);
    EXPECT_EQ(f.flow.State().LeftSlides.at(5).Blend, 0);
}

TEST(PictureFlowSoftwareRenderer, SurfacesTransposeThePictureAndReflectOrNot)
{
    QImage picture(4, 6, QImage::Format_RGB32);
    picture.fill(qRgb(10, 20, 30));
    // One marked corner makes the transposition visible, as the rest of the picture is a single
    // colour.
    picture.setPixel(0, 0, qRgb(255, 0, 0));
    const QRgb bg = qRgb(0, 0, 100);
    const QImage plain = PictureFlowSoftwareRenderer::MakeSurface(picture, 4, 6, bg, 0);
    // A surface is as high as the slide is wide and twice as wide as the slide is high: 4 by 6
    // becomes 12 by 4.
    ASSERT_EQ(plain.size(), QSize(12, 4));
    // The picture starts a third of its height in, so o is 2: columns 0 and 1 are background, 2 to
    // 7 the picture, and its reflection begins at 6 + 2 = 8. Picture pixel (x, y) lands at (o + y,
    // x).
    const int o = 6 / 3;
    EXPECT_EQ(plain.pixel(o, 0), qRgb(255, 0, 0));
    EXPECT_EQ(plain.pixel(0, 0), bg);
    EXPECT_EQ(plain.pixel(6 + o, 1), bg); // no reflection
    const QImage mirrored = PictureFlowSoftwareRenderer::MakeSurface(picture, 4, 6, bg, 1);
    EXPECT_EQ(mirrored.pixel(6 + o, 1), PictureFlowSoftwareRenderer::MixColor(qRgb(10, 20, 30), bg, 128));
    const QImage blurred = PictureFlowSoftwareRenderer::MakeSurface(picture, 4, 6, bg, 2);
    EXPECT_EQ(blurred.pixel(o + 1, 1), qRgb(10, 20, 30)); // the picture stays sharp
    // A weight of 128 out of 256 halves each channel against black: 200 becomes 100 and 100
    // becomes 50.
    EXPECT_EQ(PictureFlowSoftwareRenderer::MixColor(qRgb(200, 100, 0), qRgb(0, 0, 0), 128), qRgb(100, 50, 0));
}

TEST(PictureFlowSoftwareRenderer, ZeroSizedWidgetAndSlidesDrawNothingAndDoNotCrash)
{
    Flow f(3, QSize(0, 0));
    f.flow.setSlideSize(QSize(0, 0));
    // Even with no area to draw on, the renderer must hand out a usable buffer.
    EXPECT_FALSE(f.Frame().isNull());
    f.flow.resize(30, 1);
    EXPECT_FALSE(f.Frame().isNull());
}

TEST(Browser, IsTheRegisteredCoverFlow)
{
    ASSERT_TRUE(WindowRegistry::Has(WindowSlot::CoverFlow));
    // Created without a parent, so the unique_ptr is the sole owner. The cast gives null if
    // another class is registered for the slot.
    std::unique_ptr<QWidget> made(WindowRegistry::Create(WindowSlot::CoverFlow, nullptr));
    auto *browser = qobject_cast<Browser *>(made.get());
    ASSERT_NE(browser, nullptr);
    // The ids start at 1, since 0 is what slideId gives for an index outside the row.
    for (int i = 0; i < 4; ++i)
        browser->addSlide(QImage(), i + 1, QString());
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    browser->KeyPressSlot(&right);
    EXPECT_TRUE(right.isAccepted());
    EXPECT_EQ(browser->TargetIndex(), 1);
}

TEST(PictureFlow, OnlyTheLatestPicturesAreKeptAndFarOnesAreAskedForAgain)
{
    Flow f(400);
    const QImage photo = Solid(Qt::blue);
    const auto answer = [&] {
        // The requests are copied and the list cleared first, so that a request made while
        // answering would be kept for the next round and not disturb the loop.
        const QList<qint64> ids = f.asked;
        f.asked.clear();
        for (qint64 id : ids)
            f.flow.SetSlidePicture(id, photo.copy()); // each slide its own picture
    };
    answer();
    for (int centre = 0; centre < 400; centre += 5) {
        f.flow.setCenterIndex(centre);
        answer();
        // Counted slide by slide, to check the flow's own PictureCount against it before the limit
        // is tested.
        int held = 0;
        for (int i = 0; i < f.flow.slideCount(); ++i)
            held += f.flow.State().Picture(i).isNull() ? 0 : 1;
        ASSERT_EQ(held, f.flow.State().PictureCount()) << centre;
        ASSERT_LE(held, PictureFlow::KeptPictures) << centre;
        // The slides on screen keep theirs.
        for (int i = qMax(0, centre - 5); i <= qMin(399, centre + 5); ++i)
            ASSERT_FALSE(f.flow.State().Picture(i).isNull()) << centre << " " << i;
    }
    // Going back asks again for pictures that were dropped.
    f.flow.setCenterIndex(10);
    EXPECT_FALSE(f.asked.isEmpty());
}

TEST(PictureFlow, PicturesHandedInAreSharedAndEachSlideKeepsItsOwn)
{
    Flow f;
    const QImage folder = Solid(Qt::yellow);
    const QImage sound = Solid(Qt::green);
    // Three slides share the folder picture, one the sound picture, one has
    // a picture of its own (made from a pixmap), one none.
    f.flow.addSlide(folder, 1, QStringLiteral("a"));
    f.flow.addSlide(sound, 2, QStringLiteral("b"));
    f.flow.addSlide(folder, 3, QStringLiteral("c"));
    f.flow.addSlide(QPixmap::fromImage(Solid(Qt::red)), 4, QStringLiteral("d"));
    f.flow.addSlide(QImage(), 5, QStringLiteral("e"));
    f.flow.addSlide(folder, 6, QStringLiteral("f"));
    // The same reference is read after each change below, including clear, so the flow must keep
    // one state object for its whole life.
    const CoverFlowState &state = f.flow.State();
    const struct
    {
        int index;
        QRgb colour; // 0: no picture
    } expected[] = {{0, qRgb(255, 255, 0)}, {1, qRgb(0, 255, 0)}, {2, qRgb(255, 255, 0)},
                    {3, qRgb(255, 0, 0)},   {4, 0},                {5, qRgb(255, 255, 0)}};
    for (const auto &e : expected) {
        const QImage picture = state.Picture(e.index);
        EXPECT_EQ(picture.isNull(), e.colour == 0) << e.index;
        // qRgb always sets full alpha, so no real colour equals 0 and it can mark a slide without
        // a picture.
        if (e.colour != 0) {
            EXPECT_EQ(picture.pixel(0, 0), e.colour) << e.index;
        }
    }
    // Slides with a picture are counted, not distinct images: the folder picture alone counts
    // three times.
    EXPECT_EQ(state.PictureCount(), 5);
    // Only the slide without a picture is asked for.
    EXPECT_EQ(f.asked, QList<qint64>{5});

    // A slide's new picture replaces its shared one for it alone, with a
    // new version; forgetting it leaves a blank slide; an answer for an id
    // that was never asked for goes to the first slide of that id.
    const quint64 before = state.PictureVersion(2);
    // Ids here are one above the index, so id 3 is the slide at index 2. It shared the folder
    // picture with indexes 0 and 5, and index 0 must stay yellow.
    f.flow.SetSlidePicture(3, Solid(Qt::blue));
    EXPECT_EQ(state.Picture(2).pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_NE(state.PictureVersion(2), before);
    EXPECT_EQ(state.Picture(0).pixel(0, 0), qRgb(255, 255, 0));
    f.flow.SetSlidePicture(5, Solid(Qt::white));
    EXPECT_EQ(state.Picture(4).pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(state.PictureCount(), 6);
    // A null image takes the picture away, so the count falls from 6 back to 5 while the slide
    // itself stays.
    f.flow.setSlide(0, QImage());
    EXPECT_TRUE(state.Picture(0).isNull());
    EXPECT_EQ(state.PictureCount(), 5);
    f.flow.SetSlidePicture(999, Solid(Qt::black)); // no such slide
    EXPECT_EQ(state.PictureCount(), 5);

    // Cleared, the same ids start again without the old pictures.
    f.flow.clear();
    EXPECT_EQ(state.PictureCount(), 0);
    // Id 3 had a blue picture before the clear, so green here shows that nothing was kept under
    // the old id.
    f.flow.addSlide(sound, 3, QStringLiteral("c"));
    EXPECT_EQ(state.Picture(0).pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_TRUE(state.Picture(1).isNull());
}
