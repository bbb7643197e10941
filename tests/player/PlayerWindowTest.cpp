#include "PlayerWindow.h"

#include "UserInput.h"
#include "WaitFor.h"

#include <QColor>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QImage>
#include <QLabel>
#include <QRandomGenerator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The player's window in this process, on clips made by ffmpeg: it appears
// once, at the size of what it plays (a window that grew once shown drew its
// first row of controls over the new one, and a block of nothing where the
// picture was to come), and a movie's frames are drawn in the window itself.
namespace {

// The sizes the window had while shown: at its showing, then at each resize.
class ShownSizes : public QObject
{
public:
    explicit ShownSizes(QWidget *window) { window->installEventFilter(this); }
    QList<QSize> sizes;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *w = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::Show || (event->type() == QEvent::Resize && w->isVisible()))
            sizes << w->size();
        return false;
    }
};

bool MakeClip(const QString &path, const QStringList &input)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        return false;
    QStringList args = {"-y", "-loglevel", "error"};
    args << input << path;
    return QProcess::execute(QStringLiteral("ffmpeg"), args) == 0;
}

// A four-second movie of colour bars (clip.mp4) and a three-second tone
// (tone.wav) in dir; empty when ffmpeg could not make it.
QString MovieIn(const QTemporaryDir &dir)
{
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    return MakeClip(clip, {"-f", "lavfi", "-i", "testsrc=duration=4:size=320x240:rate=25", "-pix_fmt", "yuv420p"})
               ? clip
               : QString();
}

QString ToneIn(const QTemporaryDir &dir)
{
    const QString sound = dir.filePath(QStringLiteral("tone.wav"));
    return MakeClip(sound, {"-f", "lavfi", "-i", "sine=frequency=440:duration=3"}) ? sound : QString();
}

// The share of the picture's pixels that have a strong colour.
double ColouredShare(const QImage &picture)
{
    qint64 coloured = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            coloured += QColor(picture.pixel(x, y)).hsvSaturation() > 120 ? 1 : 0;
    return picture.isNull() ? 0 : double(coloured) / (double(picture.width()) * picture.height());
}

// The window is shown anyway when the file has not loaded after a few
// seconds; a machine under load may take longer than that to load it, and
// what is tested here is the window shown once the file is loaded.
constexpr int LoadWaitMs = 120000;

} // namespace

TEST(PlayerWindow, AMovieWindowAppearsOnceAtItsSizeWithItsFrames)
{
    QTemporaryDir dir;
    const QString clip = MovieIn(dir);
    ASSERT_FALSE(clip.isEmpty()) << "ffmpeg could not make a clip";
    PlayerWindow w(clip, QStringLiteral("Clip (found).mp4"));
    ShownSizes shown(&w);
    w.Play(LoadWaitMs);
    ASSERT_TRUE(testsupport::WaitFor([&] { return w.isVisible(); }, LoadWaitMs + 10000));
    // Its frames, drawn in the window: the picture of colour bars over most of it.
    ASSERT_TRUE(testsupport::WaitFor([&] { return ColouredShare(w.grab().toImage()) > 0.3; }, 60000))
        << "coloured share " << ColouredShare(w.grab().toImage());
    ASSERT_FALSE(shown.sizes.isEmpty());
    EXPECT_GE(shown.sizes.first().width(), 640);
    EXPECT_GE(shown.sizes.first().height(), 420);
    for (const QSize &size : std::as_const(shown.sizes))
        EXPECT_EQ(size, shown.sizes.first()) << "resized once shown";
}

TEST(PlayerWindow, ASoundWindowAppearsOnceWithoutAPicture)
{
    QTemporaryDir dir;
    const QString sound = ToneIn(dir);
    ASSERT_FALSE(sound.isEmpty()) << "ffmpeg could not make a sound";
    PlayerWindow w(sound, QStringLiteral("Tone (found).wav"));
    ShownSizes shown(&w);
    w.Play(LoadWaitMs);
    ASSERT_TRUE(testsupport::WaitFor([&] { return w.isVisible(); }, LoadWaitMs + 10000));
    ASSERT_FALSE(shown.sizes.isEmpty());
    EXPECT_LT(shown.sizes.first().height(), 200) << "no picture area";
    for (const QSize &size : std::as_const(shown.sizes))
        EXPECT_EQ(size, shown.sizes.first()) << "resized once shown";
}

// Told where the results window is, the player shows beside it where the
// screen has room, and otherwise over the finds' side only: the window's
// Back arrow (top left) stays in sight either way, and the player stays on
// the screen.
TEST(PlayerWindow, ShowsBesideTheResultsWindowClearOfItsBackArrow)
{
    QTemporaryDir dir;
    const QString sound = ToneIn(dir);
    ASSERT_FALSE(sound.isEmpty()) << "ffmpeg could not make a sound";
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case
    {
        const char *what;
        QRect window;
        bool beside;
    };
    const Case cases[] = {
        {"room on the right", QRect(available.topLeft(), QSize(available.width() / 3, available.height() / 2)),
         true},
        {"the whole screen", available, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QuickPlayerPlacement place{c.window, c.window.adjusted(c.window.width() / 3, 60, 0, -40)};
        const QRect back(c.window.topLeft() + QPoint(6, 6), QSize(26, 24));
        PlayerWindow w(sound, QStringLiteral("Tone (found).wav"));
        w.SetPlacement(*QuickPlayerPlacement::FromArguments(place.Arguments()));
        w.Play(LoadWaitMs);
        ASSERT_TRUE(testsupport::WaitFor([&] { return w.isVisible(); }, LoadWaitMs + 10000));
        const QRect shownAt = w.frameGeometry();
        EXPECT_FALSE(shownAt.intersects(back));
        EXPECT_TRUE(available.contains(shownAt));
        if (c.beside)
            EXPECT_FALSE(shownAt.intersects(c.window));
        else
            EXPECT_TRUE(place.Coverable.contains(shownAt.intersected(c.window)));
    }
}

// With no room beside the results window, a movie's player covers the
// finds' side only, smaller than it would like where that side is smaller:
// it never reaches the folder tree, where the next click for a folder would
// land in it.
TEST(PlayerWindow, AMovieWithNoRoomBesideShrinksToTheFindsSide)
{
    QTemporaryDir dir;
    const QString clip = MovieIn(dir);
    ASSERT_FALSE(clip.isEmpty()) << "ffmpeg could not make a clip";
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The whole screen, its finds' side narrower than a movie's player.
    const QRect window = available;
    const QuickPlayerPlacement place{window, window.adjusted(window.width() - 500, 60, 0, -40)};
    PlayerWindow w(clip, QStringLiteral("Clip (found).mp4"));
    w.SetPlacement(place);
    ShownSizes shown(&w);
    w.Play(LoadWaitMs);
    ASSERT_TRUE(testsupport::WaitFor([&] { return w.isVisible(); }, LoadWaitMs + 10000));
    const QRect shownAt = w.frameGeometry();
    EXPECT_TRUE(place.Coverable.contains(shownAt)) << shownAt.x() << "," << shownAt.y() << " " << shownAt.width()
                                                   << "x" << shownAt.height();
    EXPECT_LT(shownAt.width(), 640);
    for (const QSize &size : std::as_const(shown.sizes))
        EXPECT_EQ(size, shown.sizes.first()) << "resized once shown";
}

// Escape, Ctrl+W and Ctrl+Q close the player, whichever of its controls has
// the keyboard; other keys leave it open.
TEST(PlayerWindow, EscapeCtrlWAndCtrlQCloseIt)
{
    QTemporaryDir dir;
    const QString sound = ToneIn(dir);
    ASSERT_FALSE(sound.isEmpty()) << "ffmpeg could not make a sound";
    struct Case
    {
        const char *what;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool closes;
    };
    const Case cases[] = {
        {"Escape", Qt::Key_Escape, Qt::NoModifier, true},
        {"Ctrl+W", Qt::Key_W, Qt::ControlModifier, true},
        {"Ctrl+Q", Qt::Key_Q, Qt::ControlModifier, true},
        {"W alone", Qt::Key_W, Qt::NoModifier, false},
        {"Return", Qt::Key_Return, Qt::NoModifier, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PlayerWindow w(sound, QStringLiteral("Tone (found).wav"));
        w.Play(0); // shown at once, loaded or not
        ASSERT_TRUE(testsupport::WaitFor([&] { return w.isVisible(); }, 10000));
        for (QWidget *target : w.findChildren<QWidget *>()) {
            if (!target->isVisible() || target->focusPolicy() == Qt::NoFocus)
                continue;
            SCOPED_TRACE(target->metaObject()->className());
            w.show();
            target->setFocus();
            testsupport::PressKey(target, c.key, c.modifiers);
            EXPECT_EQ(w.isVisible(), !c.closes);
        }
    }
}

// A found file whose bytes no decoder takes (its start overwritten, or a
// find that is not what its name says) still gets its window at once, and
// the window says so in place of its note on found files.
TEST(PlayerWindow, AFileNoDecoderTakesGetsItsWindowAndSaysSo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("noise.mp4"));
    QFile noise(path);
    ASSERT_TRUE(noise.open(QIODevice::WriteOnly));
    QByteArray bytes(256 * 1024, '\0');
    QRandomGenerator generator(7);
    for (char &b : bytes)
        b = char(generator.bounded(256));
    noise.write(bytes);
    noise.close();
    PlayerWindow w(path, QStringLiteral("Noise (found).mp4"));
    w.Play(LoadWaitMs);
    ASSERT_TRUE(testsupport::WaitFor([&] { return w.isVisible(); }, 60000)) << "no word from the player";
    QStringList texts;
    for (const QLabel *label : w.findChildren<QLabel *>())
        texts << label->text();
    EXPECT_FALSE(texts.contains(QStringLiteral("Only the beginning of a found file can be played.")))
        << texts.join(QStringLiteral(" | ")).toStdString();
}
